#pragma once

// The single place where a top-level run begins: one parsed query over one adapter inside a run
// frame of its own, the final capsae turned into node ids or values. After it returns, the
// thread's default frame is the popped run frame, where the caller reads the run's failure
// (`take_run_error`) and unresolved references (`current_run_slice`).

#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include "core/adapter/adapter.h"
#include "core/syntax/ast.h"
#include "exec/run/capsa.h"
#include "exec/run/frame.h"

namespace tolvo {

struct QueryRunOutcome {
    CapsaList capsae;
    // Read the result as values even when no capsa carries a topic.
    bool yields_values = false;
    // The top-level answer as values, when the driver reached it without capsae.
    std::optional<ValueList> values = std::nullopt;
    // The top-level answer as nodes, when the driver reached it without capsae.
    std::optional<std::vector<NodeId>> nodes = std::nullopt;
};

// The per-query driver as the entry calls it: the query from the start node, with a fresh
// per-query state of its own that it releases before it returns.
using QueryDriver = std::function<QueryRunOutcome(const Query& query, const Adapter& adapter, NodeId start)>;

// Takes the top-level answer's values one at a time, as the run makes them, where the run can
// hand them over so; the values it took are not in the run's result.
using ValueSink = std::function<void(const Value&)>;

// Node ids (variant 0) or values (variant 1), in capsa order.
using RunEntryResult = std::variant<std::vector<NodeId>, ValueList>;

// Values when the flag is set or any capsa carries a topic (a capsa without one gives Null),
// else the capsae's node ids.
RunEntryResult collect_run_results(CapsaList capsae, bool yields_values);

RunEntryResult run_query_entry(const Query& query, const Adapter& adapter, RunOptions options,
                               const QueryDriver& driver);

}  // namespace tolvo
