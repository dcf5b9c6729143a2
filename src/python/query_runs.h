// One query over a document's adapter, from the query text to node ids or
// values, and the lines and node texts that Python receives.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/adapter/adapter.h"
#include "exec/run/entry.h"
#include "python/binding.h"

namespace tolvo {
class ComposeAdapter;
class CsvAdapter;
class HtmlAdapter;
class JsonAdapter;
class TextModel;
class XmlAdapter;
}

namespace tolvo::py {

// A query method's `budget=` text, or none when none was given; the text
// reaches the run, which prices the query and refuses a plan past the
// budget before anything is read.
using BudgetText = std::optional<std::string>;

// Prepares and executes the query with fresh run options; the failure is a
// ValueError with the budget parser's message, the query error's display (a
// recorded run failure or a plan past the budget as "refused: ..."), or the
// exception a signal handler raised while the query ran (KeyboardInterrupt
// for Ctrl-C), which ended the run.
// With a sink, values the run makes one by one go to it instead of the result.
std::expected<RunEntryResult, PyFailure> run_document(Adapter& adapter, std::string_view query,
                                                      const BudgetText& budget, const ValueSink* sink = nullptr);

// The static plan of the query as the `tolvo/plan` payload, priced with the
// budget's caps when there is one and never refused; nothing is run.
std::expected<std::string, PyFailure> plan_document(Adapter& adapter, std::string_view query,
                                                    const BudgetText& budget);

// What `Document.table` returns: the rows, the aligned text grid and the
// HTML grid.
struct TableResult {
    std::vector<Value> rows;
    std::string text;
    std::string html;
};

// Runs a query that ends in '@| table' or '@| pretty' without that stage and
// renders its rows under the stage's column names; a query that ends
// otherwise gives "the query does not close in @| table".
std::expected<TableResult, PyFailure> run_table(Adapter& adapter, std::string_view query, const BudgetText& budget);

// The text that names a node outside the run: the locator of a JSON, XML,
// HTML or table document's node, else "/" and the names from the root joined by "/".
std::string node_text(const Adapter& adapter, NodeId node);

// The node texts of many nodes of one adapter, each written into one reused buffer.
class NodeTexts {
public:
    explicit NodeTexts(const Adapter& adapter);
    // The node's text, valid until the next call.
    std::string_view operator()(NodeId node);

private:
    const Adapter& adapter_;
    const JsonAdapter* json_;
    const CsvAdapter* csv_;
    const XmlAdapter* xml_;
    const HtmlAdapter* html_;
    const TextModel* text_;
    const ComposeAdapter* compose_;
    std::string buffer_;
    // The path of the last parent named, which the next sibling's text starts with.
    std::optional<NodeId> parent_path_of_;
    std::string parent_path_;
};

// One line per result item: a node as its node text, a value as its text
// form.
std::expected<std::vector<std::string>, PyFailure> run_lines(Adapter& adapter, std::string_view query);

}  // namespace tolvo::py
