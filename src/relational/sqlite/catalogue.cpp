#include <sqlite3.h>

#include "relational/sql_text.h"
#include "relational/sqlite/reads.h"

namespace tolvo {

namespace {

// Runs a statement to its end, handing each row to `row`; SQLite's message on failure.
template <class OnRow>
std::optional<std::string> each_row(const SqliteConnection& connection, const std::string& sql, OnRow row) {
    std::expected<SqliteStatement, std::string> stmt = SqliteStatement::prepare(connection, sql);
    if (!stmt) return stmt.error();
    for (;;) {
        const int rc = sqlite3_step(stmt->get());
        if (rc == SQLITE_DONE) return std::nullopt;
        if (rc != SQLITE_ROW) return sqlite_error_text(connection);
        row(stmt->get());
    }
}

}  // namespace

std::expected<SqliteCatalogue, std::string> sqlite_catalogue(const SqliteConnection& connection) {
    struct Listed {
        std::string name;
        bool view = false;
    };
    std::vector<Listed> listed;
    // Only names that begin with the bytes "sqlite_" are SQLite's own; LIKE would also
    // hide sqlite1 and SQLiteData.
    if (std::optional<std::string> failed = each_row(
            connection, "SELECT name, type = 'view' FROM sqlite_master WHERE type IN ('table', 'view') ORDER BY name",
            [&](sqlite3_stmt* stmt) {
                std::string name = sqlite_column_text(stmt, 0);
                if (!name.starts_with("sqlite_")) listed.push_back(Listed{std::move(name), sqlite3_column_int(stmt, 1) != 0});
            }))
        return std::unexpected(std::move(*failed));

    SqliteCatalogue catalogue;
    catalogue.specs.reserve(listed.size());
    for (Listed& object : listed) {
        TableSpec spec;
        spec.name = std::move(object.name);
        const std::string quoted = sql_quote_ident(spec.name);
        std::vector<std::size_t> key_columns;
        if (std::optional<std::string> failed =
                // Generated columns (hidden 2 and 3) are columns; a virtual table's hidden ones
                // (hidden 1) are not.
                each_row(connection, "PRAGMA table_xinfo(" + quoted + ")", [&](sqlite3_stmt* stmt) {
                    if (sqlite3_column_int64(stmt, 6) == 1) return;
                    if (sqlite3_column_int64(stmt, 5) > 0) key_columns.push_back(spec.columns.size());
                    spec.columns.push_back(sqlite_column_text(stmt, 1));
                    spec.declared_types.push_back(sqlite_column_text(stmt, 2));
                })) {
            // A view that cannot be compiled (one that calls a function an untrusted schema
            // may not) is listed without columns, and reading it fails with SQLite's words.
            if (!object.view) return std::unexpected(std::move(*failed));
            spec.columns.clear();
            spec.declared_types.clear();
            key_columns.clear();
            catalogue.unreadable.resize(catalogue.specs.size());
            catalogue.unreadable.push_back(std::move(*failed));
        }
        if (key_columns.size() == 1) spec.key = static_cast<std::uint32_t>(key_columns.front());
        else if (object.view && spec.columns.size() == 1) spec.key = 0;
        if (std::optional<std::string> failed =
                each_row(connection, "PRAGMA foreign_key_list(" + quoted + ")", [&](sqlite3_stmt* stmt) {
                    const std::string from = sqlite_column_text(stmt, 3);
                    for (std::size_t c = 0; c < spec.columns.size(); ++c) {
                        if (spec.columns[c] != from) continue;
                        spec.references.push_back(
                            ReferenceSpec{sqlite_column_text(stmt, 2), static_cast<std::uint32_t>(c), sqlite_column_text(stmt, 4)});
                        break;
                    }
                }))
            return std::unexpected(std::move(*failed));
        // A key without an index of its own is the rowid itself, so no two rows share a name; a
        // table without a key is named by its rowid, unless it is made WITHOUT ROWID (its key of
        // several columns then names no row, and a whole read numbers its rows by position).
        bool distinct = !object.view;
        if (distinct && spec.key) {
            if (std::optional<std::string> failed =
                    each_row(connection, "PRAGMA index_list(" + quoted + ")", [&](sqlite3_stmt* stmt) {
                        if (sqlite_column_text(stmt, 3) == "pk") distinct = false;
                    }))
                return std::unexpected(std::move(*failed));
        } else if (distinct) {
            distinct = SqliteStatement::prepare(connection, "SELECT rowid FROM " + quoted).has_value();
        }
        // A key of one column with no index of its own is the rowid's other name.
        spec.key_is_rowid = distinct && spec.key.has_value();
        catalogue.distinct_names.push_back(distinct);
        catalogue.specs.push_back(std::move(spec));
        catalogue.views.push_back(object.view);
    }
    catalogue.unreadable.resize(catalogue.specs.size());
    return catalogue;
}

}  // namespace tolvo
