#include "exec/builtins/reshape.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>

#include "core/syntax/unparse.h"
#include "core/value/text.h"
#include "exec/operand/compare.h"

namespace tolvo {

namespace {

// A pivot refuses a wide form larger than this as soon as its rows and columns pass it.
constexpr std::uint64_t kReshapeMaxResultValues = 10000000;

std::string display(const Value& v) {
  std::string out;
  value_display(v, out);
  return out;
}

// Literal texts give one name each, literal lists the texts among their items; anything else is
// passed over.
std::vector<std::string> field_name_arguments(const Command& call) {
  std::vector<std::string> names;
  for (const CommandArg& arg : call.args) {
    const ArgLiteral* lit = arg.as<ArgLiteral>();
    if (!lit) continue;
    if (lit->value.is_text()) {
      names.push_back(lit->value.as_text());
    } else if (const ValueList* items = lit->value.if_list()) {
      for (const Value& item : *items)
        if (item.is_text()) names.push_back(item.as_text());
    }
  }
  return names;
}

const Value* record_field_value(const Record& record, const std::string& name) {
  for (const RecordEntry& e : record)
    if (e.name == name) return &e.value;
  return nullptr;
}

struct PairHash {
  std::size_t operator()(const std::pair<std::size_t, std::size_t>& p) const noexcept {
    return std::hash<std::size_t>()(p.first) * 1000003u ^ std::hash<std::size_t>()(p.second);
  }
};

std::expected<std::vector<Value>, std::string> pivot(const Command& call, std::span<const Value> values) {
  const std::vector<std::string> names = field_name_arguments(call);
  if (names.size() != 0 && names.size() != 3)
    return std::unexpected(
        "pivot takes the row, column and value fields (pivot(row; column; value)), or no operand to read the first "
        "three fields by position");
  std::string row_field;
  std::vector<Value> row_values;
  std::unordered_map<std::string, std::size_t> row_index;
  std::vector<std::string> column_keys;
  std::unordered_map<std::string, std::size_t> column_index;
  std::unordered_map<std::pair<std::size_t, std::size_t>, Value, PairHash> cells;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const Record* record = values[i].if_record();
    if (!record)
      return std::unexpected("pivot: value " + std::to_string(i + 1) + " is " + describe_value(values[i]) +
                             ", not a record");
    const Value* parts[3];
    if (names.empty()) {
      if (record->size() < 3)
        return std::unexpected("pivot: record " + std::to_string(i + 1) + " has " + std::to_string(record->size()) +
                               " field(s); three are needed (row, column, value)");
      for (int k = 0; k < 3; ++k) parts[k] = &(*record)[static_cast<std::size_t>(k)].value;
    } else {
      for (int k = 0; k < 3; ++k) {
        parts[k] = record_field_value(*record, names[static_cast<std::size_t>(k)]);
        if (!parts[k])
          return std::unexpected("pivot: record " + std::to_string(i + 1) + " has no field '" +
                                 names[static_cast<std::size_t>(k)] + "'");
      }
    }
    if (i == 0) row_field = names.empty() ? record->front().name : names[0];
    std::string row_key = display(*parts[0]);
    auto [row_at, new_row] = row_index.try_emplace(row_key, row_values.size());
    if (new_row) row_values.push_back(*parts[0]);
    std::string column_key = display(*parts[1]);
    auto [column_at, new_column] = column_index.try_emplace(column_key, column_keys.size());
    if (new_column) column_keys.push_back(column_key);
    if ((new_row || new_column) &&
        static_cast<std::uint64_t>(row_values.size()) * (column_keys.size() + 1) > kReshapeMaxResultValues)
      return std::unexpected("pivot: the result would hold more than " + std::to_string(kReshapeMaxResultValues) + " values");
    auto [cell, fresh] = cells.try_emplace({row_at->second, column_at->second}, *parts[2]);
    if (!fresh)
      return std::unexpected("pivot: two values for row '" + row_key + "', column '" + column_key + "' (" +
                             display(cell->second) + " and " + display(*parts[2]) + "); aggregate before the pivot");
  }
  std::vector<Value> out;
  out.reserve(row_values.size());
  for (std::size_t r = 0; r < row_values.size(); ++r) {
    Record record;
    record.reserve(column_keys.size() + 1);
    record.push_back(RecordEntry{row_field, std::move(row_values[r])});
    for (std::size_t c = 0; c < column_keys.size(); ++c) {
      auto found = cells.find({r, c});
      record.push_back(RecordEntry{column_keys[c], found == cells.end() ? Value::null() : std::move(found->second)});
    }
    out.push_back(Value::make_record(std::move(record)));
  }
  return out;
}

std::string option_label(const Command& call, std::string_view name, std::string_view fallback) {
  for (const CommandArg& arg : call.args) {
    const ArgOption* option = arg.as<ArgOption>();
    if (!option || option->name != name) continue;
    if (!option->value) return "";
    if (const LiteralExpr* lit = option->value->as<LiteralExpr>()) return display(lit->value);
    return unparse_expr(*option->value);
  }
  return std::string(fallback);
}

std::expected<std::vector<Value>, std::string> melt(const Command& call, std::span<const Value> values) {
  const std::vector<std::string> ids = field_name_arguments(call);
  const std::string name_label = option_label(call, "--name", "name");
  const std::string value_label = option_label(call, "--value", "value");
  std::vector<Value> out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const Record* record = values[i].if_record();
    if (!record)
      return std::unexpected("melt: value " + std::to_string(i + 1) + " is " + describe_value(values[i]) +
                             ", not a record");
    Record id_fields;
    id_fields.reserve(ids.size());
    for (const std::string& id : ids) {
      const Value* v = record_field_value(*record, id);
      id_fields.push_back(RecordEntry{id, v ? *v : Value::null()});
    }
    for (const RecordEntry& e : *record) {
      if (std::find(ids.begin(), ids.end(), e.name) != ids.end()) continue;
      Record row = id_fields;
      row.push_back(RecordEntry{name_label, Value::make_text(e.name)});
      row.push_back(RecordEntry{value_label, e.value});
      out.push_back(Value::make_record(std::move(row)));
    }
  }
  return out;
}

}  // namespace

bool is_reshape_builtin(std::string_view name) { return name == "pivot" || name == "melt"; }

std::expected<std::vector<Value>, std::string> eval_reshape_builtin(const Command& call, std::span<const Value> values) {
  return call.name == "pivot" ? pivot(call, values) : melt(call, values);
}

}  // namespace tolvo
