// Row estimates from SQLite's statistics: the table's row count, narrowed by
// the rows-per-key figure of an index that opens with a filtered column. The
// names are bound parameters; only identifiers are written into the SQL.

#include <sqlite3.h>

#include <algorithm>
#include <charconv>

#include "relational/sql_text.h"
#include "relational/sqlite/reads.h"

namespace tolvo {

namespace {

// The n-th (from 0) whitespace-separated token of a stat text as a number.
std::optional<std::uint64_t> stat_token(std::string_view stat, std::size_t n) {
    std::size_t i = 0;
    for (std::size_t token = 0;; ++token) {
        while (i < stat.size() && (stat[i] == ' ' || stat[i] == '\t' || stat[i] == '\n' || stat[i] == '\r')) ++i;
        if (i == stat.size()) return std::nullopt;
        std::size_t end = i;
        while (end < stat.size() && stat[end] != ' ' && stat[end] != '\t' && stat[end] != '\n' && stat[end] != '\r') ++end;
        if (token == n) {
            std::string_view word = stat.substr(i, end - i);
            if (word.starts_with('+')) word.remove_prefix(1);
            std::uint64_t value = 0;
            const auto [stop, error] = std::from_chars(word.data(), word.data() + word.size(), value);
            if (word.empty() || error != std::errc() || stop != word.data() + word.size()) return std::nullopt;
            return value;
        }
        i = end;
    }
}

// The per-key figure of the first index whose leading column is `column`.
std::optional<std::uint64_t> per_key_figure(const SqliteConnection& connection, const TableSpec& spec,
                                            const std::string& column) {
    std::vector<std::string> indexes;
    {
        std::expected<SqliteStatement, std::string> list =
            SqliteStatement::prepare(connection, "PRAGMA index_list(" + sql_quote_ident(spec.name) + ")");
        if (!list) return std::nullopt;
        while (sqlite3_step(list->get()) == SQLITE_ROW) indexes.push_back(sqlite_column_text(list->get(), 1));
    }
    for (const std::string& index : indexes) {
        std::expected<SqliteStatement, std::string> info =
            SqliteStatement::prepare(connection, "PRAGMA index_info(" + sql_quote_ident(index) + ")");
        if (!info || sqlite3_step(info->get()) != SQLITE_ROW || sqlite_column_text(info->get(), 2) != column) continue;
        std::expected<SqliteStatement, std::string> stat =
            SqliteStatement::prepare(connection, "SELECT stat FROM sqlite_stat1 WHERE tbl = ?1 AND idx = ?2");
        if (!stat) return std::nullopt;
        sqlite3_bind_text64(stat->get(), 1, spec.name.data(), spec.name.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        sqlite3_bind_text64(stat->get(), 2, index.data(), index.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        if (sqlite3_step(stat->get()) != SQLITE_ROW || sqlite3_column_type(stat->get(), 0) != SQLITE_TEXT)
            return std::nullopt;
        return stat_token(sqlite_column_text(stat->get(), 0), 1);
    }
    return std::nullopt;
}

}  // namespace

std::expected<Estimate, std::string> sqlite_estimate_rows(const SqliteConnection& connection, const TableSpec& spec,
                                                          const std::vector<EqualityFilter>& filters) {
    std::expected<SqliteStatement, std::string> stmt = SqliteStatement::prepare(
        connection, "SELECT stat FROM sqlite_stat1 WHERE tbl = ?1 ORDER BY idx IS NULL DESC LIMIT 1");
    if (!stmt) return std::unexpected(stmt.error());
    sqlite3_bind_text64(stmt->get(), 1, spec.name.data(), spec.name.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    const int rc = sqlite3_step(stmt->get());
    if (rc == SQLITE_DONE) return std::unexpected(std::string("no row count in sqlite_stat1"));
    if (rc != SQLITE_ROW) return std::unexpected(sqlite_error_text(connection));
    if (sqlite3_column_type(stmt->get(), 0) != SQLITE_TEXT)
        return std::unexpected(std::string("no row count in sqlite_stat1"));
    std::optional<std::uint64_t> total = stat_token(sqlite_column_text(stmt->get(), 0), 0);
    if (!total) return std::unexpected(std::string("no row count in sqlite_stat1"));
    Estimate e;
    e.requests = 0;
    e.latency = Latency::Local;
    e.confidence = Confidence::Guess;
    if (filters.empty()) {
        e.nodes = {*total, *total};
        return e;
    }
    std::uint64_t most = *total;
    for (const EqualityFilter& filter : filters) {
        if (filter.column >= spec.columns.size()) continue;
        if (std::optional<std::uint64_t> figure = per_key_figure(connection, spec, spec.columns[filter.column]))
            most = std::min(most, *figure);
    }
    e.nodes = {0, most};
    return e;
}

}  // namespace tolvo
