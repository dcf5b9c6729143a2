// A page store kept in a PostgreSQL database: the sites read at opening,
// everything else by statement, values bound as typed parameters.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "net/postgres/connection.h"
#include "web/db/tables.h"

namespace tolvo {

class PostgresStore final : public PageStore {
public:
    // The store at the address, with the TLS settings the target named after
    // it; "connecting: " and libpq's message, or the message of the sites read.
    static std::expected<std::unique_ptr<PostgresStore>, std::string> open(
        const std::string& address, const std::vector<std::pair<std::string, std::string>>& settings);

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
    explicit PostgresStore(PgConnection connection) : connection_(std::move(connection)) {}
    std::vector<std::int64_t> query_ids(const char* sql, const std::vector<std::optional<std::string>>& params) const;

    std::vector<SiteRecord> sites_;
    std::string lowering_;
    PgConnection connection_;
};

}  // namespace tolvo
