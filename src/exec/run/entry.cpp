#include "exec/run/entry.h"

#include <algorithm>

#include "core/text/regex.h"

namespace tolvo {

namespace {

// Pops the run's frame however the run ends, so the thread's stack is left as it was found.
class RunFrameGuard {
public:
    explicit RunFrameGuard(RunOptions options) : depth_(run_stack_depth()) { push_run_frame(std::move(options)); }
    RunFrameGuard(const RunFrameGuard&) = delete;
    RunFrameGuard& operator=(const RunFrameGuard&) = delete;
    ~RunFrameGuard() {
        while (run_stack_depth() > depth_) pop_run_frame();
    }

private:
    std::size_t depth_;
};

}  // namespace

RunEntryResult collect_run_results(CapsaList capsae, bool yields_values) {
    const bool values = yields_values || std::any_of(capsae.begin(), capsae.end(),
                                                     [](const Capsa& c) { return c.topic.has_value(); });
    if (values) {
        ValueList out;
        out.reserve(capsae.size());
        for (Capsa& capsa : capsae) out.push_back(capsa.topic ? std::move(*capsa.topic) : Value::null());
        return out;
    }
    std::vector<NodeId> nodes;
    nodes.reserve(capsae.size());
    for (const Capsa& capsa : capsae) nodes.push_back(capsa.node);
    return nodes;
}

RunEntryResult run_query_entry(const Query& query, const Adapter& adapter, RunOptions options,
                               const QueryDriver& driver) {
    RunFrameGuard frame(std::move(options));
    RegexRunBudget regex_budget;
    const NodeId start = adapter.root();
    QueryRunOutcome outcome = driver(query, adapter, start);
    // A match stopped by a limit is no answer; the run fails rather than read it as no match.
    if (regex_budget.failure()) record_run_error(*regex_budget.failure());
    if (outcome.values) return std::move(*outcome.values);
    if (outcome.nodes) return std::move(*outcome.nodes);
    return collect_run_results(std::move(outcome.capsae), outcome.yields_values);
}

}  // namespace tolvo
