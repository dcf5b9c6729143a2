#include "relational/sqlite/adapter.h"

#include <memory>

#include "relational/sqlite/reads.h"

namespace tolvo {

namespace {

ColumnsRead columns_read(const SqliteReadResult& failed) {
    if (!failed) return ColumnsRead{};
    return ColumnsRead{false, failed->kind == SqliteReadFailure::Kind::Sqlite ? "sqlite: " + failed->text : failed->text};
}

}  // namespace

std::expected<SqliteAdapter, std::string> SqliteAdapter::open(const std::string& path, const RefsConfig& refs) {
    std::expected<SqliteConnection, std::string> connection = open_sqlite_readonly(path);
    if (!connection) return std::unexpected(std::move(connection.error()));
    std::expected<SqliteCatalogue, std::string> catalogue = sqlite_catalogue(*connection);
    if (!catalogue) return std::unexpected(std::move(catalogue.error()));
    std::vector<TableSpec>& specs = catalogue->specs;
    if (std::optional<std::string> wide = unaddressable_schema(specs)) return std::unexpected(std::move(*wide));
    add_configured_refs(specs, refs);

    SqliteConnection db = *connection;
    auto unreadable = std::make_shared<const std::vector<std::string>>(std::move(catalogue->unreadable));
    ReadTable read_table = [db, unreadable](std::size_t table, const TableSpec& spec, RowStore& into) -> ReadFailure {
        if (!unreadable->at(table).empty()) return "sqlite: " + unreadable->at(table);
        SqliteReadResult failed = sqlite_read_rows(db, spec, into);
        if (!failed) return std::nullopt;
        return failed->kind == SqliteReadFailure::Kind::Sqlite ? "sqlite: " + failed->text : failed->text;
    };
    // A view computes its cells, and one left unread might fail: views are counted from their rows.
    CountWhere count_where = [db, views = catalogue->views](std::size_t table, const TableSpec& spec,
                                                            const RowFilter& filter) -> std::optional<std::uint64_t> {
        if (views.at(table)) return std::nullopt;
        return sqlite_count_where(db, spec, filter);
    };
    ReadKeyed read_keyed = [db, views = catalogue->views](
                               std::size_t table, const TableSpec& spec, std::optional<std::uint32_t> column,
                               const std::vector<Value>& keys, RowStore& into) -> ReadFailure {
        // A view is read whole, in key order, its rows numbered by position.
        if (views.at(table)) return std::string("a view has no rowid");
        SqliteReadResult failed = sqlite_read_keyed(db, spec, column, keys, into);
        if (!failed) return std::nullopt;
        return std::move(failed->text);
    };
    // Rows read apart from their table, or with some of their cells, must be told apart by name
    // from the rest of it: a table whose rows are named by their rowid.
    auto distinct = std::make_shared<const std::vector<bool>>(std::move(catalogue->distinct_names));
    ReadWhere read_where = [db, distinct](std::size_t table, const TableSpec& spec, const RowFilter& filter,
                                          RowStore& into) {
        return distinct->at(table) && sqlite_read_where(db, spec, filter, into);
    };
    ReadColumns read_columns = [db, distinct](std::size_t table, const TableSpec& spec,
                                              std::span<const std::uint32_t> columns, RowStore& into) {
        if (!distinct->at(table)) return ColumnsRead{true, std::nullopt};
        return columns_read(sqlite_read_columns(db, spec, columns, into));
    };
    // Rows handed over and kept nowhere need no name: every table but a view streams.
    StreamColumns stream_columns = [db, views = catalogue->views](std::size_t table, const TableSpec& spec,
                                                                  std::span<const std::uint32_t> columns,
                                                                  const RowFilter* filter,
                                                                  std::span<Value* const> places,
                                                                  const RowReceiver& row) {
        if (filter || views.at(table) || sqlite_column_named_rowid(spec)) return ColumnsRead{true, std::nullopt};
        return columns_read(sqlite_stream_columns(db, spec, columns, places, row));
    };
    auto estimate = std::make_shared<const std::function<std::expected<Estimate, std::string>(
        std::size_t, const TableSpec&, const std::vector<EqualityFilter>&)>>(
        [db](std::size_t, const TableSpec& spec, const std::vector<EqualityFilter>& filters) {
            return sqlite_estimate_rows(db, spec, filters);
        });
    return SqliteAdapter(RelationalModel(std::move(specs), std::move(read_table))
                             .with_keyed_reader(std::move(read_keyed))
                             .with_filtered_reader(std::move(read_where))
                             .with_column_reader(std::move(read_columns))
                             .with_column_streamer(std::move(stream_columns))
                             .with_filtered_counter(std::move(count_where))
                             .with_snapshot(sqlite_snapshot(db))
                             .with_estimator(std::move(estimate)));
}

}  // namespace tolvo
