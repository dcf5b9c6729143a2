// The rows of a result read as a table, and the HTML grid they render as:
// what the Python method `Document.table` returns beside the text grid of
// `records_text`.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/adapter/adapter.h"
#include "core/value/value.h"
#include "exec/run/entry.h"

namespace tolvo {

// Given column names, else the field names of the record rows in order of
// first appearance, followed by "value" when some row is no record or no
// name was found (so no rows give the one column "value").
std::vector<std::string> table_columns(std::span<const Value> rows,
                                       const std::optional<std::vector<std::string>>& columns);

// The value of each column in a row: a record's first field of that name, a
// row of any other kind itself under "value"; nullptr where there is none.
std::vector<const Value*> aligned_cells(const Value& row, std::span<const std::string> columns);

// The text with '"', '&', '\'', '<' and '>' written as character references.
std::string html_table_escape(std::string_view text);

// The grid as one HTML table of the class "tolvo-table": one header row,
// one body row per row, cells classed by the kind of their value.
std::string html_table(std::span<const Value> rows, const std::optional<std::vector<std::string>>& columns);

// A node with the trait "tabula" read as its rows by `table_from_node`: one record per data
// row, its fields named by the table's column names, or "1", "2", ... when it has none. None
// for any other node; the reading's message when the table cannot be read.
std::optional<std::expected<std::vector<Value>, std::string>> tabula_rows(const Adapter& adapter, NodeId node);

// The rows of a result: values as they are; for each node its own table's
// rows, else with columns a record of its properties of those names, else
// its locator text. Fails with the message of a table that cannot be read.
std::expected<std::vector<Value>, std::string> table_rows(const Adapter& adapter, const RunEntryResult& result,
                                                          const std::optional<std::vector<std::string>>& columns,
                                                          const std::function<std::string(NodeId)>& locator);

}  // namespace tolvo
