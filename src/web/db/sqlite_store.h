// A page store kept in an SQLite file, opened read-only: the sites read at
// opening, everything else by statement when asked.
#pragma once

#include <expected>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <variant>

#include "relational/sqlite/connection.h"
#include "web/db/tables.h"

namespace tolvo {

using SqlParam = std::variant<std::int64_t, std::string>;

class SqliteStore final : public PageStore {
public:
    // The store in the file at `path`, or SQLite's message; a missing file is refused, never created.
    static std::expected<std::unique_ptr<SqliteStore>, std::string> open(const std::string& path);
    // The store in a database image held in memory.
    static std::expected<std::unique_ptr<SqliteStore>, std::string> open_image(std::string_view bytes);

    const std::vector<SiteRecord>& sites() const override { return sites_; }
    const std::string& lowering() const override { return lowering_; }
    std::vector<std::int64_t> children(std::uint32_t site, PageContainer container,
                                       std::optional<std::int64_t> parent) const override;
    std::vector<std::int64_t> children_named(std::uint32_t site, PageContainer container,
                                             std::optional<std::int64_t> parent, std::string_view name) const override;
    std::vector<std::pair<std::int64_t, std::uint32_t>> descendants_of_kind(std::uint32_t site, PageContainer container,
                                                                            std::optional<std::int64_t> scope,
                                                                            PageKind kind) const override;
    std::optional<PageRecord> page_record(std::int64_t id) const override;
    std::vector<PageRecord> page_records(const std::vector<std::int64_t>& ids) const override;
    std::optional<std::string> page_html(std::int64_t id) const override;
    std::vector<std::int64_t> related(std::int64_t id, PageRelation relation, bool reverse) const override;
    std::optional<std::int64_t> page_by_url(std::string_view address) const override;

private:
    explicit SqliteStore(SqliteConnection connection) : connection_(std::move(connection)) {}
    static std::expected<std::unique_ptr<SqliteStore>, std::string> over(
        std::expected<SqliteConnection, std::string> connection);
    // A prepared statement of the cache (the 16 most recently used), reset and bound; null on failure.
    sqlite3_stmt* cached(const std::string& sql, const std::vector<SqlParam>& params) const;
    std::vector<std::int64_t> query_ids(const std::string& sql, const std::vector<SqlParam>& params) const;

    std::vector<SiteRecord> sites_;
    std::string lowering_;
    SqliteConnection connection_;
    mutable std::list<std::pair<std::string, SqliteStatement>> statements_;  // most recent first
};

}  // namespace tolvo
