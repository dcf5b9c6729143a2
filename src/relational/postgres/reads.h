// What the PostgreSQL adapter reads: the catalogue of schema public, rows
// whole or by an SQL condition, and row estimates from the server's plans.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "relational/model.h"
#include "net/postgres/connection.h"

namespace tolvo {

// The base tables of schema public in name order, each with the server's
// data type of every column, parallel to its columns.
struct PostgresCatalogue {
    std::vector<TableSpec> specs;
    std::vector<std::vector<std::string>> column_types;
};
std::expected<PostgresCatalogue, std::string> postgres_catalogue(const PgConnection& connection);

// Whether the server's text of a column's type is read as its own kind
// (boolean, integer, floating point, text) rather than as its text form.
bool is_native_data_type(std::string_view data_type);

// The columns of a table, each cast to text unless its type is native.
std::string postgres_select_list(const TableSpec& spec, const std::vector<std::string>& column_types);

// A result cell as a value by the type the server reports; why it cannot be read.
std::expected<Value, std::string> postgres_cell_value(unsigned type, std::string_view text);

// The rows of a table that meet the condition (none: every row), numbered
// from 1, stored into `into` a batch at a time.
ReadFailure postgres_fetch_rows(const PgConnection& connection, const TableSpec& spec,
                                const std::vector<std::string>& column_types, const SqlFetchCondition* condition,
                                RowStore& into);

// How many rows of a table meet the condition; why they cannot be counted.
std::expected<std::uint64_t, std::string> postgres_count_rows(const PgConnection& connection, const TableSpec& spec,
                                                              const std::vector<std::string>& column_types,
                                                              const SqlFetchCondition& condition);

// The condition that passes exactly the rows the language finds meeting the
// filter: an equality of an integer column with an Int, or of a text column
// with a text that reads as no number and holds no U+FFFD; none for others.
std::optional<SqlFetchCondition> postgres_filter_condition(const TableSpec& spec,
                                                           const std::vector<std::string>& column_types,
                                                           const RowFilter& filter);

// The estimate of a plan's top line; why there is none.
std::expected<Estimate, std::string> postgres_plan_estimate(std::string_view top_line);

// The server's estimate of the rows a table has that meet the filters; the
// whole table's when the filters cannot be sent.
std::expected<Estimate, std::string> postgres_estimate_rows(const PgConnection& connection, const TableSpec& spec,
                                                            const std::vector<EqualityFilter>& filters);

}  // namespace tolvo
