#pragma once

// The counting shortcuts of the driver. A query that is one path followed by `@| count` asks
// only for a number: the adapter may count the last step itself, or the path is walked over bare
// node ids, without a capsa per node, giving the count, anchor and provenance the general road
// gives. Either declines (none) for every other shape, and the driver then runs the query.

#include <optional>

#include "core/adapter.h"
#include "core/ast.h"
#include "exec/operand.h"
#include "exec/query_state.h"
#include "exec/run_entry.h"

namespace tolvo {

// `state` is the query's own state as the driver built it; `scope` the scope of a nested query.
std::optional<QueryRunOutcome> count_by_shortcut(const Query& query, const Adapter& adapter, NodeId start,
                                                 QueryState& state, const OperandScope* scope);

}  // namespace tolvo
