#include "relational/model.h"

#include <charconv>
#include <stdexcept>

#include "core/value/text.h"
#include "exec/run/frame.h"
#include "relational/held_rollback.h"

namespace tolvo {

namespace {

// Marks a row-source call in progress: a source that calls back into the
// model while it runs is a fault of the source.
class SourceCall {
public:
    explicit SourceCall(bool& flag) : flag_(flag) {
        if (flag_) throw std::logic_error("internal error: a row source re-entered the relational model");
        flag_ = true;
    }
    ~SourceCall() { flag_ = false; }
    SourceCall(const SourceCall&) = delete;
    SourceCall& operator=(const SourceCall&) = delete;

private:
    bool& flag_;
};

}  // namespace

std::optional<std::string> unaddressable_schema(std::span<const TableSpec> specs) {
    if (specs.size() > kMaxTables) {
        return "the source has " + std::to_string(specs.size()) + " tables; at most " + std::to_string(kMaxTables) +
               " can be addressed";
    }
    for (const TableSpec& spec : specs) {
        if (spec.columns.size() > kMaxColumns) {
            return "table '" + spec.name + "' has " + std::to_string(spec.columns.size()) + " columns; at most " +
                   std::to_string(kMaxColumns) + " can be addressed";
        }
    }
    return std::nullopt;
}

std::optional<std::uint64_t> number_after(std::string_view text, std::string_view marker) {
    const std::size_t at = text.find(marker);
    if (at == std::string_view::npos) return std::nullopt;
    const std::string_view rest = text.substr(at + marker.size());
    std::size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    if (digits == 0) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + digits, value);
    if (error != std::errc() || end != rest.data() + digits) return std::nullopt;
    return value;
}

namespace {

RelationalTable unread_table(TableSpec spec) {
    // A reference from a column the table lacks could never be followed.
    std::erase_if(spec.references, [&](const ReferenceSpec& ref) { return ref.column >= spec.columns.size(); });
    const auto width = static_cast<std::uint32_t>(spec.columns.size());
    return RelationalTable{std::move(spec), HeldTable(width)};
}

}  // namespace

RelationalModel::RelationalModel(std::vector<TableSpec> specs, ReadTable read_table)
    : read_table_(std::move(read_table)) {
    for (TableSpec& spec : specs) {
        tables_.push_back(unread_table(std::move(spec)));
        shown_.push_back(tables_.size() - 1);
    }
}

RelationalModel RelationalModel::with_table_refresher(RefreshTables refresh, std::string version) && {
    refresh_tables_ = std::move(refresh);
    tables_version_ = std::move(version);
    return std::move(*this);
}

void RelationalModel::meet_table_changes() const {
    if (!refresh_tables_ || !snapshot_ || in_source_) return;
    std::expected<std::string, std::string> now = snapshot_->moment();
    // Where no moment can be had, the query's first read fails as it would.
    if (!now) return;
    const AfterRead after(*snapshot_);
    if (tables_moment_ == *now) return;
    if (std::optional<SourceTables> tables = refresh_tables_(tables_version_)) {
        if (tables->specs) adopt_tables(std::move(*tables->specs));
        // Taken once the tables are: where taking them failed, the next query reads them again.
        tables_version_ = std::move(tables->version);
    }
    tables_moment_ = std::move(*now);
}

void RelationalModel::adopt_tables(std::vector<TableSpec> specs) const {
    std::vector<std::size_t> shown;
    shown.reserve(specs.size());
    for (TableSpec& spec : specs) {
        RelationalTable fresh = unread_table(std::move(spec));
        std::optional<std::size_t> kept;
        for (std::size_t t : shown_)
            if (tables_[t].spec == fresh.spec) kept = t;
        if (kept) {
            shown.push_back(*kept);
            continue;
        }
        if (tables_.size() >= kMaxTables) continue;
        tables_.push_back(std::move(fresh));
        shown.push_back(tables_.size() - 1);
    }
    // Tables added above are named by nothing until the tables shown are replaced.
    estimate_cache_.clear();
    shown_.swap(shown);
}

RelationalModel RelationalModel::with_keyed_reader(ReadKeyed read_keyed) && {
    read_keyed_ = std::move(read_keyed);
    return std::move(*this);
}

RelationalModel RelationalModel::with_filtered_counter(CountWhere count_where) && {
    count_where_ = std::move(count_where);
    return std::move(*this);
}

RelationalModel RelationalModel::with_filtered_aggregator(AggregateWhere aggregate_where) && {
    aggregate_where_ = std::move(aggregate_where);
    return std::move(*this);
}

RelationalModel RelationalModel::with_filtered_reader(ReadWhere read_where) && {
    read_where_ = std::move(read_where);
    return std::move(*this);
}

RelationalModel RelationalModel::with_column_reader(ReadColumns read_columns) && {
    read_columns_ = std::move(read_columns);
    return std::move(*this);
}

RelationalModel RelationalModel::with_column_streamer(StreamColumns stream_columns) && {
    stream_columns_ = std::move(stream_columns);
    return std::move(*this);
}

RelationalModel RelationalModel::with_snapshot(std::shared_ptr<QuerySnapshot> snapshot) && {
    snapshot_ = std::move(snapshot);
    return std::move(*this);
}

RelationalModel RelationalModel::with_estimator(EstimateRows estimate_rows) && {
    estimate_rows_ = std::move(estimate_rows);
    return std::move(*this);
}

std::optional<std::size_t> RelationalModel::table_named(std::string_view name) const {
    meet_table_changes();
    for (std::size_t t : shown_)
        if (tables_[t].spec.name == name) return t;
    return std::nullopt;
}

namespace {

// Compared in place: column names are short, and a call to compare them costs more than
// comparing them.
bool same_name(std::string_view a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

}  // namespace

std::optional<std::uint32_t> RelationalModel::column_named(std::size_t table, std::string_view name) const {
    const std::vector<std::string>& columns = tables_[table].spec.columns;
    // A hit is taken only when the column still has the name asked: the text a hit was
    // noted for may since have gone, and another be at its address.
    for (const ColumnHit& hit : column_hits_)
        if (hit.name == name.data() && hit.table == table && same_name(name, columns[hit.column])) return hit.column;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (columns[c] != name) continue;
        column_hits_[next_hit_] = ColumnHit{table, name.data(), static_cast<std::uint32_t>(c)};
        next_hit_ = (next_hit_ + 1) % column_hits_.size();
        return static_cast<std::uint32_t>(c);
    }
    return std::nullopt;
}

Listing Listing::in_order(std::uint32_t count) {
    Listing out;
    out.count_ = count;
    return out;
}

Listing::Listing(std::vector<std::uint32_t> rows)
    : rows_(std::make_shared<const std::vector<std::uint32_t>>(std::move(rows))) {}

std::vector<std::uint32_t> Listing::indexes() const {
    std::vector<std::uint32_t> out(size());
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = (*this)[i];
    return out;
}

template <class Call, class Failed>
auto RelationalModel::at_one_moment(std::size_t, Call&& call, Failed&& failed) const {
    read_at_.reset();
    if (!snapshot_) {
        SourceCall guard(in_source_);
        // A source without snapshots does not change: every read is of its one moment.
        read_at_.emplace();
        return call();
    }
    // Asked first: a query nested in one that reads this source is refused there, by name.
    std::expected<std::string, std::string> moment = snapshot_->moment();
    if (!moment) return failed(std::move(moment.error()));
    const AfterRead after(*snapshot_);
    SourceCall guard(in_source_);
    read_at_ = std::move(*moment);
    return call();
}

ReadFailure RelationalModel::call_read_table(std::size_t table, RowStore& into) const {
    return at_one_moment(table, [&] { return read_table_(table, tables_[table].spec, into); },
                         [](std::string message) -> ReadFailure { return message; });
}

ReadFailure RelationalModel::call_read_keyed(std::size_t table, std::optional<std::uint32_t> column,
                                             const std::vector<Value>& keys, RowStore& into) const {
    if (!read_keyed_) throw std::logic_error("internal error: keyed() checked");
    return at_one_moment(table, [&] { return read_keyed_(table, tables_[table].spec, column, keys, into); },
                         [](std::string message) -> ReadFailure { return message; });
}

ColumnsRead RelationalModel::call_read_columns(std::size_t table, std::span<const std::uint32_t> columns,
                                               RowStore& into) const {
    return at_one_moment(table, [&] { return read_columns_(table, tables_[table].spec, columns, into); },
                         [](std::string message) { return ColumnsRead{false, std::move(message)}; });
}

ColumnsRead RelationalModel::call_stream_columns(std::size_t table, std::span<const std::uint32_t> columns,
                                                 const RowFilter* filter, std::span<Value* const> places,
                                                 const RowReceiver& row) const {
    return at_one_moment(table,
                         [&] {
                             if (!may_stream(table)) return ColumnsRead{true, {}};
                             return stream_columns_(table, tables_[table].spec, columns, filter, places, row);
                         },
                         [](std::string message) { return ColumnsRead{false, std::move(message)}; });
}

// The calls below answer only where the source can: one that cannot say its moment cannot.
bool RelationalModel::call_read_where(std::size_t table, const RowFilter& filter, RowStore& into) const {
    return at_one_moment(table, [&] { return read_where_(table, tables_[table].spec, filter, into); },
                         [](std::string) { return false; });
}

std::optional<std::uint64_t> RelationalModel::call_count_where(std::size_t table, const RowFilter& filter) const {
    if (!count_where_) return std::nullopt;
    return at_one_moment(table, [&] { return count_where_(table, tables_[table].spec, filter); },
                         [](std::string) -> std::optional<std::uint64_t> { return std::nullopt; });
}

std::optional<Value> RelationalModel::call_aggregate_where(std::size_t table, std::uint32_t column,
                                                          const RowFilter& filter, std::string_view aggregate) const {
    if (!aggregate_where_) return std::nullopt;
    return at_one_moment(table, [&] { return aggregate_where_(table, tables_[table].spec, column, filter, aggregate); },
                         [](std::string) -> std::optional<Value> { return std::nullopt; });
}

Listing RelationalModel::listing(std::size_t table) const {
    // A listing from an earlier moment is let go, or listed again, first. Rows held by key are
    // checked against the whole read below instead.
    if (view(table).listing)
        if (const std::optional<Listing>& listed = current(table).listing) return *listed;
    const HeldRollback rollback(tables_[table].held);
    const auto width = static_cast<std::uint32_t>(tables_[table].spec.columns.size());
    RowStore read(width);
    if (ReadFailure failed = call_read_table(table, read)) {
        record_run_error("loading table '" + tables_[table].spec.name + "': " + *failed);
        // A failed read is no answer of the table's, never kept as an empty one: the next call
        // reads it again (on a new connection where the source lost its own).
        return Listing();
    }
    if (holds(table)) {
        if (!adopt_whole_read(table, std::move(read))) return Listing();
    } else {
        may_store_read(table);
        absorb_rows(table, std::move(read));
    }
    const std::optional<Listing>& listed = current(table).listing;
    if (!listed) throw std::logic_error("internal error: just absorbed");
    return *listed;
}

std::string_view RelationalModel::name_in(const TableSpec& spec, const RowStore& rows, std::uint32_t row,
                                          std::string& scratch) {
    if (spec.key) {
        std::optional<std::string_view> key = rows.cell_display(row, *spec.key, scratch);
        if (!key)
            throw std::logic_error("internal error: a row of table '" + spec.name + "' lacks its key cell");
        return *key;
    }
    const std::optional<std::int64_t> rowid = rows.rowid(row);
    scratch = rowid ? std::to_string(*rowid) : std::string("0");
    return scratch;
}

std::string_view RelationalModel::name_text(std::size_t table, std::uint32_t row, std::string& scratch) const {
    return name_in(tables_[table].spec, view(table).rows, row, scratch);
}

std::string RelationalModel::row_name(std::size_t table, std::uint32_t row) const {
    std::string scratch;
    return std::string(name_text(table, row, scratch));
}

const NameIndex& RelationalModel::names(std::size_t table) const {
    const TableRows& state = view(table);
    if (!state.by_name) {
        // Made from the rows in order, so that a repeated name keeps its last row; of a listed
        // table, from its listed rows alone (a row stored again when it changed is listed in
        // its new form); else from the rows not set aside.
        NameIndex index;
        auto text_of = [&](std::uint32_t r, std::string& scratch) { return name_text(table, r, scratch); };
        std::string scratch;
        const std::size_t count = state.listing ? state.listing->size() : state.rows.size();
        for (std::size_t i = state.listing ? 0 : state.findable_from; i < count; ++i) {
            const std::uint32_t r = state.listing ? (*state.listing)[i] : static_cast<std::uint32_t>(i);
            std::string name(name_text(table, r, scratch));
            index.assign(name, r, text_of);
        }
        return tables_[table].held.keep_names(std::move(index));
    }
    return *state.by_name;
}

std::optional<std::uint32_t> RelationalModel::stored_named(std::size_t table, std::string_view name) const {
    const RowStore& rows = view(table).rows;
    if (rows.empty()) return std::nullopt;
    // Rows held as runs are named by rowids that rise strictly: no index is needed to find them.
    if (rows.run_rows() != 0) {
        std::int64_t rowid = 0;
        const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), rowid);
        if (error != std::errc() || end != name.data() + name.size() || std::to_string(rowid) != name)
            return std::nullopt;
        return rows.row_with_rowid(rowid);
    }
    return names(table).find(name, [&](std::uint32_t r, std::string& scratch) { return name_text(table, r, scratch); });
}

bool RelationalModel::append_row(std::size_t table, const RowStore& fetched, std::uint32_t row) const {
    if (stored_rows(table) >= kMaxRows) return false;
    tables_[table].held.append(fetched, row, [&](std::uint32_t r, std::string& s) { return name_text(table, r, s); });
    return true;
}

void RelationalModel::absorb_rows(std::size_t table, RowStore rows) const {
    RelationalTable& t = tables_[table];
    const TableRows& state = t.held.view();
    if (rows.width() != t.spec.columns.size()) throw std::logic_error("internal error: rows of another width");
    HeldRollback rollback(t.held);
    if (state.rows.empty()) {
        // The first read: every delivered row becomes a row of its own, in order.
        t.held.store_first(rollback, std::move(rows));
        t.held.list(Listing::in_order(state.rows.size()));
    } else {
        // Rows already read by key keep their index; a delivered row of a stored name is dropped.
        std::vector<std::uint32_t> order;
        order.reserve(rows.size());
        std::string scratch;
        for (std::uint32_t r = 0; r < rows.size(); ++r) {
            const std::string name(name_in(t.spec, rows, r, scratch));
            if (std::optional<std::uint32_t> found = stored_named(table, name)) {
                order.push_back(*found);
                continue;
            }
            if (!append_row(table, rows, r)) {
                record_run_error("loading table '" + t.spec.name + "': more than " + std::to_string(kMaxRows) +
                                 " rows cannot be addressed");
                break;
            }
            order.push_back(state.rows.size() - 1);
        }
        t.held.list(Listing(std::move(order)));
    }
}

bool RelationalModel::keyed_usable(std::size_t table) const {
    // Rows without a key are read whole: a row number names no row lastingly (SQLite gives a
    // deleted last row's number again, and VACUUM renumbers the rows).
    const TableRows& state = view(table);
    return read_keyed_ && tables_[table].spec.key && !state.keyed_off && !state.listing;
}

std::optional<Value> RelationalModel::cell_value(std::size_t table, std::uint32_t row, std::string_view column) const {
    const TableSpec& spec = tables_[table].spec;
    const RowStore& rows = view(table).rows;
    if (!column.empty()) {
        std::optional<std::uint32_t> c = column_named(table, column);
        if (!c) return std::nullopt;
        return this->rows(table, *c).cell(row, *c);
    }
    if (spec.key)
        if (std::optional<Value> key = rows.cell(row, *spec.key)) return key;
    if (std::optional<std::int64_t> rowid = rows.rowid(row)) return Value::make_int(*rowid);
    return Value::null();
}

ReadFailure eager_model_refetch(std::size_t, const TableSpec& spec, RowStore&) {
    throw std::logic_error("internal error: entered unreachable code: eager model refetched table '" + spec.name +
                           "'");
}

namespace {

// Whether repeated rows may be stored as runs: a table named by rowids, which
// rise strictly, the last of every run included, and fit the row ids.
bool rows_may_run(const TableSpec& spec, const std::vector<FetchedRow>& rows) {
    if (spec.key) return false;
    std::optional<std::int64_t> last;
    std::uint64_t count = 0;
    for (const FetchedRow& row : rows) {
        if (!row.rowid || row.repeat == 0 || (last && *row.rowid <= *last)) return false;
        if (*row.rowid > INT64_MAX - (row.repeat - 1)) return false;
        last = *row.rowid + (row.repeat - 1);
        count += row.repeat;
    }
    return count <= kMaxRows;
}

}  // namespace

RelationalModel relational_from_tables(std::vector<std::pair<TableSpec, std::vector<FetchedRow>>> tables) {
    std::vector<TableSpec> specs;
    specs.reserve(tables.size());
    for (auto& [spec, rows] : tables) specs.push_back(spec);
    RelationalModel model(std::move(specs), &eager_model_refetch);
    for (std::size_t t = 0; t < tables.size(); ++t) {
        RowStore rows(static_cast<std::uint32_t>(tables[t].first.columns.size()));
        if (rows_may_run(tables[t].first, tables[t].second)) {
            for (const FetchedRow& row : tables[t].second) rows.append(row);
        } else {
            for (const FetchedRow& row : tables[t].second)
                for (std::uint32_t k = 0; k < row.repeat; ++k) {
                    std::optional<std::int64_t> rowid = row.rowid;
                    if (rowid) *rowid = *rowid > INT64_MAX - k ? INT64_MAX : *rowid + k;
                    rows.append(FetchedRow{rowid, row.cells, 1});
                }
        }
        tables[t].second = {};
        model.absorb_rows(t, std::move(rows));
    }
    return model;
}

}  // namespace tolvo
