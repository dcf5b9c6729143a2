#include "relational/sqlite/adapter.h"

#include <sqlite3.h>

#include <memory>
#include <unordered_map>

#include "relational/sqlite/reads.h"

namespace tolvo {

namespace {

ColumnsRead columns_read(const SqliteReadResult& failed) {
    if (!failed) return ColumnsRead{};
    return ColumnsRead{false, failed->kind == SqliteReadFailure::Kind::Sqlite ? "sqlite: " + failed->text : failed->text};
}

}  // namespace

namespace {

// What the adapter knows of each table beyond its spec, by name: the catalogue as it was last read.
struct SqliteTables {
    struct Kind {
        bool view = false;
        bool distinct = false;     // rows named apart by their rowid
        std::string unreadable;    // SQLite's message for a view it cannot compile
    };
    std::unordered_map<std::string, Kind> kinds;
    RefsConfig refs;

    const Kind& of(const TableSpec& spec) const {
        static const Kind unknown;
        const auto found = kinds.find(spec.name);
        return found == kinds.end() ? unknown : found->second;
    }
};

// The catalogue as table specs, the configured references added, and the kinds of its tables.
std::expected<std::vector<TableSpec>, std::string> read_tables(const SqliteConnection& db, SqliteTables& tables) {
    std::expected<SqliteCatalogue, std::string> catalogue = sqlite_catalogue(db);
    if (!catalogue) return std::unexpected(std::move(catalogue.error()));
    std::vector<TableSpec>& specs = catalogue->specs;
    if (std::optional<std::string> wide = unaddressable_schema(specs)) return std::unexpected(std::move(*wide));
    add_configured_refs(specs, tables.refs);
    std::unordered_map<std::string, SqliteTables::Kind> kinds;
    for (std::size_t t = 0; t < specs.size(); ++t)
        kinds[specs[t].name] = SqliteTables::Kind{catalogue->views[t], catalogue->distinct_names[t],
                                                  std::move(catalogue->unreadable[t])};
    tables.kinds = std::move(kinds);
    return std::move(specs);
}

std::expected<std::string, std::string> schema_version(const SqliteConnection& db) {
    std::expected<SqliteStatement, std::string> stmt = SqliteStatement::prepare(db, "PRAGMA schema_version");
    if (!stmt) return std::unexpected(std::move(stmt.error()));
    if (sqlite3_step(stmt->get()) != SQLITE_ROW) return std::unexpected(sqlite_error_text(db));
    return std::to_string(sqlite3_column_int64(stmt->get(), 0));
}

}  // namespace

std::expected<SqliteAdapter, std::string> SqliteAdapter::open(const std::string& path, const RefsConfig& refs) {
    std::expected<SqliteConnection, std::string> connection = open_sqlite_readonly(path);
    if (!connection) return std::unexpected(std::move(connection.error()));
    SqliteConnection db = *connection;
    auto tables = std::make_shared<SqliteTables>();
    tables->refs = refs;
    std::expected<std::string, std::string> version = schema_version(db);
    if (!version) return std::unexpected(std::move(version.error()));
    std::expected<std::vector<TableSpec>, std::string> specs = read_tables(db, *tables);
    if (!specs) return std::unexpected(std::move(specs.error()));

    // Another program may drop, rename or add columns and tables: a query finds them as its
    // snapshot holds them, the catalogue read again where its version moved.
    RefreshTables refresh = [db, tables](const std::string& known) -> std::optional<SourceTables> {
        std::expected<std::string, std::string> now = schema_version(db);
        if (!now) return std::nullopt;
        if (*now == known) return SourceTables{std::move(*now), std::nullopt};
        SqliteTables read;
        read.refs = tables->refs;
        std::expected<std::vector<TableSpec>, std::string> specs = read_tables(db, read);
        // A catalogue that cannot be read leaves the tables as they were: their reads fail as they would.
        if (!specs) return std::nullopt;
        *tables = std::move(read);
        return SourceTables{std::move(*now), std::move(*specs)};
    };
    ReadTable read_table = [db, tables](std::size_t, const TableSpec& spec, RowStore& into) -> ReadFailure {
        if (const std::string& unreadable = tables->of(spec).unreadable; !unreadable.empty()) return "sqlite: " + unreadable;
        SqliteReadResult failed = sqlite_read_rows(db, spec, into);
        if (!failed) return std::nullopt;
        return failed->kind == SqliteReadFailure::Kind::Sqlite ? "sqlite: " + failed->text : failed->text;
    };
    // A view computes its cells, and one left unread might fail: views are counted from their rows.
    CountWhere count_where = [db, tables](std::size_t, const TableSpec& spec,
                                          const RowFilter& filter) -> std::optional<std::uint64_t> {
        if (tables->of(spec).view) return std::nullopt;
        return sqlite_count_where(db, spec, filter);
    };
    ReadKeyed read_keyed = [db, tables](std::size_t, const TableSpec& spec, std::optional<std::uint32_t> column,
                                        const std::vector<Value>& keys, RowStore& into) -> ReadFailure {
        // A view is read whole, in key order, its rows numbered by position.
        if (tables->of(spec).view) return std::string("a view has no rowid");
        SqliteReadResult failed = sqlite_read_keyed(db, spec, column, keys, into);
        if (!failed) return std::nullopt;
        return std::move(failed->text);
    };
    // Rows read apart from their table, or with some of their cells, must be told apart by name
    // from the rest of it: a table whose rows are named by their rowid.
    ReadWhere read_where = [db, tables](std::size_t, const TableSpec& spec, const RowFilter& filter, RowStore& into) {
        return tables->of(spec).distinct && sqlite_read_where(db, spec, filter, into);
    };
    ReadColumns read_columns = [db, tables](std::size_t, const TableSpec& spec,
                                            std::span<const std::uint32_t> columns, RowStore& into) {
        if (!tables->of(spec).distinct) return ColumnsRead{true, std::nullopt};
        return columns_read(sqlite_read_columns(db, spec, columns, into));
    };
    // Rows handed over and kept nowhere need no name: every table but a view streams.
    StreamColumns stream_columns = [db, tables](std::size_t, const TableSpec& spec,
                                                std::span<const std::uint32_t> columns, const RowFilter* filter,
                                                std::span<Value* const> places, const RowReceiver& row) {
        if (filter || tables->of(spec).view || sqlite_column_named_rowid(spec)) return ColumnsRead{true, std::nullopt};
        return columns_read(sqlite_stream_columns(db, spec, columns, places, row));
    };
    auto estimate = std::make_shared<const std::function<std::expected<Estimate, std::string>(
        std::size_t, const TableSpec&, const std::vector<EqualityFilter>&)>>(
        [db](std::size_t, const TableSpec& spec, const std::vector<EqualityFilter>& filters) {
            return sqlite_estimate_rows(db, spec, filters);
        });
    return SqliteAdapter(RelationalModel(std::move(*specs), std::move(read_table))
                             .with_keyed_reader(std::move(read_keyed))
                             .with_filtered_reader(std::move(read_where))
                             .with_column_reader(std::move(read_columns))
                             .with_column_streamer(std::move(stream_columns))
                             .with_filtered_counter(std::move(count_where))
                             .with_snapshot(sqlite_snapshot(db))
                             .with_table_refresher(std::move(refresh), std::move(*version))
                             .with_estimator(std::move(estimate)));
}

}  // namespace tolvo
