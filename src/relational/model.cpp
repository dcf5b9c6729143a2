#include "relational/model.h"

#include <charconv>
#include <stdexcept>

#include "core/interrupt/interrupt.h"
#include "core/value/text.h"
#include "exec/run/frame.h"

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

RelationalModel::RelationalModel(std::vector<TableSpec> specs, ReadTable read_table)
    : read_table_(std::move(read_table)) {
    tables_.reserve(specs.size());
    for (TableSpec& spec : specs) {
        // A reference from a column the table lacks could never be followed.
        std::erase_if(spec.references, [&](const ReferenceSpec& ref) { return ref.column >= spec.columns.size(); });
        tables_.push_back(RelationalTable{std::move(spec), TableRows{}});
    }
}

RelationalModel RelationalModel::with_keyed_reader(ReadKeyed read_keyed) && {
    read_keyed_ = std::move(read_keyed);
    return std::move(*this);
}

RelationalModel RelationalModel::with_estimator(EstimateRows estimate_rows) && {
    estimate_rows_ = std::move(estimate_rows);
    return std::move(*this);
}

std::optional<std::size_t> RelationalModel::table_named(std::string_view name) const {
    for (std::size_t t = 0; t < tables_.size(); ++t)
        if (tables_[t].spec.name == name) return t;
    return std::nullopt;
}

std::optional<std::uint32_t> RelationalModel::column_named(std::size_t table, std::string_view name) const {
    const std::vector<std::string>& columns = tables_[table].spec.columns;
    for (std::size_t c = 0; c < columns.size(); ++c)
        if (columns[c] == name) return static_cast<std::uint32_t>(c);
    return std::nullopt;
}

RowsOrMessage RelationalModel::call_read_table(std::size_t table) const {
    SourceCall call(in_source_);
    return read_table_(table, tables_[table].spec);
}

RowsOrMessage RelationalModel::call_read_keyed(std::size_t table, std::optional<std::uint32_t> column,
                                               const std::vector<Value>& keys) const {
    if (!read_keyed_) throw std::logic_error("internal error: keyed() checked");
    SourceCall call(in_source_);
    return read_keyed_(table, tables_[table].spec, column, keys);
}

SharedListing RelationalModel::listing(std::size_t table) const {
    if (SharedListing listed = tables_[table].state.listing) return listed;
    RowsOrMessage rows = call_read_table(table);
    if (!rows) {
        record_run_error("loading table '" + tables_[table].spec.name + "': " + rows.error());
        // A read the user stopped is no answer of the table's: the next call reads it again.
        if (interrupt_requested()) return std::make_shared<const RowListing>();
        absorb_rows(table, {});
    } else {
        absorb_rows(table, std::move(*rows));
    }
    SharedListing listed = tables_[table].state.listing;
    if (!listed) throw std::logic_error("internal error: just absorbed");
    return listed;
}

std::string RelationalModel::row_name(const TableSpec& spec, const FetchedRow& row) const {
    if (spec.key) {
        if (*spec.key >= row.cells.size())
            throw std::logic_error("internal error: a row of table '" + spec.name + "' lacks its key cell");
        return value_display(row.cells[*spec.key]);
    }
    return row.rowid ? std::to_string(*row.rowid) : std::string("0");
}

namespace {

// Whether repeated rows may be stored as runs: the first read of a table
// named by rowids, which rise strictly, the last of every run included.
bool rows_may_run(const TableSpec& spec, const std::vector<FetchedRow>& rows, bool first_read) {
    if (!first_read || spec.key) return false;
    std::optional<std::int64_t> last;
    for (const FetchedRow& row : rows) {
        if (!row.rowid || row.repeat == 0 || (last && *row.rowid <= *last)) return false;
        if (*row.rowid > INT64_MAX - (row.repeat - 1)) return false;
        last = *row.rowid + (row.repeat - 1);
    }
    return true;
}

}  // namespace

std::optional<std::uint32_t> TableRows::named(std::string_view name) const {
    if (auto hit = by_name.find(std::string(name)); hit != by_name.end()) return hit->second;
    if (rows.run_rows() == 0) return std::nullopt;
    std::int64_t rowid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), rowid);
    if (error != std::errc() || end != name.data() + name.size() || std::to_string(rowid) != name) return std::nullopt;
    return rows.run_row(rowid);
}

void RelationalModel::absorb_rows(std::size_t table, std::vector<FetchedRow> rows) const {
    RelationalTable& t = tables_[table];
    TableRows& state = t.state;
    const std::size_t earlier = state.rows.size();
    const bool runs = rows_may_run(t.spec, rows, earlier == 0);
    auto order = std::make_shared<RowListing>();
    state.rows.reserve(earlier + rows.size());
    state.by_name.reserve(earlier + rows.size());
    // One delivered row as `count` stored ones; false once ids run out.
    auto absorb = [&](FetchedRow row, std::uint32_t count) {
        std::string name = row_name(t.spec, row);
        if (earlier != 0) {
            if (auto found = state.by_name.find(name); found != state.by_name.end()) {
                order->append(found->second);
                return true;
            }
        }
        if (state.rows.size() + count > kMaxRows) {
            record_run_error("loading table '" + t.spec.name + "': more than " + std::to_string(kMaxRows) +
                             " rows cannot be addressed");
            return false;
        }
        const std::uint32_t index = state.rows.push(
            std::make_shared<const RelationalRow>(RelationalRow{row.rowid, name, std::move(row.cells)}), count);
        state.by_name.insert_or_assign(std::move(name), index);
        order->append(index, count);
        return true;
    };
    bool room = true;
    for (FetchedRow& row : rows) {
        if (runs) {
            room = absorb(FetchedRow{row.rowid, std::move(row.cells)}, row.repeat);
        } else {
            for (std::uint32_t k = 0; room && k < row.repeat; ++k) {
                std::optional<std::int64_t> rowid = row.rowid;
                if (rowid) *rowid = *rowid > INT64_MAX - k ? INT64_MAX : *rowid + k;
                room = absorb(FetchedRow{rowid, k + 1 < row.repeat ? row.cells : std::move(row.cells)}, 1);
            }
        }
        if (!room) break;
    }
    state.listing = std::move(order);
    state.value_index.clear();
    state.asked_keys.clear();
}

SharedRow RelationalModel::row_at(std::size_t table, std::uint64_t row) const {
    return tables_[table].state.rows.at(row);
}

bool RelationalModel::keyed_usable(std::size_t table) const {
    const TableRows& state = tables_[table].state;
    return read_keyed_ && !state.keyed_off && !state.listing;
}

std::optional<Value> RelationalModel::cell_value(std::size_t table, const RelationalRow& row,
                                                 std::string_view column) const {
    const TableSpec& spec = tables_[table].spec;
    if (!column.empty()) {
        std::optional<std::uint32_t> c = column_named(table, column);
        if (!c || *c >= row.cells.size()) return std::nullopt;
        return row.cells[*c];
    }
    if (spec.key && *spec.key < row.cells.size()) return row.cells[*spec.key];
    if (row.rowid) return Value::make_int(*row.rowid);
    return Value::null();
}

RowsOrMessage eager_model_refetch(std::size_t, const TableSpec& spec) {
    throw std::logic_error("internal error: entered unreachable code: eager model refetched table '" + spec.name +
                           "'");
}

RelationalModel relational_from_tables(std::vector<std::pair<TableSpec, std::vector<FetchedRow>>> tables) {
    std::vector<TableSpec> specs;
    specs.reserve(tables.size());
    for (auto& [spec, rows] : tables) specs.push_back(spec);
    RelationalModel model(std::move(specs), &eager_model_refetch);
    for (std::size_t t = 0; t < tables.size(); ++t) model.absorb_rows(t, std::move(tables[t].second));
    return model;
}

}  // namespace tolvo
