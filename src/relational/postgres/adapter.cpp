#include "relational/postgres/adapter.h"

#include <memory>

#include "relational/postgres/reads.h"
#include "relational/sql_text.h"

namespace tolvo {

std::expected<PostgresAdapter, std::string> PostgresAdapter::open(const std::string& target) {
    std::expected<PgConnection, std::string> connection = connect_postgres(target, kPostgresSessionSetup);
    if (!connection) return std::unexpected("postgres: " + connection.error());
    std::expected<PostgresCatalogue, std::string> catalogue = postgres_catalogue(*connection);
    if (!catalogue) return std::unexpected("postgres: " + catalogue.error());
    if (std::optional<std::string> wide = unaddressable_schema(catalogue->specs)) return std::unexpected(std::move(*wide));

    PgConnection db = *connection;
    auto types = std::make_shared<const std::vector<std::vector<std::string>>>(std::move(catalogue->column_types));
    FetchRows fetch = [db, types](std::size_t table, const TableSpec& spec, const SqlFetchCondition* condition,
                                  RowStore& into) {
        return postgres_fetch_rows(db, spec, types->at(table), condition, into);
    };
    ReadWhere read_where = [db, types](std::size_t table, const TableSpec& spec, const RowFilter& filter,
                                       RowStore& into) {
        const std::vector<std::string>& column_types = types->at(table);
        std::optional<SqlFetchCondition> condition;
        if (filter.literal) {
            const std::optional<PostgresFilter> test = postgres_filter(spec, column_types, filter);
            if (!test) return false;
            condition = postgres_superset_condition(*test);
        }
        // Rows handed over whole are named by their key; they carry no number of their own.
        if (!filter.column_only) {
            if (!spec.key) return false;
            into.drop_rowids();
            return !postgres_fetch_rows(db, spec, column_types, condition ? &*condition : nullptr, into, filter.columns);
        }
        const TableSpec one{std::nullopt, spec.name, {spec.columns.at(filter.column)}, {}};
        if (condition && condition->column) condition->column = 0;
        return !postgres_fetch_rows(db, one, {column_types.at(filter.column)}, condition ? &*condition : nullptr, into);
    };
    // Only rows named by their key are read again as the same rows: a table without one is read whole.
    ReadColumns read_columns = [db, types](std::size_t table, const TableSpec& spec,
                                           std::span<const std::uint32_t> columns, RowStore& into) {
        if (!spec.key) return ColumnsRead{true, std::nullopt};
        return ColumnsRead{false, postgres_fetch_rows(db, spec, types->at(table), nullptr, into, columns)};
    };
    // Rows handed over and kept nowhere, read in the order a whole read lists them.
    StreamColumns stream_columns = [db, types](std::size_t table, const TableSpec& spec,
                                               std::span<const std::uint32_t> columns, const RowFilter* filter,
                                               std::span<Value* const> places, const RowReceiver& row) {
        std::optional<ReadFailure> done =
            postgres_stream_rows(db, spec, types->at(table), columns, filter, places, row);
        if (!done) return ColumnsRead{true, std::nullopt};
        return ColumnsRead{false, std::move(*done)};
    };
    CountWhere count_where = [db, types](std::size_t table, const TableSpec& spec,
                                         const RowFilter& filter) -> std::optional<std::uint64_t> {
        const std::optional<PostgresFilter> test = postgres_filter(spec, types->at(table), filter);
        if (!test) return std::nullopt;
        return postgres_count_rows(db, spec, *test);
    };
    AggregateWhere aggregate_where = [db, types](std::size_t table, const TableSpec& spec, std::uint32_t column,
                                                 const RowFilter& filter,
                                                 std::string_view aggregate) -> std::optional<Value> {
        std::optional<PostgresFilter> test;
        if (filter.literal && !(test = postgres_filter(spec, types->at(table), filter))) return std::nullopt;
        return postgres_aggregate(db, spec, types->at(table), column, test ? &*test : nullptr, aggregate);
    };
    auto estimate = std::make_shared<const std::function<std::expected<Estimate, std::string>(
        std::size_t, const TableSpec&, const std::vector<EqualityFilter>&)>>(
        [db](std::size_t, const TableSpec& spec, const std::vector<EqualityFilter>& filters) {
            return postgres_estimate_rows(db, spec, filters);
        });
    return PostgresAdapter(relational_from_sql(std::move(catalogue->specs), std::move(fetch), &sql_quote_ident)
                               .with_filtered_reader(std::move(read_where))
                               .with_column_reader(std::move(read_columns))
                               .with_column_streamer(std::move(stream_columns))
                               .with_filtered_counter(std::move(count_where))
                               .with_filtered_aggregator(std::move(aggregate_where))
                               .with_snapshot(postgres_snapshot(db))
                               .with_estimator(std::move(estimate)));
}

}  // namespace tolvo
