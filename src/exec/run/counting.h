#pragma once

// The fast roads of the driver, each taken where the query's plan (`plan_query`) names it. A
// query that is one path followed by `@| count` asks only for a number: the source may count
// the last step itself, or the path is walked over bare node ids, without a capsa per node,
// giving the count, anchor and provenance the general road gives. A path alone is walked the
// same way for its list. Each gives none for a plan naming another road, and where the source
// declines; the driver then runs the query on the general road.

#include <optional>

#include "core/adapter/adapter.h"
#include "core/syntax/ast.h"
#include "exec/operand/operand.h"
#include "exec/run/entry.h"
#include "exec/run/query_plan.h"
#include "exec/run/query_state.h"

namespace tolvo {

// `state` is the query's own state as the driver built it; `scope` the scope of a nested query.

// The road the plan names among the four below, none on the general road or where the source
// declines.
std::optional<QueryRunOutcome> run_by_road(const QueryPlan& plan, const Query& query, const Adapter& adapter,
                                           NodeId start, QueryState& state, const OperandScope* scope);

// A path and nothing else lists the nodes it reaches (with their projected field) and nothing
// of the capsae it makes is read but node and topic: the path is walked over bare node ids and a
// plain capsa made per node reached, in the general road's order, with its topic and provenance.
std::optional<QueryRunOutcome> list_by_shortcut(const QueryPlan& plan, const Adapter& adapter, NodeId start,
                                                QueryState& state);

// The same at the top level without a projection: its answer is the nodes reached, with no
// capsa made at all, so only the run's entry may take them.
std::optional<std::vector<NodeId>> nodes_by_shortcut(const QueryPlan& plan, const Adapter& adapter, NodeId start,
                                                     QueryState& state);

// A path followed by `@| group(...) | count`: the path is walked over bare node ids and grouped
// from them, without a capsa per node; the stages after the count run as the driver runs them.
std::optional<QueryRunOutcome> group_count_by_shortcut(const QueryPlan& plan, const Query& query,
                                                       const Adapter& adapter, NodeId start, QueryState& state,
                                                       const OperandScope* scope);

// At the top level, a path and one expression stage that does not read its peers: the path is
// walked over bare node ids and the expression evaluated at each node reached, in order, its
// values the answer. Nothing but the values is kept, so only the run's entry may take them;
// with a sink they go to it as they are made, and the list is empty. A record stage may be
// followed by a closing `@| …` that reads only the records (`count`, `jsonl`, …): its answer
// over them is the query's; so may a path to a property (`/t/*::v @| jsonl`), over the values
// it reads. A path to a property alone (`/t/*::v`) answers the values read at the nodes
// walked, no capsa made for them.
std::optional<ValueList> values_by_shortcut(const QueryPlan& plan, const Adapter& adapter, NodeId start,
                                            QueryState& state, const ValueSink* sink = nullptr);

// A path to a property followed by `@| sum`, `@| min` or `@| max`, whose last step the source
// aggregates itself (as `Adapter::aggregate_down` gives it): one capsa at the root with the
// answer. None where the source declines.
std::optional<QueryRunOutcome> aggregate_by_shortcut(const QueryPlan& plan, const Adapter& adapter, NodeId start,
                                                     const OperandScope* scope);

// A path followed by `@| count`: pushed down to the source, counted by it naming the first
// nodes, or walked, the first of these the plan allows and the source does not decline.
std::optional<QueryRunOutcome> count_by_shortcut(const QueryPlan& plan, const Adapter& adapter, NodeId start,
                                                 QueryState& state, const OperandScope* scope);

}  // namespace tolvo
