#include "core/value/kinds.h"

#include "core/value/quantity.h"
#include "core/value/read.h"
#include "core/value/text.h"

namespace tolvo {
namespace {

constexpr ScalarKind kKindsInOrder[] = {
    ScalarKind::Boolean, ScalarKind::Integer,  ScalarKind::Float,    ScalarKind::Instant,
    ScalarKind::Duration, ScalarKind::Period, ScalarKind::Quantity, ScalarKind::Text,
};

std::optional<Value> to_boolean(const Value& v) {
  if (v.is_bool()) return v;
  if (const std::string* t = v.if_text()) {
    if (*t == "true") return Value::make_bool(true);
    if (*t == "false") return Value::make_bool(false);
  }
  return std::nullopt;
}

std::optional<Value> to_integer(const Value& v) {
  if (v.is_bool()) return Value::make_int(v.as_bool() ? 1 : 0);
  if (v.is_int()) return v;
  if (v.is_text()) {
    std::optional<Value> n = value_to_number(v);
    if (n && n->is_int()) return n;
  }
  return std::nullopt;
}

std::optional<Value> to_float(const Value& v) {
  if (v.is_bool()) return Value::make_float(v.as_bool() ? 1.0 : 0.0);
  if (v.is_int() || v.is_float() || v.is_text()) {
    std::optional<Value> n = value_to_number(v);
    if (!n) return std::nullopt;
    return Value::make_float(n->is_int() ? static_cast<double>(n->as_int()) : n->as_float());
  }
  return std::nullopt;
}

template <class T>
std::optional<Value> from_reading(const std::optional<T>& reading, Value (*make)(T)) {
  if (!reading) return std::nullopt;
  return make(*reading);
}

std::optional<Value> to_quantity(const Value& v) {
  if (v.is_quantity()) return v;
  if (const std::string* t = v.if_text()) {
    std::optional<QuantityReading> r = parse_quantity(*t, normalize_unit_expr);
    if (r) return Value::make_quantity(quantity_from_reading(std::move(*r)));
  }
  return std::nullopt;
}

bool one_unit(const ValueList& quantities) {
  const std::string* unit = nullptr;
  for (const Value& v : quantities) {
    const Quantity* q = v.if_quantity();
    if (!q) continue;
    if (unit && *unit != q->unit) return false;
    unit = &q->unit;
  }
  return true;
}

ScalarKind kind_of_cell(const Value& v) {
  switch (v.kind()) {
    case ValueKind::Bool: return ScalarKind::Boolean;
    case ValueKind::Int: return ScalarKind::Integer;
    case ValueKind::Float: return ScalarKind::Float;
    case ValueKind::Instant: return ScalarKind::Instant;
    case ValueKind::Duration: return ScalarKind::Duration;
    case ValueKind::Period: return ScalarKind::Period;
    case ValueKind::Quantity: return ScalarKind::Quantity;
    default: return ScalarKind::Text;
  }
}

}  // namespace

std::string_view scalar_kind_name(ScalarKind kind) {
  switch (kind) {
    case ScalarKind::Boolean: return "boolean";
    case ScalarKind::Integer: return "integer";
    case ScalarKind::Float: return "float";
    case ScalarKind::Instant: return "instant";
    case ScalarKind::Duration: return "duration";
    case ScalarKind::Period: return "period";
    case ScalarKind::Quantity: return "quantity";
    case ScalarKind::Text: return "text";
  }
  return "text";
}

std::optional<Value> convert_to_kind(const Value& v, ScalarKind kind) {
  if (v.is_null()) return Value();
  switch (kind) {
    case ScalarKind::Boolean: return to_boolean(v);
    case ScalarKind::Integer: return to_integer(v);
    case ScalarKind::Float: return to_float(v);
    case ScalarKind::Instant:
      if (v.is_instant()) return v;
      if (v.is_text()) return from_reading(parse_iso_instant(v.as_text()), Value::make_instant);
      return std::nullopt;
    case ScalarKind::Duration:
      if (v.is_duration()) return v;
      if (v.is_text()) return from_reading(parse_period(v.as_text()), Value::make_duration);
      return std::nullopt;
    case ScalarKind::Period:
      if (v.is_period()) return v;
      if (v.is_text()) return from_reading(parse_calendar_text(v.as_text()), Value::make_period);
      return std::nullopt;
    case ScalarKind::Quantity: return to_quantity(v);
    case ScalarKind::Text:
      if (v.is_text()) return v;
      return Value::make_text(value_display(v));
  }
  return std::nullopt;
}

InferredKind infer_scalar_kind(ValueList values) {
  for (ScalarKind kind : kKindsInOrder) {
    ValueList converted;
    converted.reserve(values.size());
    bool all = true;
    for (const Value& v : values) {
      std::optional<Value> c = convert_to_kind(v, kind);
      if (!c) {
        all = false;
        break;
      }
      converted.push_back(std::move(*c));
    }
    if (!all) continue;
    if (kind == ScalarKind::Quantity && !one_unit(converted)) continue;
    return InferredKind{kind, std::move(converted)};
  }
  // Unreachable: text accepts every value.
  return InferredKind{ScalarKind::Text, std::move(values)};
}

TableBody type_table_columns(std::optional<std::vector<std::string>> header, std::vector<ValueList> rows) {
  TableBody out{std::move(rows), std::move(header)};
  const size_t count = out.column_count();
  for (size_t c = 0; c < count && !out.rows.empty(); ++c) {
    ValueList cells;
    cells.reserve(out.rows.size());
    for (ValueList& row : out.rows) cells.push_back(c < row.size() ? std::move(row[c]) : Value());
    InferredKind typed = infer_scalar_kind(std::move(cells));
    for (size_t r = 0; r < out.rows.size(); ++r) {
      ValueList& row = out.rows[r];
      if (row.size() <= c) row.resize(c + 1);
      row[c] = std::move(typed.values[r]);
    }
  }
  return out;
}

TableBody typed_array(std::vector<ValueList> rows) {
  ValueList cells;
  size_t total = 0;
  for (const ValueList& row : rows) total += row.size();
  cells.reserve(total);
  for (ValueList& row : rows)
    for (Value& cell : row) cells.push_back(std::move(cell));
  InferredKind typed = infer_scalar_kind(std::move(cells));
  // Each row takes back as many cells as it gave, so ragged rows keep their shape.
  size_t next = 0;
  for (ValueList& row : rows)
    for (Value& cell : row) cell = std::move(typed.values[next++]);
  return TableBody{std::move(rows), std::nullopt};
}

std::vector<ScalarKind> column_kinds(const TableBody& table, size_t first, size_t end) {
  std::vector<ScalarKind> kinds;
  kinds.reserve(end > first ? end - first : 0);
  for (size_t c = first; c < end; ++c) {
    ScalarKind kind = ScalarKind::Text;
    for (const ValueList& row : table.rows) {
      if (c < row.size() && !row[c].is_null()) {
        kind = kind_of_cell(row[c]);
        break;
      }
    }
    kinds.push_back(kind);
  }
  return kinds;
}

Value column_types_value(const TableBody& table) {
  ValueList names;
  for (ScalarKind kind : column_kinds(table, 0, table.column_count()))
    names.push_back(Value::make_text(scalar_kind_name(kind)));
  return Value::make_list(std::move(names));
}

}  // namespace tolvo
