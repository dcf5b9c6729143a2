// What the SQLite adapter reads: the schema as table specs, rows whole or by
// key, and row estimates from the statistics table.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "relational/model.h"
#include "relational/sqlite/connection.h"

namespace tolvo {

// Bounds of one read: past them the read fails rather than fill memory.
struct SqliteReadBounds {
    std::uint64_t text_bytes = std::uint64_t{1} << 30;
    std::uint64_t rows = kMaxRows;
};

// A failed read: SQLite's own message, the message of a bound, or a rowid
// that reads as NULL (a view answers rowid so).
struct SqliteReadFailure {
    enum class Kind : std::uint8_t { Sqlite, Bound, NoRowid };
    std::string text;
    Kind kind = Kind::Sqlite;
};
// None when the read succeeded.
using SqliteReadResult = std::optional<SqliteReadFailure>;

// Every table and view whose name does not begin with "sqlite_", in name
// order, with its columns, key and foreign keys, which of them are views,
// which are tables whose rows are named by their rowid (no key, or a key that
// is the rowid), and SQLite's message for each view it cannot compile (empty
// for the others).
struct SqliteCatalogue {
    std::vector<TableSpec> specs;
    std::vector<bool> views;
    std::vector<bool> distinct_names;
    std::vector<std::string> unreadable;
};
std::expected<SqliteCatalogue, std::string> sqlite_catalogue(const SqliteConnection& connection);

// The snapshot every read of a query is made in: one read transaction.
std::shared_ptr<QuerySnapshot> sqlite_snapshot(SqliteConnection connection);

// Every row, stored into `into` as it is stepped to: in rowid order, else
// (views, tables without rowid) in key order or all-columns order, numbered
// from 1.
SqliteReadResult sqlite_read_rows(const SqliteConnection& connection, const TableSpec& spec, RowStore& into,
                                  const SqliteReadBounds& bounds = {});

// Every row in rowid order, as `sqlite_read_rows` reads a table with a rowid,
// with only the cells of `columns` (ascending) and Null in the gaps. Not for
// views and tables without rowid.
SqliteReadResult sqlite_read_columns(const SqliteConnection& connection, const TableSpec& spec,
                                     std::span<const std::uint32_t> columns, RowStore& into);

// Whether a column of the table is named rowid, which a statement's "rowid" then names.
bool sqlite_column_named_rowid(const TableSpec& spec);

// The cells of `columns` (in the order given) of every row of a table, in the
// order of `sqlite_read_rows`, written into `places` (one for each) as each row
// is stepped to, then `row.row` called; nothing is stored. Not for views, nor
// for a table with a column named rowid (whose whole read may begin again in
// another order when the column's first cell is NULL).
SqliteReadResult sqlite_stream_columns(const SqliteConnection& connection, const TableSpec& spec,
                                       std::span<const std::uint32_t> columns, std::span<Value* const> places,
                                       const RowReceiver& row);

// The rows whose column (none: the key, else the rowid) is one of the keys,
// each key bound as integer, real and text as it reads. Not for views, whose
// rows have no rowid to order and number them by.
SqliteReadResult sqlite_read_keyed(const SqliteConnection& connection, const TableSpec& spec,
                                   std::optional<std::uint32_t> column, const std::vector<Value>& keys, RowStore& into);

// The rows of a table with a rowid that may pass the filter, in rowid order:
// every row that passes as the language compares, and perhaps others. False
// when SQL cannot narrow the rows alike (a literal that is no number or
// text, numbers beyond what a double holds exactly) or the read fails.
bool sqlite_read_where(const SqliteConnection& connection, const TableSpec& spec, const RowFilter& filter,
                       RowStore& into);

// The number of rows that pass the filter exactly as the language judges them:
// without a literal, every row; for an equality with a text that reads as no
// number, stands for no blob and holds no U+FFFD, only stored texts of the same
// bytes are equal to it; an integer compared in SQL's order as SQL compares it.
// None for every other filter, or when the count fails.
std::optional<std::uint64_t> sqlite_count_where(const SqliteConnection& connection, const TableSpec& spec,
                                                const RowFilter& filter);

// The row count of sqlite_stat1, narrowed by the per-key figure of an index
// that opens with a filtered column.
std::expected<Estimate, std::string> sqlite_estimate_rows(const SqliteConnection& connection, const TableSpec& spec,
                                                          const std::vector<EqualityFilter>& filters);

}  // namespace tolvo
