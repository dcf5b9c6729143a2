#include "python/query_runs.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

#include "core/interrupt/interrupt.h"
#include "core/plan/budget.h"
#include "core/plan/plan.h"
#include "core/value/text.h"
#include "exec/builtins/args.h"
#include "exec/render/table.h"
#include "exec/run/macro_expansion.h"
#include "exec/run/query_run.h"
#include "exec/stages/steps.h"
#include "formats/csv/adapter.h"
#include "formats/html/adapter.h"
#include "formats/json/adapter.h"
#include "formats/xml/adapter.h"
#include "open/compose/compose.h"
#include "python/document_readers.h"
#include "core/adapter/holding.h"
#include "text/model/model.h"

namespace tolvo::py {

namespace {

// The wall-clock time, read once per call; a clock before the epoch gives
// the negated seconds and no nanoseconds.
RunInstant wall_clock_now() {
    using namespace std::chrono;
    const auto since = system_clock::now().time_since_epoch();
    const auto nanos = duration_cast<nanoseconds>(since).count();
    if (nanos < 0) return RunInstant{-static_cast<std::int64_t>(duration_cast<seconds>(-since).count()), 0};
    return RunInstant{static_cast<std::int64_t>(nanos / 1'000'000'000),
                      static_cast<std::uint32_t>(nanos % 1'000'000'000)};
}

// A parent chain longer than this can only be a cycle that a faulty source (a served child) answers.
constexpr std::size_t kMaxLevels = std::size_t{1} << 20;

// "/" and the name of each node from the top of the chain down to `node`, at most `levels` of
// them, after what `out` holds; a node without a name adds nothing.
void append_names_path(const Adapter& adapter, NodeId node, std::size_t levels, std::string& out) {
    std::vector<std::string> names;
    std::size_t level = 0;
    for (std::optional<NodeId> at = node; at && level < levels; at = adapter.parent(*at), ++level)
        if (std::optional<std::string> name = adapter.name(*at)) names.push_back(std::move(*name));
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        out += '/';
        out += *it;
    }
}

// Fresh run options of one call, with the budget when the call gave one; the
// budget parser's message as a ValueError when the text is malformed.
std::expected<RunOptions, PyFailure> call_options(const BudgetText& budget) {
    RunOptions options;
    if (budget) {
        std::expected<Budget, std::string> parsed = parse_budget(*budget);
        if (!parsed) return std::unexpected(PyFailure::value_error(std::move(parsed.error())));
        options.budget = *parsed;
    }
    options.now = wall_clock_now();
    // The call boundary turns a stop into the signal's exception.
    options.interrupted = [] { return interrupt_requested(); };
    options.document_readers = format_document_readers();
    return options;
}

std::expected<PreparedQuery, PyFailure> prepare_document_query(Adapter& adapter, std::string_view query,
                                                               const RunOptions& options) {
    // The document keeps owning its adapter; the parse only borrows it for
    // the macros it expands, all of which finish before preparation returns.
    const std::shared_ptr<Adapter> borrowed(std::shared_ptr<void>(), &adapter);
    const MacroRunner runner = make_macro_runner();
    std::expected<PreparedQuery, TolvoError> prepared = prepare_query(query, {}, borrowed, options, &runner);
    if (!prepared) return std::unexpected(PyFailure::value_error(prepared.error().display()));
    return std::move(*prepared);
}

// Prepares the query with fresh run options, with its table closing taken
// out when `strip_closing` asks for it, and executes it.
std::expected<RunOutcome, PyFailure> run_outcome(Adapter& adapter, std::string_view query, const BudgetText& budget,
                                                 bool strip_closing, const ValueSink* sink = nullptr) {
    std::expected<RunOptions, PyFailure> options = call_options(budget);
    if (!options) return std::unexpected(std::move(options.error()));
    std::expected<PreparedQuery, PyFailure> prepared = prepare_document_query(adapter, query, *options);
    if (!prepared) return std::unexpected(std::move(prepared.error()));
    if (strip_closing) strip_table_closing(*prepared);
    std::expected<RunOutcome, TolvoError> outcome = execute_prepared(*prepared, adapter, *options, sink);
    if (!outcome) return std::unexpected(PyFailure::value_error(outcome.error().display()));
    return std::move(*outcome);
}

}  // namespace

std::expected<RunEntryResult, PyFailure> run_document(Adapter& adapter, std::string_view query,
                                                      const BudgetText& budget, const ValueSink* sink) {
    std::expected<RunOutcome, PyFailure> outcome = run_outcome(adapter, query, budget, false, sink);
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    return std::move(outcome->items);
}

std::expected<std::string, PyFailure> plan_document(Adapter& adapter, std::string_view query,
                                                    const BudgetText& budget) {
    std::expected<RunOptions, PyFailure> options = call_options(budget);
    if (!options) return std::unexpected(std::move(options.error()));
    options->with_plan = true;
    std::expected<PreparedQuery, PyFailure> prepared = prepare_document_query(adapter, query, *options);
    if (!prepared) return std::unexpected(std::move(prepared.error()));
    const std::optional<Plan> plan = plan_prepared(*prepared, adapter, *options);
    return write_plan_payload(*plan, query);
}

std::expected<TableResult, PyFailure> run_table(Adapter& adapter, std::string_view query, const BudgetText& budget) {
    std::expected<RunOutcome, PyFailure> outcome = run_outcome(adapter, query, budget, true);
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    if (!outcome->table_closing) return std::unexpected(PyFailure::value_error("the query does not close in @| table"));
    std::optional<std::vector<std::string>> columns;
    if (std::vector<std::string> names = closing_column_names(*outcome->table_closing); !names.empty())
        columns = std::move(names);
    TableResult table;
    std::expected<std::vector<Value>, std::string> rows =
        table_rows(adapter, outcome->items, columns, [&](NodeId node) { return node_text(adapter, node); });
    if (!rows) return std::unexpected(PyFailure::value_error(std::move(rows.error())));
    table.rows = std::move(*rows);
    table.text = records_text(table.rows, columns, false);
    table.html = html_table(table.rows, columns);
    return table;
}

std::string node_text(const Adapter& adapter, NodeId node) { return std::string(NodeTexts(adapter)(node)); }

// A text model names its nodes by position, and a composed source by its
// locators, also when opened from a target.
NodeTexts::NodeTexts(const Adapter& adapter)
    : adapter_(adapter),
      json_(dynamic_cast<const JsonAdapter*>(&adapter)),
      csv_(dynamic_cast<const CsvAdapter*>(&adapter)),
      xml_(dynamic_cast<const XmlAdapter*>(&adapter)),
      html_(dynamic_cast<const HtmlAdapter*>(&adapter)),
      text_(opened_in<TextModel>(adapter)),
      compose_(opened_in<ComposeAdapter>(adapter)) {}

std::string_view NodeTexts::operator()(NodeId node) {
    if (json_) json_->write_locator(node, buffer_);
    else if (csv_) buffer_ = csv_->locator(node);
    else if (xml_) xml_->write_locator(node, buffer_);
    else if (html_) html_->write_locator(node, buffer_);
    else if (text_) buffer_ = text_->locator(node);
    else if (compose_) buffer_ = compose_->locator(node);
    else {
        // Siblings come one after another in most answers: their parent's path is written once.
        buffer_.clear();
        if (const std::optional<NodeId> up = adapter_.parent(node)) {
            if (parent_path_of_ != up) {
                parent_path_.clear();
                append_names_path(adapter_, *up, kMaxLevels - 1, parent_path_);
                parent_path_of_ = up;
            }
            buffer_ = parent_path_;
        }
        buffer_ += '/';
        if (!adapter_.append_name(node, buffer_)) buffer_.pop_back();
        if (buffer_.empty()) buffer_ = "/";
    }
    return buffer_;
}

std::expected<std::vector<std::string>, PyFailure> run_lines(Adapter& adapter, std::string_view query) {
    std::expected<RunEntryResult, PyFailure> result = run_document(adapter, query, std::nullopt);
    if (!result) return std::unexpected(std::move(result.error()));
    std::vector<std::string> lines;
    if (const auto* nodes = std::get_if<std::vector<NodeId>>(&*result)) {
        lines.reserve(nodes->size());
        NodeTexts texts(adapter);
        for (NodeId node : *nodes) lines.emplace_back(texts(node));
    } else {
        const ValueList& values = std::get<ValueList>(*result);
        lines.reserve(values.size());
        for (const Value& value : values) lines.push_back(value_to_string(value));
    }
    return lines;
}

}  // namespace tolvo::py
