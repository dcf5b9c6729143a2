#include "relational/postgres/adapter.h"

#include <memory>

#include "relational/postgres/reads.h"
#include "relational/sql_text.h"

namespace tolvo {

namespace {

// How many snapshots one read is made in, at most, while other sessions empty its table and fill it
// again.
constexpr int kMostSnapshotsPerRead = 4;

// What the reads of the adapter share: the connection, the snapshot the model opens, and each
// table's names as the server has them and the types of its columns.
struct PostgresReads {
    PgConnection db;
    std::shared_ptr<PostgresSnapshot> snapshot;
    std::vector<TableSpec> server_specs;
    std::vector<std::vector<std::string>> types;

    // A keyed read's condition names its column as shown: the server's name is sent.
    std::optional<SqlFetchCondition> server_condition(std::size_t table, const SqlFetchCondition* condition) const {
        if (condition == nullptr) return std::nullopt;
        SqlFetchCondition out = *condition;
        if (!out.column) return out;
        const std::string& server = server_specs.at(table).columns.at(*out.column);
        const std::string shown = sql_quote_ident(postgres_readable_text(server));
        if (out.text.starts_with(shown)) out.text = sql_quote_ident(server) + out.text.substr(shown.size());
        return out;
    }

    // Runs a read, and again in a new snapshot where it came back empty over a table another session
    // emptied (TRUNCATE) or made again since the query's snapshot was taken: that snapshot sees none of
    // the table's rows, whatever the table holds. Only the query's first read may take another
    // snapshot; a later one fails as `rewritten` makes the failure, and so does a read that meets
    // such a table in every snapshot it is given.
    template <class Read, class Empty, class Rewritten>
    auto trusted(std::size_t table, Read read, Empty empty, Rewritten rewritten) const {
        const bool first = snapshot->begin_read();
        for (int snapshots = 1;; ++snapshots) {
            auto answer = read();
            if (!empty(answer)) return answer;
            const std::expected<bool, std::string> same = postgres_table_unchanged(db, server_specs.at(table));
            if (!same) return rewritten(same.error());
            if (*same) return answer;
            if (!first || snapshots == kMostSnapshotsPerRead || !snapshot->renew(server_specs.at(table).name))
                return rewritten("table '" + postgres_readable_text(server_specs.at(table).name) +
                                 "' was emptied or made again by another session while this query read it; "
                                 "ask again");
        }
    }
};

}  // namespace

std::expected<PostgresAdapter, std::string> PostgresAdapter::open(const std::string& target) {
    std::expected<PgConnection, std::string> connection = connect_postgres(target, kPostgresSessionSetup);
    if (!connection) return std::unexpected("postgres: " + connection.error());
    std::expected<PostgresCatalogue, std::string> catalogue = postgres_catalogue(*connection);
    if (!catalogue) return std::unexpected("postgres: " + catalogue.error());
    if (std::optional<std::string> wide = unaddressable_schema(catalogue->specs)) return std::unexpected(std::move(*wide));

    auto reads = std::make_shared<const PostgresReads>(PostgresReads{*connection, postgres_snapshot(*connection),
                                                                     std::move(catalogue->server_specs),
                                                                     std::move(catalogue->column_types)});
    FetchRows fetch = [reads](std::size_t table, const TableSpec&, const SqlFetchCondition* condition, RowStore& into) {
        const std::optional<SqlFetchCondition> sent = reads->server_condition(table, condition);
        const std::uint32_t before = into.size();
        return reads->trusted(
            table,
            [&] {
                return postgres_fetch_rows(reads->db, reads->server_specs.at(table), reads->types.at(table),
                                           sent ? &*sent : nullptr, into);
            },
            [&](const ReadFailure& failed) { return !failed && into.size() == before; },
            [](std::string message) -> ReadFailure { return message; });
    };
    ReadWhere read_where = [reads](std::size_t table, const TableSpec&, const RowFilter& filter, RowStore& into) {
        const TableSpec& spec = reads->server_specs.at(table);
        const std::vector<std::string>& column_types = reads->types.at(table);
        std::optional<SqlFetchCondition> condition;
        if (filter.literal) {
            const std::optional<PostgresFilter> test = postgres_filter(spec, column_types, filter);
            if (!test) return false;
            condition = postgres_superset_condition(*test);
        }
        // Rows handed over whole are named by their key; they carry no number of their own.
        if (!filter.column_only && !spec.key) return false;
        const std::uint32_t before = into.size();
        return reads->trusted(
            table,
            [&] {
                if (!filter.column_only) {
                    into.drop_rowids();
                    return !postgres_fetch_rows(reads->db, spec, column_types, condition ? &*condition : nullptr, into,
                                                filter.columns);
                }
                const TableSpec one{std::nullopt, spec.name, {spec.columns.at(filter.column)}, {}};
                std::optional<SqlFetchCondition> own = condition;
                if (own && own->column) own->column = 0;
                return !postgres_fetch_rows(reads->db, one, {column_types.at(filter.column)}, own ? &*own : nullptr,
                                            into);
            },
            [&](bool read) { return read && into.size() == before; },
            // Declined: the rows are read otherwise, where the same is met again.
            [](const std::string&) { return false; });
    };
    // Only rows named by their key are read again as the same rows: a table without one is read whole.
    ReadColumns read_columns = [reads](std::size_t table, const TableSpec&, std::span<const std::uint32_t> columns,
                                       RowStore& into) {
        const TableSpec& spec = reads->server_specs.at(table);
        if (!spec.key) return ColumnsRead{true, std::nullopt};
        const std::uint32_t before = into.size();
        return reads->trusted(
            table,
            [&] {
                return ColumnsRead{false,
                                   postgres_fetch_rows(reads->db, spec, reads->types.at(table), nullptr, into, columns)};
            },
            [&](const ColumnsRead& read) { return !read.failure && into.size() == before; },
            [](std::string message) { return ColumnsRead{false, std::move(message)}; });
    };
    // Rows handed over and kept nowhere, read in the order a whole read lists them.
    StreamColumns stream_columns = [reads](std::size_t table, const TableSpec&, std::span<const std::uint32_t> columns,
                                           const RowFilter* filter, std::span<Value* const> places,
                                           const RowReceiver& row) {
        std::uint64_t handed = 0;
        const RowReceiver counted{row.expect, [&] {
                                      ++handed;
                                      row.row();
                                  }};
        return reads->trusted(
            table,
            [&] {
                std::optional<ReadFailure> done = postgres_stream_rows(reads->db, reads->server_specs.at(table),
                                                                       reads->types.at(table), columns, filter, places,
                                                                       counted);
                if (!done) return ColumnsRead{true, std::nullopt};
                return ColumnsRead{false, std::move(*done)};
            },
            [&](const ColumnsRead& read) { return !read.declined && !read.failure && handed == 0; },
            [](std::string message) { return ColumnsRead{false, std::move(message)}; });
    };
    CountWhere count_where = [reads](std::size_t table, const TableSpec&,
                                     const RowFilter& filter) -> std::optional<std::uint64_t> {
        const TableSpec& spec = reads->server_specs.at(table);
        const std::optional<PostgresFilter> test = postgres_filter(spec, reads->types.at(table), filter);
        if (!test) return std::nullopt;
        return reads->trusted(
            table, [&] { return postgres_count_rows(reads->db, spec, *test); },
            [](const std::optional<std::uint64_t>& count) { return count == 0; },
            // Left to the rows, where the same is met again.
            [](const std::string&) -> std::optional<std::uint64_t> { return std::nullopt; });
    };
    // An aggregate of no cell is left to the rows, and so is never an answer of an emptied table's.
    AggregateWhere aggregate_where = [reads](std::size_t table, const TableSpec&, std::uint32_t column,
                                             const RowFilter& filter,
                                             std::string_view aggregate) -> std::optional<Value> {
        const TableSpec& spec = reads->server_specs.at(table);
        static_cast<void>(reads->snapshot->begin_read());
        std::optional<PostgresFilter> test;
        if (filter.literal && !(test = postgres_filter(spec, reads->types.at(table), filter))) return std::nullopt;
        return postgres_aggregate(reads->db, spec, reads->types.at(table), column, test ? &*test : nullptr, aggregate);
    };
    auto estimate = std::make_shared<const std::function<std::expected<Estimate, std::string>(
        std::size_t, const TableSpec&, const std::vector<EqualityFilter>&)>>(
        [reads](std::size_t table, const TableSpec&, const std::vector<EqualityFilter>& filters) {
            return postgres_estimate_rows(reads->db, reads->server_specs.at(table), filters);
        });
    return PostgresAdapter(relational_from_sql(std::move(catalogue->specs), std::move(fetch), &sql_quote_ident)
                               .with_filtered_reader(std::move(read_where))
                               .with_column_reader(std::move(read_columns))
                               .with_column_streamer(std::move(stream_columns))
                               .with_filtered_counter(std::move(count_where))
                               .with_filtered_aggregator(std::move(aggregate_where))
                               .with_snapshot(reads->snapshot)
                               .with_estimator(std::move(estimate)));
}

}  // namespace tolvo
