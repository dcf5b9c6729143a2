#pragma once

// The per-query driver: one parsed query over one adapter from a start node. It runs the joined
// expressions first, each as a query of its own, makes the first capsae from the query's
// branches, runs the stages written before the join, keeps the capsae for which every joined
// expression has a witness, and runs the rest of the pipeline.

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "core/adapter/adapter.h"
#include "core/syntax/ast.h"
#include "exec/run/capsa.h"
#include "exec/operand/operand.h"
#include "exec/run/query_state.h"
#include "exec/run/entry.h"

namespace tolvo {

// `caller` is the state of the query around a nested one (its joined expressions come first in
// this query's state); `scope` the scope of the capsa a nested query runs for. Both are none for
// a top-level query and for a joined expression.
QueryRunOutcome run_query(const Query& query, const Adapter& adapter, NodeId start, const QueryState* caller,
                          const OperandScope* scope);

// The driver as the run entry calls it: the operand evaluator's nested queries and pipes are
// routed back through this driver while it runs.
QueryRunOutcome drive_query(const Query& query, const Adapter& adapter, NodeId start);
// The same for a run whose answer alone is read: a query the values shortcut answers gives its
// values and no capsae.
QueryRunOutcome drive_query_answer(const Query& query, const Adapter& adapter, NodeId start);
// The same, the values the shortcut gives handed to `sink` as they are made.
QueryRunOutcome drive_query_answer_into(const Query& query, const Adapter& adapter, NodeId start,
                                        const ValueSink& sink);

// The stages in order, from `capsae`; with `number_stages` each stage k (1-based, counted from
// `base`) runs under the command number base + k.
CapsaList run_command_stages(std::span<const Stage> stages, CapsaList capsae, std::uint64_t base, bool number_stages,
                             const Adapter& adapter, QueryState* query_state, const OperandScope* scope);

// Whether stage i is a `group` followed by a bare `count`, which run as one stage.
bool fused_group_count(std::span<const Stage> stages, std::size_t i);

// The first capsae of a query: one per node its branches reach from the served node, repeats
// removed.
CapsaList run_navigation_stages(std::span<const Branch> branches, const Adapter& adapter, NodeId served,
                                QueryState* query_state, const OperandScope* scope);

// The capsae for which every joined expression of this query has a witness, each bound to the
// first one found; `conditions` holds one list per joined expression, after `inherited`
// positions of the queries around it.
CapsaList correlate_capsae(CapsaList capsae, const Adapter& adapter,
                           const std::vector<std::vector<Predicate>>& conditions, QueryState& query_state,
                           std::size_t inherited, const OperandScope* scope);

// A joined expression without the conditions that read the driving capsa or the bound nodes
// (taken out of the last step of each branch), and those conditions in order.
std::pair<Query, std::vector<Predicate>> split_correlated_query(const Query& joined);

// Whether the final capsae are read as values even when none carries a topic.
bool query_yields_values(const Query& query);

}  // namespace tolvo
