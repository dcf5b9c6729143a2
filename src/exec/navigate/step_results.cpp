#include "exec/navigate/step_results.h"

#include <algorithm>
#include <unordered_set>

#include "core/text/name_pattern.h"
#include "core/value/register_keys.h"
#include "core/value/siphash.h"
#include "exec/run/frame.h"

namespace tolvo {

std::vector<Link> group_labels_by_node(const Step& step, std::span<const Link> links) {
    std::vector<Link> out;
    if (step.alts.empty()) {
        for (const Link& link : links)
            if (name_pattern_matches(step.matcher, link.label)) out.push_back(link);
        return out;
    }
    struct Group {
        NodeId node;
        std::vector<std::string> labels;
    };
    std::vector<Group> groups;
    for (const Link& link : links) {
        auto it = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.node == link.node; });
        if (it == groups.end()) {
            groups.push_back({link.node, {link.label}});
        } else {
            it->labels.push_back(link.label);
        }
    }
    for (Group& group : groups) {
        const bool kept = std::all_of(step.alts.begin(), step.alts.end(), [&](const auto& conjunct) {
            return name_pattern_group_accepts(conjunct, group.labels);
        });
        if (kept) out.push_back({std::move(group.labels.front()), group.node});
    }
    return out;
}

namespace {

struct WalkKey {
    std::vector<NodeId> trail;
    std::vector<std::pair<std::optional<std::string>, std::string>> registers;
    std::vector<MarkEntry> marks;
    NodeId node = 0;
    std::optional<ArrivedEdge> edge;
    friend bool operator==(const WalkKey&, const WalkKey&) = default;
};

void hash_optional_text(SipHasher13& hasher, const std::optional<std::string>& text) {
    hasher.write_u8(text ? 1 : 0);
    if (text) {
        hasher.write_u64(text->size());
        hasher.write(*text);
    }
}

class WalkKeyHash {
public:
    WalkKeyHash() : keys_(next_map_hash_keys()) {}
    std::size_t operator()(const WalkKey& key) const noexcept {
        SipHasher13 hasher(keys_.k0, keys_.k1);
        hasher.write_u64(key.trail.size());
        for (NodeId id : key.trail) hasher.write_u64(id);
        hasher.write_u64(key.registers.size());
        for (const auto& [name, text] : key.registers) {
            hash_optional_text(hasher, name);
            hasher.write_u64(text.size());
            hasher.write(text);
        }
        hasher.write_u64(key.marks.size());
        for (const MarkEntry& mark : key.marks) {
            hash_optional_text(hasher, mark.name);
            hasher.write_u64(mark.node);
        }
        hasher.write_u64(key.node);
        hasher.write_u8(key.edge ? 1 : 0);
        if (key.edge) {
            hasher.write_u64(key.edge->label.size());
            hasher.write(key.edge->label);
            hasher.write_u64(key.edge->source);
            hasher.write_u64(key.edge->target);
        }
        return static_cast<std::size_t>(hasher.finish());
    }

private:
    HashKeys keys_;
};

WalkKey walk_key(const ClosureState& walk) {
    WalkKey key;
    key.trail = walk.trail;
    key.registers.reserve(walk.registers.size());
    for (const RegisterEntry& entry : walk.registers)
        key.registers.emplace_back(entry.name, value_key_text(entry.value));
    key.marks = walk.marks;
    key.node = walk.node;
    key.edge = walk.edge;
    return key;
}

}  // namespace

std::vector<ClosureState> dedupe_merging_provenance(std::vector<ClosureState> walks) {
    std::vector<ClosureState> out;
    out.reserve(walks.size());
    std::unordered_map<WalkKey, std::size_t, WalkKeyHash> seen;
    for (ClosureState& walk : walks) {
        // A stopped run drops what it made, so a list cut short is never read as the whole one.
        if (run_interrupted_at_tick()) break;
        auto [it, inserted] = seen.try_emplace(walk_key(walk), out.size());
        if (inserted) {
            out.push_back(std::move(walk));
            continue;
        }
        ClosureState& kept = out[it->second];
        const std::size_t shared = std::min(kept.registers.size(), walk.registers.size());
        for (std::size_t i = 0; i < shared; ++i)
            provenance_absorb(kept.registers[i].provenance, walk.registers[i].provenance);
    }
    return out;
}

void dedupe_node_ids(std::vector<NodeId>& ids) {
    if (node_ids_increase(ids.begin(), ids.end(), [](NodeId id) { return id; })) return;
    NodePositions seen(ids.size());
    std::size_t kept = 0;
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (seen.find_or_add(ids[i], kept) == kept) ids[kept++] = ids[i];
    ids.resize(kept);
}

NodePositions::NodePositions(std::size_t expected) {
    std::size_t slots = 16;
    while (slots < expected * 2) slots *= 2;
    slots_.resize(slots);
}

std::size_t NodePositions::find_or_add(NodeId id, std::size_t position) {
    // At most half full, so every probe ends at the id or at a free slot.
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash_(id) & mask;; i = (i + 1) & mask) {
        Slot& slot = slots_[i];
        if (slot.position_after == 0) {
            slot = Slot{id, position + 1};
            if (++count_ * 2 > slots_.size()) grow();
            return position;
        }
        if (slot.id == id) return slot.position_after - 1;
    }
}

void NodePositions::grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.size() * 2, Slot{});
    count_ = 0;
    for (const Slot& slot : old)
        if (slot.position_after != 0) find_or_add(slot.id, slot.position_after - 1);
}

std::vector<NodeId> select_by_depth(std::vector<DepthPair> pairs, std::uint8_t mode) {
    keep_chosen_depth(pairs, mode);
    std::vector<NodeId> out;
    out.reserve(pairs.size());
    for (const DepthPair& pair : pairs) out.push_back(pair.node);
    return out;
}

void build_capsa_node_index(std::span<const Capsa> capsae, CapsaNodeIndex& index) {
    std::unordered_map<NodeId, std::vector<std::size_t>, KeyedU64Hash> map;
    for (std::size_t i = 0; i < capsae.size(); ++i) map[capsae[i].node].push_back(i);
    if (!index.map_) index.map_ = std::move(map);
}

std::span<const std::size_t> capsae_at_node(std::span<const Capsa> capsae, CapsaNodeIndex& index, NodeId node) {
    if (!index.map_) build_capsa_node_index(capsae, index);
    auto it = index.map_->find(node);
    if (it == index.map_->end()) return {};
    return it->second;
}

}  // namespace tolvo
