#include "exec/stages/append_pipe.h"

#include <algorithm>

#include "core/value/kinds.h"
#include "exec/operand/compare.h"

namespace tolvo {

namespace {

using Refusal = std::unexpected<std::string>;

bool is_nested(const Value& value) {
    return value.is_list() || value.is_record() || value.is_table() || value.is_library();
}

const char* kListOverwrite = "'+|!' overwrites a record's fields; a list takes '+|'";
const char* kTableOverwrite = "'+|!' overwrites a record's fields; a table takes '+|'";

std::string no_append(const Value& target) {
    return describe_value(target) + " takes no append: the left side of '+|' is a list, a record or a table, which "
                                    "gives the shape";
}

// A table while rows are added: its header (a frame) or none (an array), and its rows.
struct GrowingTable {
    std::optional<std::vector<std::string>> header;
    std::vector<ValueList> rows;

    std::size_t width() const {
        if (header) return header->size();
        return rows.empty() ? 0 : rows.front().size();
    }
    // The frame column of a name, added at the header's end (a Null in every row) when missing.
    std::size_t column_named(const std::string& name, ValueList& row) {
        auto found = std::find(header->begin(), header->end(), name);
        if (found != header->end()) return static_cast<std::size_t>(found - header->begin());
        header->push_back(name);
        for (ValueList& existing : rows) existing.resize(header->size());
        row.resize(header->size());
        return header->size() - 1;
    }
    Value typed() && { return Value::make_table(type_table_columns(std::move(header), std::move(rows))); }
};

// A column position of an array: an optional "+" and decimal digits, naming 1 to `width`.
std::optional<std::size_t> array_column(const std::string& name, std::size_t width) {
    std::string_view digits = name;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    std::uint64_t position = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        position = position * 10 + static_cast<std::uint64_t>(c - '0');
        // Past the width the name can only name no column; stopping here also keeps it from overflowing.
        if (position > width) return std::nullopt;
    }
    if (position == 0) return std::nullopt;
    return static_cast<std::size_t>(position - 1);
}

// One record's fields as a new row of the table.
std::expected<void, std::string> add_record_row(GrowingTable& table, const Record& fields) {
    const std::string row_number = std::to_string(table.rows.size() + 1);
    ValueList row(table.width());
    for (const RecordEntry& field : fields) {
        if (is_nested(field.value))
            return Refusal("row " + row_number + ": '" + field.name + "' holds " + describe_value(field.value) +
                           "; a table is flat, its cell a scalar or null");
        std::size_t column = 0;
        if (table.header) {
            column = table.column_named(field.name, row);
        } else {
            std::optional<std::size_t> position = array_column(field.name, table.width());
            if (!position)
                return Refusal("row " + row_number + ": '" + field.name + "' names no column of an array of " +
                               std::to_string(table.width()) + " (its columns are positions)");
            column = *position;
        }
        row[column] = field.value;
    }
    table.rows.push_back(std::move(row));
    return {};
}

std::expected<void, std::string> add_table_rows(GrowingTable& table, const TableBody& appended) {
    if (table.header && !appended.header)
        return Refusal("a frame takes rows by column name; the array appended has none (give it a header)");
    if (!table.header && appended.header)
        return Refusal("an array takes rows by position; the frame appended names its columns (take its rows with "
                       "'| @' first)");
    if (!table.header) {
        const std::size_t width = table.width();
        for (const ValueList& row : appended.rows) {
            if (row.size() > width)
                return Refusal("row " + std::to_string(table.rows.size() + 1) + " has " + std::to_string(row.size()) +
                               " values, the table " + std::to_string(width) + " columns");
            ValueList copy = row;
            copy.resize(width);
            table.rows.push_back(std::move(copy));
        }
        return {};
    }
    for (const ValueList& row : appended.rows) {
        Record fields;
        const std::size_t count = std::min(appended.header->size(), row.size());
        for (std::size_t i = 0; i < count; ++i) fields.push_back({(*appended.header)[i], row[i]});
        if (auto added = add_record_row(table, fields); !added) return added;
    }
    return {};
}

GrowingTable growing_copy(const Value& target) {
    const TableBody& body = target.as_table();
    return GrowingTable{body.header, body.rows};
}

}  // namespace

std::expected<Value, std::string> append_pipe_sequence(Value target, ValueList values, bool overwrite) {
    if (target.is_record()) {
        Record grown = target.as_record();
        for (const Value& value : values) {
            if (!value.is_record())
                return Refusal("a record appends fields; " + describe_value(value) + " has no name to be one");
            for (const RecordEntry& field : value.as_record()) {
                auto existing = std::find_if(grown.begin(), grown.end(),
                                             [&](const RecordEntry& e) { return e.name == field.name; });
                if (existing == grown.end()) {
                    grown.push_back(field);
                } else if (overwrite) {
                    existing->value = field.value;
                } else {
                    return Refusal("'" + field.name +
                                   "' is already a field of the record; '+|' never overwrites ('+|!' does)");
                }
            }
        }
        return Value::make_record(std::move(grown));
    }
    if (target.is_list()) {
        if (overwrite) return Refusal(kListOverwrite);
        ValueList items = target.as_list();
        for (Value& value : values) {
            if (value.is_list()) {
                const ValueList& inner = value.as_list();
                items.insert(items.end(), inner.begin(), inner.end());
            } else {
                items.push_back(std::move(value));
            }
        }
        return make_list_value(std::move(items));
    }
    if (target.is_table()) {
        if (overwrite) return Refusal(kTableOverwrite);
        GrowingTable table = growing_copy(target);
        for (const Value& value : values) {
            std::expected<void, std::string> added;
            if (value.is_record()) added = add_record_row(table, value.as_record());
            else if (value.is_table()) added = add_table_rows(table, value.as_table());
            else
                return Refusal("a table appends a record as a row, or a table row by row, not " +
                               describe_value(value));
            if (!added) return Refusal(std::move(added.error()));
        }
        return std::move(table).typed();
    }
    return Refusal(no_append(target));
}

std::expected<Value, std::string> append_pipe_record(Value target, std::vector<RowItem> items, bool overwrite) {
    if (target.is_table()) {
        if (overwrite) return Refusal(kTableOverwrite);
        GrowingTable table = growing_copy(target);
        const std::string row_number = std::to_string(table.rows.size() + 1);
        // Positions reach only the columns the table had; columns added by name are not open to them.
        const std::size_t positions = table.width();
        ValueList row(positions);
        std::size_t next = 0;
        for (RowItem& item : items) {
            if (is_nested(item.value))
                return Refusal("row " + row_number + ": a cell holds " + describe_value(item.value) +
                               "; a table is flat, its cell a scalar or null");
            if (!item.name) {
                if (next >= positions)
                    return Refusal("row " + row_number + " has more values than the table has columns (" +
                                   std::to_string(positions) + ")");
                row[next++] = std::move(item.value);
                continue;
            }
            if (!table.header)
                return Refusal("row " + row_number + ": '" + *item.name +
                               "' names no column of an array (its columns are positions)");
            const std::size_t column = table.column_named(*item.name, row);
            row[column] = std::move(item.value);
        }
        table.rows.push_back(std::move(row));
        return std::move(table).typed();
    }
    Record fields;
    for (RowItem& item : items) {
        if (!item.name)
            return Refusal("a positional row appends to a table; " + describe_value(target) +
                           " takes named fields (%(name = value))");
        fields.push_back({std::move(*item.name), std::move(item.value)});
    }
    ValueList values;
    values.push_back(Value::make_record(std::move(fields)));
    return append_pipe_sequence(std::move(target), std::move(values), overwrite);
}

}  // namespace tolvo
