// Positional steps for reflected nodes: the siblings that share a node's name.
#pragma once

#include <cstddef>
#include <vector>

#include "core/reflect/tree.h"

namespace tolvo {

// The entries of `children` (ids into `nodes`), in order, whose node has the
// same optional name as `node`: two absent names are equal, a present name
// equals another present name byte for byte and never an absent one.
std::vector<NodeId> same_name_siblings(const std::vector<QueryNode>& nodes, const std::vector<NodeId>& children,
                                       NodeId node);

}  // namespace tolvo
