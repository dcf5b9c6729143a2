#include "exec/run/provenance.h"

#include <algorithm>
#include <limits>

namespace tolvo {

const ProvenancePartList& provenance_parts(const Provenance& provenance) {
    static const ProvenancePartList kEmpty;  // constant-initialised, no code runs at load
    return provenance.parts ? *provenance.parts : kEmpty;
}

std::uint32_t saturating_add_u32(std::uint32_t a, std::uint32_t b) {
    const std::uint32_t room = std::numeric_limits<std::uint32_t>::max() - a;
    return b > room ? std::numeric_limits<std::uint32_t>::max() : a + b;
}

void provenance_add_entry(ProvenanceSet& set, NodeId node, std::uint32_t ordinal) {
    const ProvenanceEntry entry{node, ordinal};
    if (std::find(set.entries.begin(), set.entries.end(), entry) != set.entries.end()) return;
    if (set.entries.size() >= ProvenanceSet::kMaxEntries) {
        set.elided = saturating_add_u32(set.elided, 1);
        return;
    }
    set.entries.push_back(entry);
}

void provenance_absorb(ProvenanceSet& set, const ProvenanceSet& other) {
    if (&set == &other) {
        // Every entry is present already; only the count doubles.
        set.elided = saturating_add_u32(set.elided, set.elided);
        return;
    }
    for (const ProvenanceEntry& entry : other.entries) provenance_add_entry(set, entry.node, entry.ordinal);
    set.elided = saturating_add_u32(set.elided, other.elided);
}

Provenance provenance_of_node(NodeId node, std::uint32_t ordinal) {
    Provenance result;
    result.entries.push_back({node, ordinal});
    return result;
}

ProvenanceSet provenance_entries_of_node(NodeId node, std::uint32_t ordinal) {
    ProvenanceSet result;
    result.entries.push_back({node, ordinal});
    return result;
}

Provenance provenance_from_entries(ProvenanceSet set) {
    Provenance result;
    static_cast<ProvenanceSet&>(result) = std::move(set);
    return result;
}

Provenance provenance_detached_copy(const Provenance& provenance) {
    Provenance result;
    result.entries = provenance.entries;
    result.elided = provenance.elided;
    return result;
}

Provenance provenance_union(ProvenancePartList parts) {
    Provenance result;
    for (const ProvenancePart& part : parts) provenance_absorb(result, part.provenance);
    if (!parts.empty()) result.parts = std::make_shared<const ProvenancePartList>(std::move(parts));
    return result;
}

Provenance merge_provenances(std::vector<Provenance> provenances) {
    ProvenancePartList named;
    named.reserve(provenances.size());
    for (std::size_t i = 0; i < provenances.size(); ++i)
        named.push_back({std::to_string(i), std::move(provenances[i])});
    return provenance_union(std::move(named));
}

Provenance provenance_part(const Provenance& provenance, std::string_view name) {
    for (const ProvenancePart& part : provenance_parts(provenance))
        if (part.name == name) return part.provenance;
    return provenance_detached_copy(provenance);
}

Provenance provenance_part_at(const Provenance& provenance, std::uint64_t index) {
    return provenance_part(provenance, std::to_string(index));
}

}  // namespace tolvo
