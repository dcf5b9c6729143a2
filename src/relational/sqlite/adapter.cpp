#include "relational/sqlite/adapter.h"

#include <memory>

#include "relational/sqlite/reads.h"

namespace tolvo {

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
    ReadTable read_table = [db, unreadable](std::size_t table, const TableSpec& spec) -> RowsOrMessage {
        if (!unreadable->at(table).empty()) return std::unexpected("sqlite: " + unreadable->at(table));
        SqliteRows rows = sqlite_read_rows(db, spec);
        if (!rows) return std::unexpected(rows.error().kind == SqliteReadFailure::Kind::Sqlite ? "sqlite: " + rows.error().text
                                                                                 : rows.error().text);
        return std::move(*rows);
    };
    ReadKeyed read_keyed = [db, views = std::move(catalogue->views)](
                               std::size_t table, const TableSpec& spec, std::optional<std::uint32_t> column,
                               const std::vector<Value>& keys) -> RowsOrMessage {
        // A view is read whole, in key order, its rows numbered by position.
        if (views.at(table)) return std::unexpected(std::string("a view has no rowid"));
        SqliteRows rows = sqlite_read_keyed(db, spec, column, keys);
        if (!rows) return std::unexpected(std::move(rows.error().text));
        return std::move(*rows);
    };
    auto estimate = std::make_shared<const std::function<std::expected<Estimate, std::string>(
        std::size_t, const TableSpec&, const std::vector<EqualityFilter>&)>>(
        [db](std::size_t, const TableSpec& spec, const std::vector<EqualityFilter>& filters) {
            return sqlite_estimate_rows(db, spec, filters);
        });
    return SqliteAdapter(RelationalModel(std::move(specs), std::move(read_table))
                             .with_keyed_reader(std::move(read_keyed))
                             .with_estimator(std::move(estimate)));
}

}  // namespace tolvo
