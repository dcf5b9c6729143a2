#include "relational/postgres/adapter.h"

#include <deque>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "relational/postgres/reads.h"
#include "relational/sql_text.h"

namespace tolvo {

namespace {

// How many snapshots one read is made in, at most, while other sessions empty its table and fill it
// again.
constexpr int kMostSnapshotsPerRead = 4;

// One form of a table as the server names it, with the types of its columns.
struct ServerTable {
    TableSpec spec;
    std::vector<std::string> types;

    bool operator==(const ServerTable&) const = default;
};

// What the reads of the adapter share: the connection, the snapshot the model opens, and each
// form of each table the model was given, numbered by the tables' `form`.
struct PostgresReads {
    PgConnection db;
    std::shared_ptr<PostgresSnapshot> snapshot;
    // A deque, so that forms added as tables change move none the reads use.
    std::deque<ServerTable> forms;

    const ServerTable& server(const TableSpec& shown) const { return forms.at(shown.form - 1); }

    // The catalogue's tables as shown, each numbered by its form: the form it had where it is
    // unchanged, else a new one.
    std::vector<TableSpec> numbered(PostgresCatalogue catalogue) {
        std::unordered_map<std::string_view, std::uint64_t> last;
        for (std::size_t f = 0; f < forms.size(); ++f) last[forms[f].spec.name] = f + 1;
        for (std::size_t t = 0; t < catalogue.specs.size(); ++t) {
            ServerTable table{std::move(catalogue.server_specs[t]), std::move(catalogue.column_types[t])};
            const auto found = last.find(table.spec.name);
            if (found != last.end() && forms[found->second - 1] == table) {
                catalogue.specs[t].form = found->second;
                continue;
            }
            forms.push_back(std::move(table));
            catalogue.specs[t].form = forms.size();
        }
        return std::move(catalogue.specs);
    }

    // A keyed read's condition names its column as shown: the server's name is sent.
    std::optional<SqlFetchCondition> server_condition(const ServerTable& table, const SqlFetchCondition* condition) const {
        if (condition == nullptr) return std::nullopt;
        SqlFetchCondition out = *condition;
        if (!out.column) return out;
        const std::string& server = table.spec.columns.at(*out.column);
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
    auto trusted(const ServerTable& table, Read read, Empty empty, Rewritten rewritten) const {
        const bool first = snapshot->begin_read();
        for (int snapshots = 1;; ++snapshots) {
            auto answer = read();
            if (!empty(answer)) return answer;
            const std::expected<bool, std::string> same = postgres_table_unchanged(db, table.spec);
            if (!same) return rewritten(same.error());
            if (*same) return answer;
            if (!first || snapshots == kMostSnapshotsPerRead || !snapshot->renew(table.spec.name))
                return rewritten("table '" + postgres_readable_text(table.spec.name) +
                                 "' was emptied or made again by another session while this query read it; "
                                 "ask again");
        }
    }
};

}  // namespace

std::expected<PostgresAdapter, std::string> PostgresAdapter::open(const std::string& target) {
    std::expected<PgConnection, std::string> connection = connect_postgres(target, kPostgresSessionSetup);
    if (!connection) return std::unexpected("postgres: " + connection.error());
    // Asked before the tables are read: a change made while they are read is met by the next query.
    std::expected<std::string, std::string> version = postgres_catalogue_version(*connection);
    if (!version) return std::unexpected("postgres: " + version.error());
    std::expected<PostgresCatalogue, std::string> catalogue = postgres_catalogue(*connection);
    if (!catalogue) return std::unexpected("postgres: " + catalogue.error());
    if (std::optional<std::string> wide = unaddressable_schema(catalogue->specs)) return std::unexpected(std::move(*wide));

    auto reads = std::make_shared<PostgresReads>(PostgresReads{*connection, postgres_snapshot(*connection), {}});
    std::vector<TableSpec> specs = reads->numbered(std::move(*catalogue));

    // Another session may drop, rename or add columns and tables: a query finds them as its
    // snapshot holds them, the catalogue read again where its version moved.
    RefreshTables refresh = [reads](const std::string& known) -> std::optional<SourceTables> {
        std::expected<std::string, std::string> now = postgres_catalogue_version(reads->db);
        if (!now) return std::nullopt;
        if (*now == known) return SourceTables{std::move(*now), std::nullopt};
        std::expected<PostgresCatalogue, std::string> read = postgres_catalogue(reads->db);
        // A catalogue that cannot be read leaves the tables as they were: their reads fail as they would.
        if (!read || unaddressable_schema(read->specs)) return std::nullopt;
        return SourceTables{std::move(*now), reads->numbered(std::move(*read))};
    };
    FetchRows fetch = [reads](std::size_t, const TableSpec& shown, const SqlFetchCondition* condition, RowStore& into) {
        const ServerTable& table = reads->server(shown);
        const std::optional<SqlFetchCondition> sent = reads->server_condition(table, condition);
        const std::uint32_t before = into.size();
        return reads->trusted(
            table,
            [&] { return postgres_fetch_rows(reads->db, table.spec, table.types, sent ? &*sent : nullptr, into); },
            [&](const ReadFailure& failed) { return !failed && into.size() == before; },
            [](std::string message) -> ReadFailure { return message; });
    };
    ReadWhere read_where = [reads](std::size_t, const TableSpec& shown, const RowFilter& filter, RowStore& into) {
        const ServerTable& table = reads->server(shown);
        const TableSpec& spec = table.spec;
        std::optional<SqlFetchCondition> condition;
        if (filter.literal) {
            const std::optional<PostgresFilter> test = postgres_filter(spec, table.types, filter);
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
                    return !postgres_fetch_rows(reads->db, spec, table.types, condition ? &*condition : nullptr, into,
                                                filter.columns);
                }
                const TableSpec one{std::nullopt, spec.name, {spec.columns.at(filter.column)}, {}};
                std::optional<SqlFetchCondition> own = condition;
                if (own && own->column) own->column = 0;
                return !postgres_fetch_rows(reads->db, one, {table.types.at(filter.column)}, own ? &*own : nullptr,
                                            into);
            },
            [&](bool read) { return read && into.size() == before; },
            // Declined: the rows are read otherwise, where the same is met again.
            [](const std::string&) { return false; });
    };
    // Only rows named by their key are read again as the same rows: a table without one is read whole.
    ReadColumns read_columns = [reads](std::size_t, const TableSpec& shown, std::span<const std::uint32_t> columns,
                                       RowStore& into) {
        const ServerTable& table = reads->server(shown);
        if (!table.spec.key) return ColumnsRead{true, std::nullopt};
        const std::uint32_t before = into.size();
        return reads->trusted(
            table,
            [&] { return ColumnsRead{false, postgres_fetch_rows(reads->db, table.spec, table.types, nullptr, into, columns)}; },
            [&](const ColumnsRead& read) { return !read.failure && into.size() == before; },
            [](std::string message) { return ColumnsRead{false, std::move(message)}; });
    };
    // Rows handed over and kept nowhere, read in the order a whole read lists them.
    StreamColumns stream_columns = [reads](std::size_t, const TableSpec& shown, std::span<const std::uint32_t> columns,
                                           const RowFilter* filter, std::span<Value* const> places,
                                           const RowReceiver& row) {
        const ServerTable& table = reads->server(shown);
        std::uint64_t handed = 0;
        const RowReceiver counted{row.expect, [&] {
                                      ++handed;
                                      row.row();
                                  }};
        return reads->trusted(
            table,
            [&] {
                std::optional<ReadFailure> done =
                    postgres_stream_rows(reads->db, table.spec, table.types, columns, filter, places, counted);
                if (!done) return ColumnsRead{true, std::nullopt};
                return ColumnsRead{false, std::move(*done)};
            },
            [&](const ColumnsRead& read) { return !read.declined && !read.failure && handed == 0; },
            [](std::string message) { return ColumnsRead{false, std::move(message)}; });
    };
    CountWhere count_where = [reads](std::size_t, const TableSpec& shown,
                                     const RowFilter& filter) -> std::optional<std::uint64_t> {
        const ServerTable& table = reads->server(shown);
        // Without a literal, every row is counted.
        std::optional<PostgresFilter> test;
        if (filter.literal && !(test = postgres_filter(table.spec, table.types, filter))) return std::nullopt;
        return reads->trusted(
            table, [&] { return postgres_count_rows(reads->db, table.spec, test ? &*test : nullptr); },
            [](const std::optional<std::uint64_t>& count) { return count == 0; },
            // Left to the rows, where the same is met again.
            [](const std::string&) -> std::optional<std::uint64_t> { return std::nullopt; });
    };
    // An aggregate of no cell is left to the rows, and so is never an answer of an emptied table's;
    // one left so is asked again in a new snapshot where the table was emptied or made again since
    // the query's was taken, so that the rows are read in the snapshot that sees them.
    AggregateWhere aggregate_where = [reads](std::size_t, const TableSpec& shown, std::uint32_t column,
                                             const RowFilter& filter,
                                             std::string_view aggregate) -> std::optional<Value> {
        const ServerTable& table = reads->server(shown);
        std::optional<PostgresFilter> test;
        if (filter.literal && !(test = postgres_filter(table.spec, table.types, filter))) return std::nullopt;
        return reads->trusted(
            table,
            [&] {
                return postgres_aggregate(reads->db, table.spec, table.types, column, test ? &*test : nullptr,
                                          aggregate);
            },
            // A statement the server refused ended the transaction: nothing more is asked in it.
            [&](const std::optional<Value>& answer) {
                return !answer && postgres_transaction(reads->db) == PgTransaction::Open;
            },
            [](const std::string&) -> std::optional<Value> { return std::nullopt; });
    };
    auto estimate = std::make_shared<const std::function<std::expected<Estimate, std::string>(
        std::size_t, const TableSpec&, const std::vector<EqualityFilter>&)>>(
        [reads](std::size_t, const TableSpec& shown, const std::vector<EqualityFilter>& filters) {
            return postgres_estimate_rows(reads->db, reads->server(shown).spec, filters);
        });
    return PostgresAdapter(relational_from_sql(std::move(specs), std::move(fetch), &sql_quote_ident)
                               .with_filtered_reader(std::move(read_where))
                               .with_column_reader(std::move(read_columns))
                               .with_column_streamer(std::move(stream_columns))
                               .with_filtered_counter(std::move(count_where))
                               .with_filtered_aggregator(std::move(aggregate_where))
                               .with_snapshot(reads->snapshot)
                               .with_table_refresher(std::move(refresh), std::move(*version))
                               .with_estimator(std::move(estimate)));
}

}  // namespace tolvo
