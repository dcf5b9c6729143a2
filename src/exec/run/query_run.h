#pragma once

// One query text over one opened source: prepared (lexed and parsed in a run frame of its own),
// then executed (checked against the run options, priced when the options carry a budget or ask
// for the plan, run from the source's root in a frame of its own). The first failure recorded
// during the run replaces whatever the run produced.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/adapter/adapter.h"
#include "core/plan/plan.h"
#include "core/syntax/ast.h"
#include "core/syntax/error.h"
#include "core/syntax/macro_runner.h"
#include "core/syntax/parse/parser.h"
#include "exec/run/entry.h"
#include "exec/run/frame.h"

namespace tolvo {

struct PreparedQuery {
    Query parsed;
    // A closing table command the caller moved out of the pipeline; handed back unchanged.
    std::optional<Command> table_closing;
};

struct RunOutcome {
    RunEntryResult items;
    // The node identities the run could not resolve, in byte order, each once.
    std::vector<std::string> notes;
    std::optional<Command> table_closing;
    // The static plan, when the options carried a budget or asked for it.
    std::optional<Plan> query_plan;
};

// `macro_runner` runs the bodies of the macros the query calls; none when macros may not expand.
std::expected<PreparedQuery, TolvoError> prepare_query(std::string_view text, std::vector<Definition> definitions,
                                                       std::shared_ptr<Adapter> adapter, const RunOptions& options,
                                                       const MacroRunner* macro_runner);

// Moves a final '@| table' or '@| pretty' stage of the main pipeline into the table-closing slot, for
// a caller that renders the rows itself; a query that ends otherwise stays as it is.
void strip_table_closing(PreparedQuery& prepared);

// The static plan of the prepared query under the options: priced with the budget's caps on nodes
// and bytes when there is a budget, in full when only `with_plan` asks, none when neither does. The
// source is only asked for its estimates; nothing is checked against the budget here.
std::optional<Plan> plan_prepared(const PreparedQuery& prepared, const Adapter& adapter, const RunOptions& options);

// With a budget, a plan past it is refused ("refused: " and the refusal text) before anything is
// read; admission of external commands and environments is checked before that.
// With a sink, the values of an answer the run makes one by one go to it as they are made, and are
// not in the outcome's items; it may still receive values of a run that then fails.
std::expected<RunOutcome, TolvoError> execute_prepared(const PreparedQuery& prepared, const Adapter& adapter,
                                                       const RunOptions& options, const ValueSink* sink = nullptr);

}  // namespace tolvo
