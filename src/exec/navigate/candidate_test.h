#pragma once

// The brackets of a step over its candidates: positional brackets select from the list, and each
// run of consecutive conditions keeps the candidates that pass it, tested with the edge by which
// each one arrived.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/adapter/adapter.h"
#include "core/syntax/ast.h"
#include "exec/run/capsa.h"
#include "exec/navigate/path_driver.h"
#include "exec/navigate/step_operands.h"

namespace tolvo {

// A candidate of a step for one context node: the node, its depth or distance (for the reach),
// and the edge by which it arrived, which its conditions see and the driver records.
struct StepCandidate {
    NodeId node = 0;
    std::uint64_t depth = 0;
    ArrivedEdge edge;
};

// The conditions of one run under the query's join: binds the joined expressions depth-first
// (candidates in order, an optional one's absence last), skips a condition that reads an unbound
// `$$N`, and records the first complete bindings under which the node passed.
bool match_step_predicates(const Adapter& adapter, NodeId node, std::span<const Condition* const> run,
                           QueryState* query_state, const ConditionSurroundings& surroundings);

// The candidate test: with bindings in the context, every condition in order under them;
// otherwise the join search.
bool test_candidate(const Adapter& adapter, NodeId node, std::span<const Condition* const> run,
                    const StepContext& context, const ConditionSurroundings& surroundings);

// Applies the brackets in written order to the candidates of one context node, keeping order.
// Whether the brackets of a step run with nothing joined: no joined nodes to search or read, and
// the executor's own operands.
bool nothing_joined(const StepContext& context);

void apply_candidate_brackets(const Adapter& adapter, std::vector<StepCandidate>& candidates,
                              std::span<const Predicate> brackets, const StepContext& context,
                              std::span<const MarkEntry> marks, std::span<const RegisterEntry> registers);

// The brackets of a step over plain nodes, each arriving by "[child]" from its parent (from
// itself when it has none), with no registers or marks.
std::vector<NodeId> apply_step_brackets(const Adapter& adapter, std::vector<NodeId> nodes, const Step& step,
                                        const StepContext& context);

}  // namespace tolvo
