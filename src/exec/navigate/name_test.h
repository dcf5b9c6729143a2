#pragma once

// Where a path begins and whether a node's name passes a step's name test.

#include <functional>
#include <vector>

#include "core/adapter/adapter.h"
#include "core/syntax/ast.h"
#include "exec/run/capsa.h"

namespace tolvo {

// Evaluates an operand for the capsa whose path is being started and gives its values.
using StartOperandEvaluator = std::function<ValueList(const Expr&)>;

// The nodes a path's steps start from. The node-id anchor evaluates its operand through
// `evaluate` with the provenance it notes discarded, and keeps only ids the adapter contains.
std::vector<NodeId> path_start_nodes(const Adapter& adapter, const PathAnchor& anchor, NodeId current,
                                     const Capsa& capsa, const StartOperandEvaluator& evaluate);

bool node_matches_name_test(const Adapter& adapter, NodeId node, const Matcher& test);

}  // namespace tolvo
