#include "relational/postgres/adapter.h"

#include <memory>

#include "relational/postgres/reads.h"
#include "relational/sql_text.h"

namespace tolvo {

std::expected<PostgresAdapter, std::string> PostgresAdapter::open(const std::string& target) {
    std::expected<PgConnection, std::string> connection = connect_postgres(target);
    if (!connection) return std::unexpected("postgres: " + connection.error());
    std::expected<PostgresCatalogue, std::string> catalogue = postgres_catalogue(*connection);
    if (!catalogue) return std::unexpected("postgres: " + catalogue.error());
    if (std::optional<std::string> wide = unaddressable_schema(catalogue->specs)) return std::unexpected(std::move(*wide));

    PgConnection db = *connection;
    auto types = std::make_shared<const std::vector<std::vector<std::string>>>(std::move(catalogue->column_types));
    FetchRows fetch = [db, types](std::size_t table, const TableSpec& spec, const SqlCondition* condition,
                                  RowStore& into) {
        return postgres_fetch_rows(db, spec, types->at(table), condition, into);
    };
    auto estimate = std::make_shared<const std::function<std::expected<Estimate, std::string>(
        std::size_t, const TableSpec&, const std::vector<EqualityFilter>&)>>(
        [db](std::size_t, const TableSpec& spec, const std::vector<EqualityFilter>& filters) {
            return postgres_estimate_rows(db, spec, filters);
        });
    return PostgresAdapter(relational_from_sql(std::move(catalogue->specs), std::move(fetch), &sql_quote_ident)
                               .with_estimator(std::move(estimate)));
}

}  // namespace tolvo
