#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tolvo {

// Node ids are opaque 64-bit numbers; only the adapter that issued one decodes it.
using NodeId = std::uint64_t;

// One touched node and the ordinal of the command stage that touched it.
struct ProvenanceEntry {
    NodeId node = 0;
    std::uint32_t ordinal = 0;
    friend bool operator==(const ProvenanceEntry&, const ProvenanceEntry&) = default;
};

// At most eight distinct entries in order of first arrival, the rest only counted.
struct ProvenanceSet {
    static constexpr std::size_t kMaxEntries = 8;
    std::vector<ProvenanceEntry> entries;
    std::uint32_t elided = 0;
};

// What a run frame's provenance collector gathers.
using ProvenanceCollector = ProvenanceSet;

struct ProvenancePart;
using ProvenancePartList = std::vector<ProvenancePart>;

// The provenance of a value. `parts` mirrors the structure of the value (record fields by name,
// list elements by decimal index); it is never changed after it is made, so copies share it.
// A null handle reads as an empty list.
struct Provenance : ProvenanceSet {
    std::shared_ptr<const ProvenancePartList> parts;
};

struct ProvenancePart {
    std::string name;
    Provenance provenance;
};

// The parts of a provenance, empty when it has none.
const ProvenancePartList& provenance_parts(const Provenance& provenance);

std::uint32_t saturating_add_u32(std::uint32_t a, std::uint32_t b);

Provenance provenance_of_node(NodeId node, std::uint32_t ordinal);
ProvenanceSet provenance_entries_of_node(NodeId node, std::uint32_t ordinal);
Provenance provenance_from_entries(ProvenanceSet set);
Provenance provenance_detached_copy(const Provenance& provenance);

void provenance_add_entry(ProvenanceSet& set, NodeId node, std::uint32_t ordinal);
void provenance_absorb(ProvenanceSet& set, const ProvenanceSet& other);

Provenance provenance_union(ProvenancePartList parts);
Provenance merge_provenances(std::vector<Provenance> provenances);

Provenance provenance_part(const Provenance& provenance, std::string_view name);
Provenance provenance_part_at(const Provenance& provenance, std::uint64_t index);

}  // namespace tolvo
