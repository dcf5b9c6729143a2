#include "web/db/sqlite_store.h"

#include <sqlite3.h>

#include "core/encoding/encoding.h"

namespace tolvo {

namespace {

constexpr std::size_t kCachedStatements = 16;

StoreCell sqlite_cell(sqlite3_stmt* stmt, int column) {
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_NULL: return std::monostate{};
    case SQLITE_INTEGER: return static_cast<std::int64_t>(sqlite3_column_int64(stmt, column));
    case SQLITE_FLOAT: return sqlite3_column_double(stmt, column);
    case SQLITE_TEXT: {
        std::string text = sqlite_column_text(stmt, column);
        if (!is_utf8(text)) return UnreadableCell{};
        return text;
    }
    default: return UnreadableCell{};
    }
}

std::vector<StoreCell> sqlite_row(sqlite3_stmt* stmt) {
    std::vector<StoreCell> cells;
    const int n = sqlite3_column_count(stmt);
    cells.reserve(static_cast<std::size_t>(n));
    for (int c = 0; c < n; ++c) cells.push_back(sqlite_cell(stmt, c));
    return cells;
}

bool bind_all(sqlite3_stmt* stmt, const std::vector<SqlParam>& params) {
    if (sqlite3_bind_parameter_count(stmt) != static_cast<int>(params.size())) return false;
    for (std::size_t i = 0; i < params.size(); ++i) {
        const int index = static_cast<int>(i + 1);
        const int rc = std::holds_alternative<std::int64_t>(params[i])
                           ? sqlite3_bind_int64(stmt, index, std::get<std::int64_t>(params[i]))
                           : sqlite3_bind_text64(stmt, index, std::get<std::string>(params[i]).data(),
                                                 std::get<std::string>(params[i]).size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        if (rc != SQLITE_OK) return false;
    }
    return true;
}

std::string sqlite_store_page_select(std::string_view where) {
    return "SELECT " + std::string(kPageColumns) + " FROM pages WHERE " + std::string(where);
}

SqlParam word(std::string_view text) { return std::string(text); }

}  // namespace

std::expected<std::unique_ptr<SqliteStore>, std::string> SqliteStore::open(const std::string& path) {
    return over(open_sqlite_readonly(path));
}

std::expected<std::unique_ptr<SqliteStore>, std::string> SqliteStore::open_image(std::string_view bytes) {
    return over(open_sqlite_image(bytes));
}

std::expected<std::unique_ptr<SqliteStore>, std::string> SqliteStore::over(
    std::expected<SqliteConnection, std::string> connection) {
    if (!connection) return std::unexpected(std::move(connection.error()));
    std::unique_ptr<SqliteStore> store(new SqliteStore(std::move(*connection)));
    std::expected<SqliteStatement, std::string> stmt =
        SqliteStatement::prepare(store->connection_, std::string(kSitesStatement));
    if (!stmt) return std::unexpected(std::move(stmt.error()));
    for (;;) {
        const int rc = sqlite3_step(stmt->get());
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) return std::unexpected(sqlite_error_text(store->connection_));
        std::optional<std::pair<SiteRecord, std::string>> site = site_from_cells(sqlite_row(stmt->get()));
        if (!site) return std::unexpected(std::string("a row of the table sites cannot be read"));
        store->lowering_ = std::move(site->second);
        store->sites_.push_back(std::move(site->first));
    }
    return store;
}

sqlite3_stmt* SqliteStore::cached(const std::string& sql, const std::vector<SqlParam>& params) const {
    auto hit = statements_.begin();
    while (hit != statements_.end() && hit->first != sql) ++hit;
    if (hit != statements_.end()) {
        statements_.splice(statements_.begin(), statements_, hit);
    } else {
        std::expected<SqliteStatement, std::string> stmt = SqliteStatement::prepare(connection_, sql);
        if (!stmt) return nullptr;
        statements_.emplace_front(sql, std::move(*stmt));
        if (statements_.size() > kCachedStatements) statements_.pop_back();
    }
    sqlite3_stmt* stmt = statements_.front().second.get();
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return bind_all(stmt, params) ? stmt : nullptr;
}

std::vector<std::int64_t> SqliteStore::query_ids(const std::string& sql, const std::vector<SqlParam>& params) const {
    std::vector<std::int64_t> out;
    sqlite3_stmt* stmt = cached(sql, params);
    if (stmt == nullptr) return out;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        if (sqlite3_column_type(stmt, 0) == SQLITE_INTEGER) out.push_back(sqlite3_column_int64(stmt, 0));
    sqlite3_reset(stmt);
    return out;
}

std::vector<std::int64_t> SqliteStore::children(std::uint32_t site, PageContainer container,
                                                std::optional<std::int64_t> parent) const {
    if (parent) return query_ids(StoreStatements::children, {std::int64_t{site}, word(container_word(container)), *parent});
    return query_ids(StoreStatements::top_children, {std::int64_t{site}, word(container_word(container))});
}

std::vector<std::int64_t> SqliteStore::children_named(std::uint32_t site, PageContainer container,
                                                      std::optional<std::int64_t> parent, std::string_view name) const {
    if (parent)
        return query_ids(StoreStatements::children_named,
                         {std::int64_t{site}, word(container_word(container)), *parent, word(name)});
    return query_ids(StoreStatements::top_children_named, {std::int64_t{site}, word(container_word(container)), word(name)});
}

std::vector<std::pair<std::int64_t, std::uint32_t>> SqliteStore::descendants_of_kind(
    std::uint32_t site, PageContainer container, std::optional<std::int64_t> scope, PageKind kind) const {
    std::vector<std::pair<std::int64_t, std::uint32_t>> out;
    std::int64_t lower = 0, base_depth = 0, upper = INT64_MAX;
    if (scope) {
        std::expected<SqliteStatement, std::string> at = SqliteStatement::prepare(connection_, StoreStatements::scope);
        if (!at || !bind_all(at->get(), {*scope}) || sqlite3_step(at->get()) != SQLITE_ROW ||
            sqlite3_column_type(at->get(), 0) != SQLITE_INTEGER || sqlite3_column_type(at->get(), 1) != SQLITE_INTEGER)
            return out;
        lower = sqlite3_column_int64(at->get(), 0);
        base_depth = sqlite3_column_int64(at->get(), 1);
        std::expected<SqliteStatement, std::string> end = SqliteStatement::prepare(connection_, StoreStatements::scope_end);
        if (end && bind_all(end->get(), {std::int64_t{site}, word(container_word(container)), lower, base_depth}) &&
            sqlite3_step(end->get()) == SQLITE_ROW && sqlite3_column_type(end->get(), 0) == SQLITE_INTEGER)
            upper = sqlite3_column_int64(end->get(), 0);
    }
    sqlite3_stmt* stmt = cached(StoreStatements::of_kind,
                                {std::int64_t{site}, word(container_word(container)), word(page_kind_word(kind)), lower, upper});
    if (stmt == nullptr) return out;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        if (sqlite3_column_type(stmt, 0) != SQLITE_INTEGER || sqlite3_column_type(stmt, 1) != SQLITE_INTEGER) continue;
        out.emplace_back(sqlite3_column_int64(stmt, 0),
                         static_cast<std::uint32_t>(sqlite3_column_int64(stmt, 1) - base_depth));
    }
    sqlite3_reset(stmt);
    return out;
}

std::optional<PageRecord> SqliteStore::page_record(std::int64_t id) const {
    sqlite3_stmt* stmt = cached(sqlite_store_page_select("id = ?1"), {id});
    if (stmt == nullptr || sqlite3_step(stmt) != SQLITE_ROW) return std::nullopt;
    std::optional<PageRecord> record = page_from_cells(sqlite_row(stmt));
    sqlite3_reset(stmt);
    return record;
}

std::vector<PageRecord> SqliteStore::page_records(const std::vector<std::int64_t>& ids) const {
    std::vector<PageRecord> out;
    if (ids.empty()) return out;
    std::string sql = sqlite_store_page_select("id IN (");
    for (std::size_t i = 0; i < ids.size(); ++i) sql += i == 0 ? "?" : ", ?";
    sql += ")";
    std::expected<SqliteStatement, std::string> stmt = SqliteStatement::prepare(connection_, sql);
    if (!stmt || !bind_all(stmt->get(), std::vector<SqlParam>(ids.begin(), ids.end()))) return out;
    while (sqlite3_step(stmt->get()) == SQLITE_ROW)
        if (std::optional<PageRecord> record = page_from_cells(sqlite_row(stmt->get()))) out.push_back(std::move(*record));
    return out;
}

std::optional<std::string> SqliteStore::page_html(std::int64_t id) const {
    sqlite3_stmt* stmt = cached(StoreStatements::html, {id});
    if (stmt == nullptr || sqlite3_step(stmt) != SQLITE_ROW) return std::nullopt;
    StoreCell cell = sqlite_cell(stmt, 0);
    sqlite3_reset(stmt);
    if (std::string* html = std::get_if<std::string>(&cell)) return std::move(*html);
    return std::nullopt;
}

std::vector<std::int64_t> SqliteStore::related(std::int64_t id, PageRelation relation, bool reverse) const {
    const RelationQuery query = relation_query(relation, reverse);
    if (query.sql == nullptr) return {};
    return query_ids(query.sql, {id});
}

std::optional<std::int64_t> SqliteStore::page_by_url(std::string_view address) const {
    const std::string_view cut = address.substr(0, address.find('#'));
    std::vector<std::int64_t> found = query_ids(StoreStatements::by_url, {word(cut)});
    if (!found.empty()) return found.front();
    // Every site is tried in id order: the first may not be the one the address lies below.
    for (const SiteRecord& site : sites_) {
        std::optional<std::string> path = store_fallback_path(site, cut);
        if (!path) continue;
        found = query_ids(StoreStatements::by_path, {std::int64_t{site.id}, *path});
        if (!found.empty()) return found.front();
    }
    return std::nullopt;
}

}  // namespace tolvo
