#pragma once

// The node tests of a navigation step (its name test, trait filter and leaf flag) and the walks
// below a node that list the nodes passing them. The walks guard against an adapter whose
// children lead back to a node above: such a cycle ends the walk with a recorded run failure.

#include <span>
#include <string>
#include <vector>

#include "core/adapter/adapter.h"
#include "core/syntax/ast.h"
#include "exec/navigate/step_results.h"
#include "exec/run/node_positions.h"

namespace tolvo {

// An empty filter passes every node without reading its traits; an empty clause fails it.
bool node_matches_traits(const Adapter& adapter, NodeId node, const NormalForm& clauses);

bool node_matches_step_test(const Adapter& adapter, NodeId node, const Step& step);

// The node test less the name test, for candidates the adapter already chose by name.
bool candidate_matches_step_test(const Adapter& adapter, NodeId node, const Step& step);

// Appends every descendant of `start` (never `start` itself) that passes the step's node test,
// with its depth below `start`, in document pre-order. False when the walk met a cycle. `reads`,
// when known, names every property the rest of the query reads of the nodes kept.
bool collect_matching_descendants(const Adapter& adapter, NodeId start, const Step& step,
                                  std::vector<DepthPair>& out, const std::vector<std::string>* reads = nullptr);

// Appends `start` and every node below it in document pre-order. A node listed under two
// parents is listed under each; only a node below itself ends the walk.
void collect_subtree_nodes(const Adapter& adapter, NodeId start, std::vector<NodeId>& out);

}  // namespace tolvo
