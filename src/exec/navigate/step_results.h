#pragma once

// What a navigation step hands on: distinct node lists, depth selection, and the capsae that
// stand on a node.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/adapter/adapter.h"
#include "core/syntax/ast.h"
#include "core/value/hash_keys.h"
#include "exec/run/capsa.h"
#include "exec/navigate/closure_state.h"

namespace tolvo {

// The (label, node) results of an edge step over links. Without a compound label test every link
// whose label passes the step's name test is a result; with one, the labels are grouped by node
// and a node passes when its labels satisfy every conjunct, labelled with its first label.
std::vector<Link> group_labels_by_node(const Step& step, std::span<const Link> links);

// Removes repeated walks, keeping first occurrences in order. Walks are repeats when their trails,
// register names and key texts, marks, nodes and edges are equal; the kept walk absorbs the
// provenance of each of the repeat's registers.
std::vector<ClosureState> dedupe_merging_provenance(std::vector<ClosureState> walks);

// Whether the node ids of a list strictly increase, as a walk in document order often gives them:
// such a list holds no repeats, whatever else its items carry, and a removal of repeats can
// leave it as it is.
template <class It, class IdOf>
bool node_ids_increase(It first, It last, IdOf id_of) {
    for (It next = first; first != last && ++next != last; first = next)
        if (id_of(*first) >= id_of(*next)) return false;
    return true;
}

// Removes repeated ids in place, keeping first occurrences in their order.
void dedupe_node_ids(std::vector<NodeId>& ids);

// The first positions of node ids in a long list, for removing repeats: one flat open-addressing
// table, so a million ids cost a few allocations rather than a million, hashed with the
// executor's keyed hash.
class NodePositions {
public:
    explicit NodePositions(std::size_t expected = 0);
    // The position first given for `id`; `position` itself when `id` is new.
    std::size_t find_or_add(NodeId id, std::size_t position);

private:
    struct Slot {
        NodeId id = 0;
        std::size_t position_after = 0;  // the position + 1; 0 marks a free slot
    };
    void grow();
    std::vector<Slot> slots_;
    std::size_t count_ = 0;
    KeyedU64Hash hash_;
};

struct DepthPair {
    NodeId node = 0;
    std::uint64_t depth = 0;
};

// Keeps, in order, the items at the depth the mode (a step's reach) chooses: 0 every item, 1
// those at the smallest depth, any other those at the largest; ties all stay.
template <class T>
void keep_chosen_depth(std::vector<T>& items, std::uint8_t mode) {
    if (mode == 0 || items.empty()) return;
    std::uint64_t chosen = items.front().depth;
    for (const T& item : items) chosen = mode == 1 ? std::min(chosen, item.depth) : std::max(chosen, item.depth);
    std::erase_if(items, [&](const T& item) { return item.depth != chosen; });
}

// The node ids `keep_chosen_depth` leaves.
std::vector<NodeId> select_by_depth(std::vector<DepthPair> pairs, std::uint8_t mode);

// Positions (ascending) of the capsae of one list by their node, built on first lookup.
class CapsaNodeIndex {
public:
    CapsaNodeIndex() = default;
    CapsaNodeIndex(const CapsaNodeIndex&) = delete;
    CapsaNodeIndex& operator=(const CapsaNodeIndex&) = delete;

    bool built() const { return map_.has_value(); }

private:
    friend std::span<const std::size_t> capsae_at_node(std::span<const Capsa>, CapsaNodeIndex&, NodeId);
    friend void build_capsa_node_index(std::span<const Capsa>, CapsaNodeIndex&);
    std::optional<std::unordered_map<NodeId, std::vector<std::size_t>, KeyedU64Hash>> map_;
};

// The index must belong to this very list, which must not change while it carries one.
std::span<const std::size_t> capsae_at_node(std::span<const Capsa> capsae, CapsaNodeIndex& index, NodeId node);
void build_capsa_node_index(std::span<const Capsa> capsae, CapsaNodeIndex& index);

}  // namespace tolvo
