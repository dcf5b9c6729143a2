#include "exec/run/node_positions.h"

#include <algorithm>
#include <unordered_set>

#include "core/value/hash_keys.h"
#include "exec/run/frame.h"
#include "exec/run/shared_lists.h"

namespace tolvo {

namespace {

std::optional<std::uint64_t> position_in(const NodeIdList& siblings, NodeId node) {
    auto it = std::find(siblings.begin(), siblings.end(), node);
    if (it == siblings.end()) return std::nullopt;
    return static_cast<std::uint64_t>(it - siblings.begin()) + 1;
}

// "/" and the texts of the levels from the top down; `level` gives the text of a node below
// `parent`, or none to leave the level out.
template <class Level>
std::string path_text(const Adapter& adapter, NodeId node, Level&& level) {
    std::vector<std::string> texts;
    if (std::optional<std::vector<NodeId>> chain = parent_chain(adapter, node)) {
        NodeId current = node;
        for (NodeId parent : *chain) {
            if (std::optional<std::string> text = level(current, parent)) texts.push_back(std::move(*text));
            current = parent;
        }
    }
    std::string out = "/";
    for (auto it = texts.rbegin(); it != texts.rend(); ++it) {
        if (it != texts.rbegin()) out += '/';
        out += *it;
    }
    return out;
}

}  // namespace

std::string tree_cycle_message(NodeId node) {
    return "the source's tree leads back to node " + std::to_string(node) +
           " from below it: a walk over a cycle would not end";
}

std::optional<std::vector<NodeId>> parent_chain(const Adapter& adapter, NodeId node) {
    std::vector<NodeId> chain;
    std::unordered_set<NodeId, KeyedU64Hash> seen{node};
    for (std::optional<NodeId> parent = adapter.parent(node); parent; parent = adapter.parent(*parent)) {
        if (!seen.insert(*parent).second) {
            record_run_error(tree_cycle_message(*parent));
            return std::nullopt;
        }
        chain.push_back(*parent);
    }
    return chain;
}

std::optional<std::uint64_t> child_position(const Adapter& adapter, NodeId node) {
    std::optional<NodeId> parent = adapter.parent(node);
    if (!parent) return std::nullopt;
    return position_in(*cached_children(adapter, *parent), node);
}

std::optional<std::uint64_t> node_depth(const Adapter& adapter, NodeId node) {
    std::optional<std::vector<NodeId>> chain = parent_chain(adapter, node);
    if (!chain) return std::nullopt;
    return chain->size();
}

std::string node_index_path(const Adapter& adapter, NodeId node) {
    return path_text(adapter, node, [&](NodeId current, NodeId parent) -> std::optional<std::string> {
        std::optional<std::uint64_t> position = position_in(*cached_children(adapter, parent), current);
        if (!position) return std::nullopt;
        return std::to_string(*position);
    });
}

std::string node_id_path(const Adapter& adapter, NodeId node) {
    return path_text(adapter, node,
                     [](NodeId current, NodeId) -> std::optional<std::string> { return std::to_string(current); });
}

std::string node_name_path(const Adapter& adapter, NodeId node) {
    return path_text(adapter, node, [&](NodeId current, NodeId) { return adapter.name(current); });
}

}  // namespace tolvo
