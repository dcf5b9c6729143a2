#include "exec/run/query_run.h"

#include <algorithm>

#include "core/syntax/lexer.h"
#include "core/syntax/library_entry.h"
#include "exec/run/driver.h"
#include "exec/run/environment_check.h"
#include "exec/run/library_check.h"

namespace tolvo {

namespace {

class FrameGuard {
public:
    explicit FrameGuard(const RunOptions& options) : depth_(run_stack_depth()) { push_run_frame(options); }
    FrameGuard(const FrameGuard&) = delete;
    FrameGuard& operator=(const FrameGuard&) = delete;
    ~FrameGuard() {
        while (run_stack_depth() > depth_) pop_run_frame();
    }

private:
    std::size_t depth_;
};

}  // namespace

std::expected<PreparedQuery, TolvoError> prepare_query(std::string_view text, std::vector<Definition> definitions,
                                                       std::shared_ptr<Adapter> adapter, const RunOptions& options,
                                                       const MacroRunner* macro_runner) {
    const FrameGuard frame(options);
    std::expected<Tokens, TolvoError> lexed = tokenize(text);
    if (!lexed) return std::unexpected(std::move(lexed.error()));
    std::expected<Query, TolvoError> parsed =
        parse_tokens(lexed->tokens, &lexed->spans, std::move(definitions), std::move(adapter), macro_runner);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    return PreparedQuery{std::move(*parsed), std::nullopt};
}

void strip_table_closing(PreparedQuery& prepared) {
    const Command* closing = table_closing_of(prepared.parsed);
    if (!closing) return;
    prepared.table_closing = *closing;
    std::vector<Stage>& stages = prepared.parsed.stages;
    stages.pop_back();
    prepared.parsed.join_at = std::min(prepared.parsed.join_at, stages.size());
}

std::expected<RunOutcome, TolvoError> execute_prepared(const PreparedQuery& prepared, const Adapter& adapter,
                                                       const RunOptions& options, const ValueSink* sink) {
    const LibraryCommandCheck declared = [](const RunLibrary& library, std::string_view program,
                                            const EnvironmentCommandUse& use, bool aggregate) {
        return check_library_command(library, program, use.args, aggregate);
    };
    if (std::expected<void, TolvoError> admitted = check_environments(prepared.parsed, options, declared); !admitted)
        return std::unexpected(std::move(admitted.error()));
    std::optional<Plan> plan = plan_prepared(prepared, adapter, options);
    if (plan && options.budget)
        if (std::optional<std::string> refusal = check_plan_budget(*options.budget, *plan))
            return std::unexpected(refused_error(std::move(*refusal)));
    const QueryDriver driver = sink ? QueryDriver([sink](const Query& query, const Adapter& on, NodeId start) {
        return drive_query_answer_into(query, on, start, *sink);
    })
                                    : QueryDriver(drive_query_answer);
    RunEntryResult items = run_query_entry(prepared.parsed, adapter, options, driver);
    if (std::optional<std::string> failure = take_run_error()) return std::unexpected(refused_error(std::move(*failure)));
    return RunOutcome{std::move(items), current_run_slice(), prepared.table_closing, std::move(plan)};
}

std::optional<Plan> plan_prepared(const PreparedQuery& prepared, const Adapter& adapter, const RunOptions& options) {
    if (options.budget)
        return build_plan_with_budget(prepared.parsed, adapter, PlanCaps{options.budget->nodes, options.budget->bytes});
    if (options.with_plan) return build_plan(prepared.parsed, adapter);
    return std::nullopt;
}

}  // namespace tolvo
