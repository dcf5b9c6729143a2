#include "exec/builtins/tables.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "core/value/kinds.h"
#include "core/value/text.h"
#include "exec/builtins/args.h"
#include "exec/operand/compare.h"

namespace tolvo {

namespace {

using TableOutcome = std::expected<Value, std::string>;

std::string tables_num(std::size_t n) { return std::to_string(n); }

bool is_nested_value(const Value& v) { return v.is_list() || v.is_record() || v.is_table() || v.is_library(); }

bool all_records(const ValueList& items) {
  for (const Value& v : items)
    if (!v.is_record()) return false;
  return true;
}

bool all_lists(const ValueList& items) {
  for (const Value& v : items)
    if (!v.is_list()) return false;
  return true;
}

// A record whose fields are all lists: one column each.
bool is_column_record(const Record& record) {
  if (record.empty()) return false;
  for (const RecordEntry& e : record)
    if (!e.value.is_list()) return false;
  return true;
}

const RecordEntry* tables_first_field(const Record& record, const std::string& name) {
  for (const RecordEntry& e : record)
    if (e.name == name) return &e;
  return nullptr;
}

// Field names in first-occurrence order over all the records.
std::vector<std::string> union_names(const ValueList& records) {
  std::vector<std::string> names;
  for (const Value& v : records)
    for (const RecordEntry& e : *v.if_record())
      if (std::find(names.begin(), names.end(), e.name) == names.end()) names.push_back(e.name);
  return names;
}

std::vector<std::string> column_names(const TableBody& table) {
  if (table.header) return *table.header;
  std::vector<std::string> names;
  for (std::size_t i = 1; i <= table.column_count(); ++i) names.push_back(tables_num(i));
  return names;
}

std::string table_shape(const TableBody& table) {
  return std::string(table.header ? "a frame " : "an array ") + tables_num(table.rows.size()) + "\u00d7" +
         tables_num(table.column_count());
}

Value text_list(const std::vector<std::string>& names) {
  ValueList out;
  out.reserve(names.size());
  for (const std::string& n : names) out.push_back(Value::make_text(n));
  return Value::make_list(std::move(out));
}

std::optional<Value> library_plain(const Value& v) {
  const LibraryObject* lib = v.if_library();
  return lib ? lib->plain_value() : std::nullopt;
}

TableOutcome library_refusal(const Value& v) {
  return std::unexpected(describe_value(v) + " is a library value and has no plain reading");
}

TableOutcome row_reading(Value value);

TableOutcome frame_of_records(const ValueList& records) {
  std::vector<std::string> header;
  for (std::size_t r = 0; r < records.size(); ++r) {
    for (const RecordEntry& e : *records[r].if_record()) {
      if (is_nested_value(e.value))
        return std::unexpected("a table is flat, its cell a scalar or null: '" + e.name + "' holds " +
                               describe_value(e.value) + " in row " + tables_num(r + 1) + "; the records keep their shape");
      if (std::find(header.begin(), header.end(), e.name) == header.end()) header.push_back(e.name);
    }
  }
  std::vector<ValueList> rows;
  rows.reserve(records.size());
  for (const Value& v : records) {
    const Record& record = *v.if_record();
    ValueList row;
    row.reserve(header.size());
    for (const std::string& name : header) {
      const RecordEntry* e = tables_first_field(record, name);
      row.push_back(e ? e->value : Value::null());
    }
    rows.push_back(std::move(row));
  }
  return make_table_value(type_table_columns(std::move(header), std::move(rows)));
}

TableOutcome array_of_lists(const ValueList& lists) {
  const std::size_t width = lists.front().if_list()->size();
  std::vector<ValueList> rows;
  rows.reserve(lists.size());
  for (std::size_t r = 0; r < lists.size(); ++r) {
    const ValueList& row = *lists[r].if_list();
    if (row.size() > width)
      return std::unexpected("row " + tables_num(r + 1) + " has " + tables_num(row.size()) + " values, the table " + tables_num(width) +
                             " columns");
    for (std::size_t k = 0; k < row.size(); ++k)
      if (is_nested_value(row[k]))
        return std::unexpected("a table is flat, its cell a scalar or null: row " + tables_num(r + 1) + ", column " +
                               tables_num(k + 1) + " holds " + describe_value(row[k]) + "; the lists keep their shape");
    ValueList cells = row;
    cells.resize(width);
    rows.push_back(std::move(cells));
  }
  return make_table_value(type_table_columns(std::nullopt, std::move(rows)));
}

TableOutcome read_list(const ValueList& items) {
  if (items.empty()) return make_table_value(TableBody{});
  if (all_records(items)) return frame_of_records(items);
  if (all_lists(items)) return array_of_lists(items);
  std::vector<ValueList> rows;
  rows.reserve(items.size());
  for (const Value& v : items) {
    if (is_nested_value(v))
      return std::unexpected(
          "a table reads a list of records (a frame), a list of lists (an array) or a list of values (a sample); "
          "the rows here are of mixed kinds");
    rows.push_back(ValueList{v});
  }
  return make_table_value(type_table_columns(std::nullopt, std::move(rows)));
}

// ---- layout form ----

TableOutcome layout(const Command& call, Value value) {
  const ArgLiteral* arg = call.args.front().as<ArgLiteral>();
  const char* usage = "#(…) in command position takes a column count or a header list: #(3), #(@(a; b; c))";
  if (!arg || !(arg->value.is_int() || arg->value.is_list())) return std::unexpected(usage);
  std::size_t width = 0;
  std::optional<std::vector<std::string>> header;
  std::string spec;
  if (arg->value.is_int()) {
    const std::int64_t n = arg->value.as_int();
    if (n < 1) return std::unexpected("#(" + std::to_string(n) + "): a table has at least one column");
    width = static_cast<std::size_t>(n);
    spec = tables_num(width);
  } else {
    std::vector<std::string> names;
    for (const Value& item : *arg->value.if_list()) {
      std::string text;
      value_display(item, text);
      names.push_back(std::move(text));
    }
    width = names.size();
    spec = "@(";
    for (std::size_t i = 0; i < names.size(); ++i) spec += (i ? "; " : "") + names[i];
    spec += ")";
    header = std::move(names);
  }
  const ValueList* items = value.if_list();
  if (!items)
    return std::unexpected("#(" + spec + ") lays out a list into rows; " + describe_value(value) + " is not a list");
  if (width == 0) return std::unexpected("#(@()): a header names at least one column");
  if (items->size() % width != 0)
    return std::unexpected("#(" + tables_num(width) + "): " + tables_num(items->size()) + " items do not divide into rows of " +
                           tables_num(width));
  for (std::size_t i = 0; i < items->size(); ++i)
    if (is_nested_value((*items)[i]))
      return std::unexpected("#(" + tables_num(width) + "): item " + tables_num(i + 1) + " holds " + describe_value((*items)[i]) +
                             "; a table is flat, its cell a scalar or null");
  std::vector<ValueList> rows;
  rows.reserve(items->size() / width);
  for (std::size_t i = 0; i < items->size(); i += width)
    rows.emplace_back(items->begin() + static_cast<std::ptrdiff_t>(i),
                      items->begin() + static_cast<std::ptrdiff_t>(i + width));
  return make_table_value(type_table_columns(std::move(header), std::move(rows)));
}

// ---- rows and columns ----

TableOutcome row_reading(Value value) {
  if (const Record* record = value.if_record()) {
    if (!is_column_record(*record))
      return std::unexpected("a record reads as rows when every field is a list (one column each); this one's are not");
    const std::size_t n = record->front().value.if_list()->size();
    for (const RecordEntry& e : *record) {
      const std::size_t m = e.value.if_list()->size();
      if (m != n)
        return std::unexpected("field '" + record->front().name + "' holds " + tables_num(n) + " values, '" + e.name +
                               "' holds " + tables_num(m) + "; the columns must be of one length");
    }
    ValueList out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      Record row;
      row.reserve(record->size());
      for (const RecordEntry& e : *record) row.push_back(RecordEntry{e.name, (*e.value.if_list())[i]});
      out.push_back(Value::make_record(std::move(row)));
    }
    return Value::make_list(std::move(out));
  }
  if (const TableBody* table = value.if_table()) {
    ValueList out;
    out.reserve(table->rows.size());
    for (const ValueList& row : table->rows) out.push_back(row_value(*table, row));
    return Value::make_list(std::move(out));
  }
  if (value.is_library()) {
    if (std::optional<Value> plain = library_plain(value)) return row_reading(std::move(*plain));
    return library_refusal(value);
  }
  return value;
}

TableOutcome column_reading(Value value) {
  if (const ValueList* items = value.if_list()) {
    for (const Value& v : *items)
      if (!v.is_record())
        return std::unexpected("the rows have no field names (" + describe_value(v) +
                               " among them); a list of records reads by column, transpose exchanges the rows and "
                               "columns of a list of lists");
    Record out;
    for (const std::string& name : union_names(*items)) {
      ValueList column;
      column.reserve(items->size());
      for (const Value& v : *items) {
        const RecordEntry* e = tables_first_field(*v.if_record(), name);
        column.push_back(e ? e->value : Value::null());
      }
      out.push_back(RecordEntry{name, Value::make_list(std::move(column))});
    }
    return Value::make_record(std::move(out));
  }
  if (const TableBody* table = value.if_table()) {
    const std::vector<std::string> names = column_names(*table);
    Record out;
    out.reserve(names.size());
    for (std::size_t c = 0; c < names.size(); ++c) {
      ValueList column;
      column.reserve(table->rows.size());
      for (const ValueList& row : table->rows) column.push_back(c < row.size() ? row[c] : Value::null());
      out.push_back(RecordEntry{names[c], Value::make_list(std::move(column))});
    }
    return Value::make_record(std::move(out));
  }
  if (value.is_library()) {
    if (std::optional<Value> plain = library_plain(value)) return column_reading(std::move(*plain));
    return library_refusal(value);
  }
  return value;
}

// ---- transpose ----

TableOutcome transpose_rows(const std::vector<ValueList>& rows) {
  // One kind over all the cells, so the exchanged columns keep a common type.
  TableBody typed = typed_array(rows);
  const std::size_t width = typed.rows.empty() ? 0 : typed.rows.front().size();
  std::vector<ValueList> out(width);
  for (std::size_t i = 0; i < width; ++i) {
    out[i].reserve(typed.rows.size());
    for (const ValueList& row : typed.rows) out[i].push_back(i < row.size() ? row[i] : Value::null());
  }
  return make_table_value(TableBody{std::move(out), std::nullopt});
}

TableOutcome transpose_value(Value value) {
  if (const ValueList* items = value.if_list()) {
    if (items->empty()) return make_table_value(TableBody{});
    if (all_records(*items))
      return std::unexpected(
          "transpose takes an array or a list of lists; a list of records reads as a table first ('| #'), and its "
          "values as the array ('| values')");
    for (std::size_t r = 0; r < items->size(); ++r)
      if (!(*items)[r].is_list())
        return std::unexpected("row " + tables_num(r + 1) + " is " + describe_value((*items)[r]) +
                               ", not a list; transpose takes an array or a list of lists");
    const std::size_t width = items->front().if_list()->size();
    for (std::size_t r = 1; r < items->size(); ++r) {
      const std::size_t n = (*items)[r].if_list()->size();
      if (n != width)
        return std::unexpected("row 1 holds " + tables_num(width) + " values, row " + tables_num(r + 1) + " holds " + tables_num(n) +
                               "; the rows must be of one length");
    }
    std::vector<ValueList> rows;
    rows.reserve(items->size());
    for (std::size_t r = 0; r < items->size(); ++r) {
      const ValueList& row = *(*items)[r].if_list();
      for (std::size_t k = 0; k < row.size(); ++k)
        if (is_nested_value(row[k]))
          return std::unexpected("row " + tables_num(r + 1) + ", column " + tables_num(k + 1) + " holds " + describe_value(row[k]) +
                                 "; a matrix is flat, its cell a scalar or null");
      rows.push_back(row);
    }
    return transpose_rows(rows);
  }
  if (const TableBody* table = value.if_table()) {
    if (table->header)
      return std::unexpected(table_shape(*table) +
                             " names its columns, and the header is no row; '| values' sheds it (t | values | "
                             "transpose)");
    return transpose_rows(table->rows);
  }
  if (const LibraryObject* lib = value.if_library())
    return std::unexpected(lib->describe() + " is a library value; np:transpose exchanges its axes");
  return std::unexpected("transpose takes an array or a list of lists, not " + describe_value(value));
}

// ---- shapes, keys, values ----

TableOutcome table_shape_builtin(const std::string& name, Value value) {
  if (name == "header") {
    if (const ValueList* items = value.if_list(); items && !items->empty() && all_records(*items))
      return text_list(union_names(*items));
  }
  TableOutcome read = table_reading(std::move(value));
  if (!read) return read;
  const TableBody& table = *read->if_table();
  if (name == "dim")
    return Value::make_list(ValueList{Value::make_int(static_cast<std::int64_t>(table.rows.size())),
                                      Value::make_int(static_cast<std::int64_t>(table.column_count()))});
  if (name == "types") return column_types_value(table);
  return table.header ? text_list(*table.header) : Value::null();
}

Value record_names(const Record& record) {
  ValueList out;
  out.reserve(record.size());
  for (const RecordEntry& e : record) out.push_back(Value::make_text(e.name));
  return Value::make_list(std::move(out));
}

Value record_values(const Record& record) {
  ValueList out;
  out.reserve(record.size());
  for (const RecordEntry& e : record) out.push_back(e.value);
  return Value::make_list(std::move(out));
}

TableOutcome keys_or_values(const std::string& name, Value value) {
  const bool keys = name == "keys";
  if (const ValueList* items = value.if_list()) {
    if (items->empty() || !all_records(*items))
      return std::unexpected(keys ? "keys reads a list of records, one list of names per record; this list is not all "
                                    "records"
                                  : "values reads a list of records, one list of values per record; this list is not "
                                    "all records");
    ValueList out;
    out.reserve(items->size());
    for (const Value& v : *items) out.push_back(keys ? record_names(*v.if_record()) : record_values(*v.if_record()));
    return Value::make_list(std::move(out));
  }
  if (const Record* record = value.if_record()) return keys ? record_names(*record) : record_values(*record);
  if (const TableBody* table = value.if_table()) {
    if (keys) return table->header ? text_list(*table->header) : Value::null();
    return make_table_value(TableBody{table->rows, std::nullopt});
  }
  return std::unexpected(keys ? "keys reads a record's field names or a table's header, not " + describe_value(value)
                              : "values reads a record's values or a table's rows, not " + describe_value(value));
}

// ---- flatten ----

// Iterative, so a deeply nested list cannot exhaust the stack.
void flatten_into(const ValueList& items, std::size_t depth, ValueList& out) {
  struct Frame {
    const ValueList* items;
    std::size_t next;
    std::size_t depth;
  };
  std::vector<Frame> stack{{&items, 0, depth}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.items->size()) {
      stack.pop_back();
      continue;
    }
    const Value& v = (*top.items)[top.next++];
    if (const ValueList* inner = v.if_list(); inner && top.depth > 0)
      stack.push_back(Frame{inner, 0, top.depth - 1});
    else
      out.push_back(v);
  }
}

TableOutcome flatten_value(const Command& call, Value value) {
  std::size_t depth = std::numeric_limits<std::size_t>::max();
  if (!call.args.empty()) {
    const ArgLiteral* arg = call.args.front().as<ArgLiteral>();
    if (!arg || !arg->value.is_int() || arg->value.as_int() < 0)
      return std::unexpected("flatten takes the number of levels to open, flatten(1), or none for every level");
    depth = static_cast<std::size_t>(arg->value.as_int());
  }
  if (const ValueList* items = value.if_list()) {
    ValueList out;
    flatten_into(*items, depth, out);
    return Value::make_list(std::move(out));
  }
  if (value.is_record())
    return std::unexpected(
        "flatten opens lists; a record has fields, not items (its values: '| %' reads a table's columns, a "
        "record's are its fields)");
  if (const TableBody* table = value.if_table()) {
    ValueList out;
    for (const ValueList& row : table->rows) out.insert(out.end(), row.begin(), row.end());
    return Value::make_list(std::move(out));
  }
  return value;
}

// ---- header moves ----

TableOutcome move_header(const std::string& name, Value value) {
  TableOutcome read = table_reading(std::move(value));
  if (!read) return read;
  const TableBody& table = *read->if_table();
  if (name == "row-to-header") {
    if (table.rows.empty()) return std::unexpected("the table has no row to lift");
    std::vector<std::string> header;
    for (const Value& cell : table.rows.front()) {
      std::string text;
      if (!cell.is_null()) value_display(cell, text);
      header.push_back(std::move(text));
    }
    std::vector<ValueList> rows(table.rows.begin() + 1, table.rows.end());
    return make_table_value(type_table_columns(std::move(header), std::move(rows)));
  }
  std::vector<ValueList> rows;
  rows.reserve(table.rows.size() + 1);
  if (table.header) {
    ValueList names;
    for (const std::string& n : *table.header) names.push_back(Value::make_text(n));
    rows.push_back(std::move(names));
  }
  rows.insert(rows.end(), table.rows.begin(), table.rows.end());
  return make_table_value(type_table_columns(std::nullopt, std::move(rows)));
}

}  // namespace

TableOutcome table_reading(Value value) {
  if (value.is_table()) return value;
  if (const ValueList* items = value.if_list()) return read_list(*items);
  if (const Record* record = value.if_record()) {
    if (is_column_record(*record)) {
      TableOutcome rows = row_reading(std::move(value));
      if (!rows) return rows;
      return read_list(*rows->if_list());
    }
    return read_list(ValueList{value});
  }
  if (value.is_library()) {
    if (std::optional<Value> plain = library_plain(value)) return table_reading(std::move(*plain));
    return library_refusal(value);
  }
  return std::unexpected("a table reads a list of records, a list of lists or a record of lists, not " +
                         describe_value(value));
}

bool is_table_builtin(std::string_view name) {
  return name_in(name, {"#", "@", "rows", "%", "columns", "transpose", "dim", "types", "header", "keys", "values",
                        "flatten", "row-to-header", "header-to-row"});
}

std::expected<Value, std::string> eval_table_builtin(const Command& call, Value value) {
  const std::string& name = call.name;
  if (name == "#") return call.args.empty() ? table_reading(std::move(value)) : layout(call, std::move(value));
  if (name == "@" || name == "rows") return row_reading(std::move(value));
  if (name == "%" || name == "columns") return column_reading(std::move(value));
  if (name == "transpose") return transpose_value(std::move(value));
  if (name == "dim" || name == "types" || name == "header") return table_shape_builtin(name, std::move(value));
  if (name == "keys" || name == "values") return keys_or_values(name, std::move(value));
  if (name == "flatten") return flatten_value(call, std::move(value));
  return move_header(name, std::move(value));
}

}  // namespace tolvo
