#pragma once

// The counting and listing shortcuts of the driver. A query that is one path followed by
// `@| count` asks only for a number: the adapter may count the last step itself, or the path is
// walked over bare node ids, without a capsa per node, giving the count, anchor and provenance the
// general road gives. A path alone is walked the same way for its list. Each declines (none) for
// every other shape, and the driver then runs the query.

#include <optional>

#include "core/adapter/adapter.h"
#include "core/syntax/ast.h"
#include "exec/operand/operand.h"
#include "exec/run/query_state.h"
#include "exec/run/entry.h"

namespace tolvo {

// `state` is the query's own state as the driver built it; `scope` the scope of a nested query.
// A query that is one path and nothing else, outside any scope, lists the nodes it reaches (with
// their projected field) and nothing of the capsae it makes is read but node and topic: the path
// is walked over bare node ids and a plain capsa made per node reached, in the general road's
// order, with its topic and provenance. None for every other shape.
std::optional<QueryRunOutcome> list_by_shortcut(const Query& query, const Adapter& adapter, NodeId start,
                                                QueryState& state, const OperandScope* scope);

// The same for a top-level query without a projection: its answer is the nodes reached, with
// no capsa made at all, so only the run's entry may take them. None for every other shape.
std::optional<std::vector<NodeId>> nodes_by_shortcut(const Query& query, const Adapter& adapter, NodeId start,
                                                     QueryState& state);

// A query that is one path followed by `@| group(...) | count`, outside any scope: the path is
// walked over bare node ids and grouped from them, without a capsa per node; the stages after
// the count run as the driver runs them. None for every other shape.
std::optional<QueryRunOutcome> group_count_by_shortcut(const Query& query, const Adapter& adapter, NodeId start,
                                                       QueryState& state, const OperandScope* scope);

// A top-level query that is one path and one expression stage that does not read its peers:
// the path is walked over bare node ids and the expression evaluated at each node reached, in
// order, its values the answer. Nothing but the values is kept, so only the run's entry may take
// them; with a sink they go to it as they are made, and the list is empty. A record stage may be
// followed by a closing `@| …` that reads only the records (`count`, `jsonl`, …): its answer
// over them is the query's; so may a path to a property (`/t/*::v @| jsonl`), over the values
// it reads. None for every other shape.
std::optional<ValueList> values_by_shortcut(const Query& query, const Adapter& adapter, NodeId start,
                                            QueryState& state, const ValueSink* sink = nullptr);

// A query that is one path to a property followed by `@| sum`, `@| min` or `@| max`, whose last
// step the adapter aggregates itself (as `Adapter::aggregate_down` gives it): one capsa at the
// root with the answer. None for every other shape, and where the adapter declines.
std::optional<QueryRunOutcome> aggregate_by_shortcut(const Query& query, const Adapter& adapter, NodeId start,
                                                     const OperandScope* scope);

std::optional<QueryRunOutcome> count_by_shortcut(const Query& query, const Adapter& adapter, NodeId start,
                                                 QueryState& state, const OperandScope* scope);

}  // namespace tolvo
