#include "exec/operand/value_index.h"

#include "core/value/text.h"
#include "exec/operand/compare.h"

namespace tolvo {

namespace {

// The 0-based slot of a position among n, none outside.
std::optional<std::size_t> slot_of(std::int64_t position, std::size_t n) {
    if (position > 0) {
        if (static_cast<std::uint64_t>(position) > n) return std::nullopt;
        return static_cast<std::size_t>(position - 1);
    }
    if (position < 0) {
        // -position without overflow: the magnitude of the minimum is beyond any size anyway.
        const std::uint64_t back = position == INT64_MIN ? UINT64_MAX : static_cast<std::uint64_t>(-position);
        if (back > n) return std::nullopt;
        return static_cast<std::size_t>(n - back);
    }
    return std::nullopt;
}

// The half-open slot range of a span among n, empty when inverted.
std::pair<std::size_t, std::size_t> slots_of(const IndexRange& span, std::size_t n) {
    // Ends as 1-based positions in a wide type, negative ones counted from the end.
    auto resolve = [n](std::int64_t p) -> __int128 {
        return p < 0 ? static_cast<__int128>(n) + p + 1 : static_cast<__int128>(p);
    };
    __int128 from = span.start ? resolve(*span.start) : 1;
    __int128 to = span.end ? resolve(*span.end) : static_cast<__int128>(n);
    if (from < 1) from = 1;
    if (to > static_cast<__int128>(n)) to = n;
    if (from > to) return {0, 0};
    return {static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to)};
}

std::expected<Value, std::string> index_list(const ValueList& items, const IndexPart& first,
                                             const std::optional<IndexPart>& second) {
    if (second) return std::unexpected("a list has one dimension: '[i]' or '[a..b]', not '[i; j]'");
    if (const auto* name = std::get_if<IndexColumn>(&first))
        return std::unexpected("a list is indexed by position, not by name ('" + name->name +
                               "'); a record's field is ':" + name->name + "'");
    if (const auto* p = std::get_if<IndexPosition>(&first)) {
        std::optional<std::size_t> slot = slot_of(p->position, items.size());
        return slot ? items[*slot] : Value();
    }
    auto [from, to] = slots_of(std::get<IndexRange>(first), items.size());
    return make_list_value(ValueList(items.begin() + static_cast<std::ptrdiff_t>(from),
                                     items.begin() + static_cast<std::ptrdiff_t>(to)));
}

std::expected<Value, std::string> index_record(const Record& record, const IndexPart& first,
                                               const std::optional<IndexPart>& second) {
    if (second) return std::unexpected("a record has one dimension: '[i]', not '[i; j]'");
    if (const auto* name = std::get_if<IndexColumn>(&first)) {
        for (const RecordEntry& entry : record)
            if (entry.name == name->name) return entry.value;
        return Value();
    }
    if (const auto* p = std::get_if<IndexPosition>(&first)) {
        std::optional<std::size_t> slot = slot_of(p->position, record.size());
        return slot ? record[*slot].value : Value();
    }
    auto [from, to] = slots_of(std::get<IndexRange>(first), record.size());
    return Value::make_record(Record(record.begin() + static_cast<std::ptrdiff_t>(from),
                                     record.begin() + static_cast<std::ptrdiff_t>(to)));
}

// The column slots a second index names (one for a position or a name, a run for a range), or
// its message.
std::expected<std::pair<std::size_t, std::size_t>, std::string> column_slots(const TableBody& table,
                                                                             const IndexPart& column) {
    const std::size_t width = table.column_count();
    if (const auto* name = std::get_if<IndexColumn>(&column)) {
        if (!table.header)
            return std::unexpected("'" + name->name + "' names no column: the table has no header, its columns are positions");
        for (std::size_t i = 0; i < table.header->size(); ++i)
            if ((*table.header)[i] == name->name) return std::pair{i, i + 1};
        return std::unexpected("no column '" + name->name + "' (the header: " + join_names(*table.header) + ")");
    }
    if (const auto* span = std::get_if<IndexRange>(&column)) return slots_of(*span, width);
    const std::int64_t position = std::get<IndexPosition>(column).position;
    std::optional<std::size_t> slot = slot_of(position, width);
    if (!slot)
        return std::unexpected("no column " + std::to_string(position) + ": the table has " + std::to_string(width));
    return std::pair{*slot, *slot + 1};
}

Value cell_at(const ValueList& row, std::size_t column) { return column < row.size() ? row[column] : Value(); }

std::string value_index_column_name(const TableBody& table, std::size_t column) {
    if (table.header && column < table.header->size()) return (*table.header)[column];
    return std::to_string(column + 1);
}

std::expected<Value, std::string> index_table(const TableBody& table, const IndexPart& first,
                                              const std::optional<IndexPart>& second) {
    if (const auto* name = std::get_if<IndexColumn>(&first))
        return std::unexpected("rows are indexed by position, not by name ('" + name->name + "')");
    const std::size_t n = table.rows.size();
    const auto* position = std::get_if<IndexPosition>(&first);
    std::optional<std::size_t> row_slot;
    if (position) {
        // A row outside the table is null whatever the column key says.
        row_slot = slot_of(position->position, n);
        if (!row_slot) return Value();
    }
    auto [from, to] = position ? std::pair{*row_slot, *row_slot + 1} : slots_of(std::get<IndexRange>(first), n);
    if (!second) {
        if (position) return row_value(table, table.rows[*row_slot]);
        TableBody body;
        body.header = table.header;
        body.rows.assign(table.rows.begin() + static_cast<std::ptrdiff_t>(from),
                         table.rows.begin() + static_cast<std::ptrdiff_t>(to));
        return make_table_value(std::move(body));
    }
    std::expected<std::pair<std::size_t, std::size_t>, std::string> columns = column_slots(table, *second);
    if (!columns) return std::unexpected(std::move(columns.error()));
    const auto [first_column, end_column] = *columns;
    const bool column_range = std::holds_alternative<IndexRange>(*second);
    if (position) {
        const ValueList& row = table.rows[*row_slot];
        if (!column_range) return cell_at(row, first_column);
        Record fields;
        for (std::size_t c = first_column; c < end_column; ++c)
            fields.push_back(RecordEntry{value_index_column_name(table, c), cell_at(row, c)});
        return Value::make_record(std::move(fields));
    }
    if (!column_range) {
        ValueList cells;
        cells.reserve(to - from);
        for (std::size_t i = from; i < to; ++i) cells.push_back(cell_at(table.rows[i], first_column));
        return make_list_value(std::move(cells));
    }
    TableBody body;
    if (table.header)
        body.header = std::vector<std::string>(table.header->begin() + static_cast<std::ptrdiff_t>(first_column),
                                               table.header->begin() + static_cast<std::ptrdiff_t>(end_column));
    body.rows.reserve(to - from);
    for (std::size_t i = from; i < to; ++i) {
        ValueList cells;
        cells.reserve(end_column - first_column);
        for (std::size_t c = first_column; c < end_column; ++c) cells.push_back(cell_at(table.rows[i], c));
        body.rows.push_back(std::move(cells));
    }
    return make_table_value(std::move(body));
}

}  // namespace

std::string join_names(std::span<const std::string> names) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) out += ", ";
        out += names[i];
    }
    return out;
}

std::expected<Value, std::string> eval_index(const Value& value, const IndexPart& first,
                                             const std::optional<IndexPart>& second) {
    if (const ValueList* items = value.if_list()) return index_list(*items, first, second);
    if (const Record* record = value.if_record()) return index_record(*record, first, second);
    if (const TableBody* table = value.if_table()) return index_table(*table, first, second);
    if (value.is_text()) return std::unexpected("a string is not indexed: 'substr' and 'cc' read its characters");
    return std::unexpected(describe_value(value) + " has no index");
}

}  // namespace tolvo
