#include "web/db/postgres_store.h"

#include <charconv>

#include "core/encoding/encoding.h"
#include "exec/run/frame.h"

namespace tolvo {

namespace {

constexpr unsigned kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kFloat4 = 700, kFloat8 = 701, kBpchar = 1042,
                   kVarchar = 1043;

// The statements are shared with the SQLite store, whose placeholders are ?N.
std::string dollar_form(std::string_view sql) {
    std::string out(sql);
    for (char& c : out)
        if (c == '?') c = '$';
    return out;
}

StoreCell cell_of(const PgResult& result, int row, int column) {
    if (result.is_null(row, column)) return std::monostate{};
    const std::string_view postgres_store_text = result.text(row, column);
    switch (result.column_type(column)) {
    case kInt2:
    case kInt4:
    case kInt8: {
        std::int64_t n = 0;
        const auto [end, error] = std::from_chars(postgres_store_text.data(), postgres_store_text.data() + postgres_store_text.size(), n);
        if (error != std::errc() || end != postgres_store_text.data() + postgres_store_text.size()) return UnreadableCell{};
        return n;
    }
    case kFloat4:
    case kFloat8: {
        double x = 0;
        const auto [end, error] = std::from_chars(postgres_store_text.data(), postgres_store_text.data() + postgres_store_text.size(), x);
        if (error != std::errc() || end != postgres_store_text.data() + postgres_store_text.size()) return UnreadableCell{};
        return x;
    }
    case kText:
    case kVarchar:
    case kBpchar:
        if (!is_utf8(postgres_store_text)) return UnreadableCell{};
        return std::string(postgres_store_text);
    default: return UnreadableCell{};
    }
}

std::vector<StoreCell> row_cells(const PgResult& result, int row) {
    std::vector<StoreCell> cells;
    cells.reserve(static_cast<std::size_t>(result.columns()));
    for (int c = 0; c < result.columns(); ++c) cells.push_back(cell_of(result, row, c));
    return cells;
}

// A statement of a read: a failure is recorded for the run, so that it is told rather than read
// as no pages, and the next read asks again (on a new connection where this one was lost).
std::expected<PgResult, std::string> recorded_run(const PgConnection& connection, const std::string& sql,
                                                  const std::vector<std::optional<std::string>>& params = {}) {
    std::expected<PgResult, std::string> result = postgres_run(connection, sql, params);
    if (!result) record_run_error("web store: " + result.error());
    return result;
}

std::optional<std::string> number(std::int64_t n) { return std::to_string(n); }
std::optional<std::string> postgres_store_text(std::string_view t) { return std::string(t); }

std::string page_select(std::string_view where) {
    return "SELECT " + std::string(kPageColumns) + " FROM pages WHERE " + std::string(where);
}

// A URI query value: everything but unreserved characters and "/" percent-encoded.
std::string query_value(std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : value) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

}  // namespace

std::expected<std::unique_ptr<PostgresStore>, std::string> PostgresStore::open(
    const std::string& address, const std::vector<std::pair<std::string, std::string>>& settings) {
    // The address's own settings, then the target's TLS ones. No password
    // file is read: nothing can lie under /dev/null, so the client finds none
    // and says nothing (a password file that is no plain file, as /dev/null
    // itself, makes it warn on standard error).
    std::string target = address + (address.find('?') == std::string::npos ? "?" : "&") + "passfile=/dev/null/none";
    for (const auto& [key, value] : settings) target += "&" + key + "=" + query_value(value);
    std::expected<PgConnection, std::string> connection = connect_postgres(target);
    if (!connection) return std::unexpected("connecting: " + connection.error());
    std::unique_ptr<PostgresStore> store(new PostgresStore(std::move(*connection)));
    std::expected<PgResult, std::string> rows = postgres_run(store->connection_, std::string(kSitesStatement));
    if (!rows) return std::unexpected(std::move(rows.error()));
    for (int r = 0; r < rows->rows(); ++r) {
        std::optional<std::pair<SiteRecord, std::string>> site = site_from_cells(row_cells(*rows, r));
        if (!site) return std::unexpected(std::string("a row of the table sites cannot be read"));
        store->lowering_ = std::move(site->second);
        store->sites_.push_back(std::move(site->first));
    }
    return store;
}

std::vector<std::int64_t> PostgresStore::query_ids(const char* sql,
                                                   const std::vector<std::optional<std::string>>& params) const {
    std::vector<std::int64_t> out;
    std::expected<PgResult, std::string> rows = recorded_run(connection_, dollar_form(sql), params);
    if (!rows || rows->columns() < 1) return out;
    for (int r = 0; r < rows->rows(); ++r) {
        const StoreCell cell = cell_of(*rows, r, 0);
        if (const auto* id = std::get_if<std::int64_t>(&cell)) out.push_back(*id);
    }
    return out;
}

std::vector<std::int64_t> PostgresStore::children(std::uint32_t site, PageContainer container,
                                                  std::optional<std::int64_t> parent) const {
    if (parent) return query_ids(StoreStatements::children, {number(site), postgres_store_text(container_word(container)), number(*parent)});
    return query_ids(StoreStatements::top_children, {number(site), postgres_store_text(container_word(container))});
}

std::vector<std::int64_t> PostgresStore::children_named(std::uint32_t site, PageContainer container,
                                                        std::optional<std::int64_t> parent, std::string_view name) const {
    if (parent)
        return query_ids(StoreStatements::children_named,
                         {number(site), postgres_store_text(container_word(container)), number(*parent), postgres_store_text(name)});
    return query_ids(StoreStatements::top_children_named, {number(site), postgres_store_text(container_word(container)), postgres_store_text(name)});
}

std::vector<std::pair<std::int64_t, std::uint32_t>> PostgresStore::descendants_of_kind(
    std::uint32_t site, PageContainer container, std::optional<std::int64_t> scope, PageKind kind) const {
    std::vector<std::pair<std::int64_t, std::uint32_t>> out;
    std::int64_t lower = 0, base_depth = 0, upper = INT64_MAX;
    if (scope) {
        std::expected<PgResult, std::string> at = recorded_run(connection_, dollar_form(StoreStatements::scope), {number(*scope)});
        if (!at || at->rows() != 1 || at->columns() != 2) return out;
        const StoreCell rank = cell_of(*at, 0, 0), depth = cell_of(*at, 0, 1);
        if (!std::holds_alternative<std::int64_t>(rank) || !std::holds_alternative<std::int64_t>(depth)) return out;
        lower = std::get<std::int64_t>(rank);
        base_depth = std::get<std::int64_t>(depth);
        std::expected<PgResult, std::string> end = recorded_run(
            connection_, dollar_form(StoreStatements::scope_end),
            {number(site), postgres_store_text(container_word(container)), number(lower), number(base_depth)});
        if (end && end->rows() == 1 && end->columns() == 1) {
            const StoreCell cell = cell_of(*end, 0, 0);
            if (const auto* bound = std::get_if<std::int64_t>(&cell)) upper = *bound;
        }
    }
    std::expected<PgResult, std::string> rows = recorded_run(
        connection_, dollar_form(StoreStatements::of_kind),
        {number(site), postgres_store_text(container_word(container)), postgres_store_text(page_kind_word(kind)), number(lower), number(upper)});
    if (!rows || rows->columns() != 2) return out;
    for (int r = 0; r < rows->rows(); ++r) {
        const StoreCell id = cell_of(*rows, r, 0), depth = cell_of(*rows, r, 1);
        if (!std::holds_alternative<std::int64_t>(id) || !std::holds_alternative<std::int64_t>(depth)) continue;
        out.emplace_back(std::get<std::int64_t>(id), static_cast<std::uint32_t>(std::get<std::int64_t>(depth) - base_depth));
    }
    return out;
}

std::optional<PageRecord> PostgresStore::page_record(std::int64_t id) const {
    std::expected<PgResult, std::string> rows = recorded_run(connection_, page_select("id = $1"), {number(id)});
    if (!rows || rows->rows() != 1) return std::nullopt;
    return page_from_cells(row_cells(*rows, 0));
}

std::vector<PageRecord> PostgresStore::page_records(const std::vector<std::int64_t>& ids) const {
    std::vector<PageRecord> out;
    if (ids.empty()) return out;
    std::string list = "{";
    for (std::size_t i = 0; i < ids.size(); ++i) list += (i == 0 ? "" : ",") + std::to_string(ids[i]);
    list += "}";
    std::expected<PgResult, std::string> rows = recorded_run(connection_, page_select("id = ANY($1::int8[])"), {list});
    if (!rows) return out;
    for (int r = 0; r < rows->rows(); ++r)
        if (std::optional<PageRecord> record = page_from_cells(row_cells(*rows, r))) out.push_back(std::move(*record));
    return out;
}

// With several rows for a page, the first is its HTML, as the SQLite store reads it.
std::optional<std::string> PostgresStore::page_html(std::int64_t id) const {
    std::expected<PgResult, std::string> rows =
        recorded_run(connection_, dollar_form(StoreStatements::html), {number(id)});
    if (!rows || rows->rows() < 1 || rows->columns() != 1) return std::nullopt;
    StoreCell cell = cell_of(*rows, 0, 0);
    if (std::string* html = std::get_if<std::string>(&cell)) return std::move(*html);
    return std::nullopt;
}

std::vector<std::int64_t> PostgresStore::related(std::int64_t id, PageRelation relation, bool reverse) const {
    const RelationQuery query = relation_query(relation, reverse);
    if (query.sql == nullptr) return {};
    return query_ids(query.sql, {number(id)});
}

std::optional<std::int64_t> PostgresStore::page_by_url(std::string_view address) const {
    const std::string_view cut = address.substr(0, address.find('#'));
    std::vector<std::int64_t> found = query_ids(StoreStatements::by_url, {postgres_store_text(cut)});
    if (!found.empty()) return found.front();
    for (const SiteRecord& site : sites_) {
        std::optional<std::string> path = store_fallback_path(site, cut);
        if (!path) continue;
        found = query_ids(StoreStatements::by_path, {number(site.id), *path});
        if (!found.empty()) return found.front();
    }
    return std::nullopt;
}

}  // namespace tolvo
