#pragma once

// Facts about a node read from nothing but the tree shape its adapter reports: its chain of
// ancestors, its position among its parent's children, its depth, and the index, id and name
// paths that name it from the root. A parent chain that leads back to a node on it records the
// tree's cycle as the run's failure and ends the walk.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/adapter/adapter.h"

namespace tolvo {

// The failure recorded when the tree an adapter describes leads from `node` back to itself.
std::string tree_cycle_message(NodeId node);

// The node's ancestors, its parent first; none (with the failure recorded) on a cycle.
std::optional<std::vector<NodeId>> parent_chain(const Adapter& adapter, NodeId node);

// The 1-based position of the node's first occurrence among its parent's children.
std::optional<std::uint64_t> child_position(const Adapter& adapter, NodeId node);

std::optional<std::uint64_t> node_depth(const Adapter& adapter, NodeId node);

// "/" and, from the top down, the positions, the ids in unsigned decimal, or the names of the
// node and its ancestors below the root; "/" for the root. A level its parent does not list
// has no position, and a nameless node no name.
std::string node_index_path(const Adapter& adapter, NodeId node);
std::string node_id_path(const Adapter& adapter, NodeId node);
std::string node_name_path(const Adapter& adapter, NodeId node);

}  // namespace tolvo
