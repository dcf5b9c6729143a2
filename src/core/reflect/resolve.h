// References inside a reflected query: a recall leads to the node that sets
// the register it reads, a numbered context to the branch it counts. They
// are read off the shape of the tree alone; nothing of a run is consulted.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "core/reflect/tree.h"

namespace tolvo {

// The first ancestor named "query", climbing from the node's parent.
std::optional<NodeId> enclosing_query(const TolvoTree& tree, NodeId node);

// The register-setting nodes ("push", "expr-push", "subcontext") visible
// from a recall: grouped by query from the outermost of `scopes`, in id
// order inside each group; outer queries give only the nodes before the
// recall, the innermost (`innermost`) all of its own.
std::vector<NodeId> register_setters(const TolvoTree& tree, const std::vector<NodeId>& scopes, NodeId innermost,
                                     NodeId recall);

// The last candidate whose "name" property is the text `name`.
std::optional<NodeId> find_register_by_name(const TolvoTree& tree, const std::vector<NodeId>& candidates,
                                            std::string_view name);

// The "branch" nodes of a query in order, a nested "query" child's branches
// counted where it stands.
std::vector<NodeId> collect_branches(const TolvoTree& tree, NodeId query);

}  // namespace tolvo
