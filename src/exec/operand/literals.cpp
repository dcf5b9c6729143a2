// The literal collections a query writes in place: lists, tables, record arrays and ranges.

#include <algorithm>
#include <string>

#include "core/value/kinds.h"
#include "core/value/read.h"
#include "exec/operand/compare.h"
#include "exec/operand/arms.h"
#include "exec/run/frame.h"
#include "exec/operand/value_index.h"

namespace tolvo {

namespace {

std::string num(std::size_t n) { return std::to_string(n); }

bool is_flat(const Value& value) {
    return !(value.is_list() || value.is_record() || value.is_table() || value.is_library());
}

// One record row placed under a header: named cells by name, the others at a cursor.
std::expected<ValueList, std::string> place_record_row(const std::vector<RowField>& fields,
                                                       const std::vector<std::string>& header, std::size_t row_number,
                                                       const OperandCall& call) {
    ValueList row(header.size());
    std::size_t cursor = 0;
    for (const RowField& field : fields) {
        Value value = call.value(field.value);
        if (field.name) {
            std::size_t column = 0;
            while (column < header.size() && header[column] != *field.name) ++column;
            if (column == header.size())
                return std::unexpected("row " + num(row_number) + ": '" + *field.name +
                                       "' is not a column of the table (the header: " + join_names(header) + ")");
            row[column] = std::move(value);
        } else {
            if (cursor >= header.size())
                return std::unexpected("row " + num(row_number) + " has " + num(fields.size()) + " values, the header " +
                                       num(header.size()) + " columns");
            row[cursor++] = std::move(value);
        }
    }
    return row;
}

// The range's bound as an integer, or its message.
std::expected<std::int64_t, std::string> range_bound(const OperandCall& call, const Expr& bound, const char* name) {
    const Value value = call.value(bound);
    std::optional<Value> number = value_to_number(value);
    if (number && number->is_int()) return number->as_int();
    return std::unexpected(std::string("a range's ") + name + " is an integer, not " + describe_value(value));
}

// Ranges longer than this are refused: each value is held in memory.
constexpr std::uint64_t kMaxRangeLength = 1'000'000;

}  // namespace

std::expected<TableBody, std::string> eval_table_literal(std::optional<std::vector<std::string>> header,
                                                         const std::vector<TableRow>& rows, const OperandCall& call) {
    TableBody body;
    body.rows.reserve(rows.size());
    std::optional<std::size_t> width;
    if (header) width = header->size();
    std::size_t row_number = 0;
    for (const TableRow& row : rows) {
        ++row_number;
        ValueList values;
        if (!row.is_record) {
            for (const Expr& item : row.items) values.push_back(call.value(item));
        } else if (!header && body.rows.empty() && !row.fields.empty() &&
                   std::any_of(row.fields.begin(), row.fields.end(), [](const RowField& f) { return f.name.has_value(); })) {
            std::vector<std::string> names;
            for (std::size_t i = 0; i < row.fields.size(); ++i) {
                if (!row.fields[i].name)
                    return std::unexpected("row " + num(row_number) + ": item " + num(i + 1) +
                                           " has no name while the others name their columns");
                names.push_back(*row.fields[i].name);
            }
            header = std::move(names);
            width = header->size();
            std::expected<ValueList, std::string> placed = place_record_row(row.fields, *header, row_number, call);
            if (!placed) return std::unexpected(std::move(placed.error()));
            values = std::move(*placed);
        } else if (header) {
            std::expected<ValueList, std::string> placed = place_record_row(row.fields, *header, row_number, call);
            if (!placed) return std::unexpected(std::move(placed.error()));
            values = std::move(*placed);
        } else {
            for (const RowField& field : row.fields)
                if (field.name)
                    return std::unexpected("row " + num(row_number) + ": '" + *field.name +
                                           "' names no column of an array (its columns are positions); write the header first");
            for (const RowField& field : row.fields) values.push_back(call.value(field.value));
        }
        if (width && values.size() > *width)
            return std::unexpected("row " + num(row_number) + " has " + num(values.size()) + " values, the table " +
                                   num(*width) + " columns");
        if (!width) width = values.size();
        values.resize(*width);
        for (std::size_t column = 0; column < values.size(); ++column)
            if (!is_flat(values[column]))
                return std::unexpected("row " + num(row_number) + ", column " + num(column + 1) +
                                       ": a table is flat, its cell a scalar or null, not " + describe_value(values[column]));
        body.rows.push_back(std::move(values));
    }
    return type_table_columns(std::move(header), std::move(body.rows));
}

ValueList eval_list_arm(const OperandCall& call, const ListExpr& expr) {
    ValueList items;
    for (const Expr& item : expr.items) {
        ValueList values = call.eval(item);
        for (Value& v : values) items.push_back(std::move(v));
    }
    return one(make_list_value(std::move(items)));
}

ValueList eval_table_arm(const OperandCall& call, const TableExpr& expr) {
    std::expected<TableBody, std::string> body = eval_table_literal(expr.header, expr.rows, call);
    if (!body) {
        record_run_error(std::move(body.error()));
        return one(Value());
    }
    return one(make_table_value(std::move(*body)));
}

ValueList eval_record_array_arm(const OperandCall& call, const RecordArrayExpr& expr) {
    std::vector<std::string> names = expr.header;
    const std::size_t positional = expr.header.size();
    std::vector<Record> rows;
    rows.reserve(expr.rows.size());
    for (std::size_t r = 0; r < expr.rows.size(); ++r) {
        Record fields;
        std::size_t cursor = 0;
        for (const RowField& cell : expr.rows[r]) {
            Value value = call.value(cell.value);
            std::string name;
            if (cell.name) {
                name = *cell.name;
                if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
            } else {
                if (cursor >= positional) {
                    record_run_error("row " + num(r + 1) + " has more positional values than the header has names (" +
                                     num(positional) + "); name the rest");
                    return one(Value());
                }
                name = expr.header[cursor++];
            }
            auto same = std::find_if(fields.begin(), fields.end(), [&](const RecordEntry& e) { return e.name == name; });
            if (same != fields.end()) {
                same->value = std::move(value);
            } else {
                fields.push_back(RecordEntry{std::move(name), std::move(value)});
            }
        }
        rows.push_back(std::move(fields));
    }
    ValueList records;
    records.reserve(rows.size());
    for (const Record& fields : rows) {
        Record record;
        record.reserve(names.size());
        for (const std::string& name : names) {
            auto field = std::find_if(fields.begin(), fields.end(), [&](const RecordEntry& e) { return e.name == name; });
            record.push_back(RecordEntry{name, field != fields.end() ? field->value : Value()});
        }
        records.push_back(Value::make_record(std::move(record)));
    }
    return one(make_list_value(std::move(records)));
}

ValueList eval_range_arm(const OperandCall& call, const RangeExpr& expr) {
    auto fail = [](std::string message) {
        record_run_error(std::move(message));
        return one(Value());
    };
    std::expected<std::int64_t, std::string> start = range_bound(call, *expr.start, "start");
    if (!start) return fail(std::move(start.error()));
    std::expected<std::int64_t, std::string> end = range_bound(call, *expr.end, "end");
    if (!end) return fail(std::move(end.error()));
    std::int64_t step = 1;
    if (expr.step) {
        std::expected<std::int64_t, std::string> s = range_bound(call, **expr.step, "step");
        if (!s) return fail(std::move(s.error()));
        step = *s;
    }
    if (step == 0) return fail("a range's step is not zero");
    // The magnitude of the step, in a type that holds that of the smallest integer.
    const unsigned __int128 m = step < 0 ? static_cast<unsigned __int128>(-static_cast<__int128>(step))
                                         : static_cast<unsigned __int128>(step);
    const std::int64_t first = step > 0 ? *start : *end;
    const std::int64_t limit = step > 0 ? *end : *start;
    const unsigned __int128 span = first <= limit ? static_cast<unsigned __int128>(static_cast<__int128>(limit) - first)
                                                  : static_cast<unsigned __int128>(static_cast<__int128>(first) - limit);
    const unsigned __int128 count = span / m + 1;
    if (count > kMaxRangeLength)
        return fail("a range of more than " + num(kMaxRangeLength) + " values is not built: " +
                    std::to_string(*start) + ".." + std::to_string(*end) + " would hold " +
                    std::to_string(static_cast<unsigned long long>(count > UINT64_MAX ? UINT64_MAX : count)) +
                    "; narrow it or raise its step");
    ValueList out;
    out.reserve(static_cast<std::size_t>(count));
    __int128 value = first;
    const __int128 delta = first <= limit ? static_cast<__int128>(m) : -static_cast<__int128>(m);
    for (unsigned __int128 i = 0; i < count; ++i, value += delta) out.push_back(Value::make_int(static_cast<std::int64_t>(value)));
    if (step < 0) std::reverse(out.begin(), out.end());
    return out;
}

}  // namespace tolvo
