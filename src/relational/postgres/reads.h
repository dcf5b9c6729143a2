// What the PostgreSQL adapter reads: the catalogue of schema public, rows
// whole or by an SQL condition, and row estimates from the server's plans.
#pragma once

#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "relational/model.h"
#include "net/postgres/connection.h"

namespace tolvo {

// The base tables of schema public in name order, each with the server's
// data type of every column, parallel to its columns: as shown (names of a SQL_ASCII database
// that are not UTF-8 read with U+FFFD, as its cells do) and as the server names them, which
// statements use.
struct PostgresCatalogue {
    std::vector<TableSpec> specs;
    std::vector<TableSpec> server_specs;
    std::vector<std::vector<std::string>> column_types;
};
std::expected<PostgresCatalogue, std::string> postgres_catalogue(const PgConnection& connection);
// A text that changes with what `postgres_catalogue` reads, as the transaction's snapshot sees it:
// one statement, cheap next to reading the catalogue.
std::expected<std::string, std::string> postgres_catalogue_version(const PgConnection& connection);

// One table of schema public as the server has it now: its columns and their types, its key and
// its references, as shown and as the server names them.
struct PostgresTable {
    TableSpec spec;
    TableSpec server_spec;
    std::vector<std::string> column_types;
};
std::expected<PostgresTable, std::string> postgres_table(const PgConnection& connection, const std::string& name);

// The snapshot every read of a query is made in: one transaction of repeatable read, read only and
// not deferrable.
class PostgresSnapshot final : public QuerySnapshot {
public:
    explicit PostgresSnapshot(PgConnection connection) : db_(std::move(connection)) {}
    // Called as a read begins: whether it is the first read made in the snapshot open.
    bool begin_read();
    // Ends the snapshot and takes another for the read under way, the first of the snapshot's, of
    // `table` (as the server names it), locked before the snapshot is taken: the moment it has is
    // the one the query began with, which no later snapshot has (a change was made since).
    // Whether the new one could be had.
    bool renew(const std::string& table);

private:
    std::expected<std::string, std::string> open() override;
    // Begins the transaction, runs `locks` (statements that take a snapshot none) and takes the snapshot.
    std::expected<std::string, std::string> begin(const std::string& locks);
    Health health() override;
    void close() override;
    std::string_view label() const override { return "postgres"; }

    PgConnection db_;
    bool read_made_ = false;
};
std::shared_ptr<PostgresSnapshot> postgres_snapshot(PgConnection connection);

// Whether the table as the transaction's snapshot sees it is the table the server holds now: not
// where another session emptied it (TRUNCATE) or dropped and made it again after the snapshot was
// taken, which the snapshot then reads as empty whatever was written into it since.
std::expected<bool, std::string> postgres_table_unchanged(const PgConnection& connection, const TableSpec& spec);

// What the module's connection sets for itself: floats written in full, so that their text is
// their exact value whatever the database or the role sets.
inline constexpr const char* kPostgresSessionSetup = "SET extra_float_digits = 3";

// Whether the server's text of a column's type is read as its own kind
// (boolean, integer, floating point, text) rather than as its text form.
bool is_native_data_type(std::string_view data_type);

// The columns of a table (with `columns`, those alone, ascending), each cast to text unless its
// type is native.
std::string postgres_select_list(const TableSpec& spec, const std::vector<std::string>& column_types,
                                 std::span<const std::uint32_t> columns = {});

// A text the server sent, as UTF-8: bytes that are not (a SQL_ASCII database's) read with U+FFFD.
std::string postgres_readable_text(std::string_view text);

// A result cell as a value by the type the server reports; why it cannot be read.
std::expected<Value, std::string> postgres_cell_value(unsigned type, std::string_view text);

// The rows of a table that meet the condition (none: every row), numbered
// from 1, stored into `into` a batch at a time. With `columns` (ascending)
// only those cells of each row are asked, and the gaps between them stored
// as Null.
ReadFailure postgres_fetch_rows(const PgConnection& connection, const TableSpec& spec,
                                const std::vector<std::string>& column_types, const SqlFetchCondition* condition,
                                RowStore& into, std::span<const std::uint32_t> columns = {});

// The cells of `columns` (any order) of every row of a keyed table, in key order, written over
// `places` row after row, each row handed to `row` as a whole read would list it; with a filter,
// only rows that may pass it, as a filtered read asks them. The first failure. None, with nothing
// handed, for a table without a key: it is read into a store instead.
std::optional<ReadFailure> postgres_stream_rows(const PgConnection& connection, const TableSpec& spec,
                                                const std::vector<std::string>& column_types,
                                                std::span<const std::uint32_t> columns, const RowFilter* filter,
                                                std::span<Value* const> places, const RowReceiver& row);

// An SQL test of the session's settings that holds while the server writes floating point numbers
// in full, so that their text is their exact value.
inline constexpr const char* kPostgresExactFloats = "current_setting('extra_float_digits')::int >= 1";

// The rows of a binary copy, stored as its data messages come: numbered from 1, each result column's
// cell at the table column `placed` gives, the gaps between them Null. A stream that breaks the form
// (a header of flags a reader must know, a short or long row, data after the trailer) fails it.
class BinaryCopyRows {
public:
    BinaryCopyRows(std::vector<unsigned> types, const std::vector<std::uint32_t>& placed, RowStore& into)
        : types_(std::move(types)), placed_(placed), into_(into) {}
    ReadFailure take(std::string_view message);
    // After the last message: whether the copy came whole, up to its trailer.
    ReadFailure finish() const;

private:
    std::vector<unsigned> types_;
    const std::vector<std::uint32_t>& placed_;
    RowStore& into_;
    bool headed_ = false;
    bool ended_ = false;
    std::int64_t numbered_ = 0;
};

// How a column's cells read, by the server's text of its type.
enum class PostgresColumnKind : std::uint8_t { Integer, Float, Numeric, Text, Other };
PostgresColumnKind postgres_column_kind(std::string_view data_type);

// A test of a row that passes exactly the rows whose cell the language finds
// meeting the filter, while `exact_when` (an SQL test of the session's
// settings; empty: always) holds.
struct PostgresFilter {
    std::string test;
    std::vector<std::string> parameters;  // bound as $1, $2, ... in `test`
    std::string exact_when;
};
// The test of a comparison with a number literal of an integer, floating
// point or numeric column, or with a text that reads as no number of a text
// column; none for every other filter.
std::optional<PostgresFilter> postgres_filter(const TableSpec& spec, const std::vector<std::string>& column_types,
                                              const RowFilter& filter);
// A condition that passes every row the test passes, and every row where the
// test may not be exact.
SqlFetchCondition postgres_superset_condition(const PostgresFilter& filter);

// How many rows of a table pass the test (none: every row); none when the server cannot count them
// exactly.
std::optional<std::uint64_t> postgres_count_rows(const PgConnection& connection, const TableSpec& spec,
                                                 const PostgresFilter* filter);

// The answer of `sum`, `min` or `max` over the non-null cells of a column of
// the rows that pass the test (none: every row), as the language gives it
// over the cells read in key order: integer columns for the three, floating
// point and numeric for the three on a keyed table.
// None when the server cannot give exactly that answer, or no cell is read.
std::optional<Value> postgres_aggregate(const PgConnection& connection, const TableSpec& spec,
                                        const std::vector<std::string>& column_types, std::uint32_t column,
                                        const PostgresFilter* filter, std::string_view aggregate);

// The estimate of a plan's top line; why there is none.
std::expected<Estimate, std::string> postgres_plan_estimate(std::string_view top_line);

// The server's estimate of the rows a table has that meet the filters; the
// whole table's when the filters cannot be sent.
std::expected<Estimate, std::string> postgres_estimate_rows(const PgConnection& connection, const TableSpec& spec,
                                                            const std::vector<EqualityFilter>& filters);

}  // namespace tolvo
