#include "exec/builtins/scalar.h"

#include <algorithm>
#include <initializer_list>
#include <string>

#include "core/time/time_value.h"
#include "core/value/json_lines.h"
#include "core/value/read.h"
#include "core/value/text.h"
#include "exec/builtins/aggregate.h"
#include "exec/builtins/args.h"
#include "exec/builtins/bibref.h"
#include "exec/builtins/collocation.h"
#include "exec/builtins/encoding.h"
#include "exec/builtins/index_brackets.h"
#include "exec/builtins/number_builtins.h"
#include "exec/builtins/tables.h"
#include "exec/builtins/text.h"
#include "exec/builtins/translit.h"
#include "exec/builtins/time_builtins.h"
#include "exec/builtins/timex.h"
#include "exec/operand/compare.h"
#include "exec/run/frame.h"
#include "exec/stages/steps.h"
#include "exec/commands/timeline.h"

namespace tolvo {
namespace {

bool is_table_section(std::string_view name) {
  return name_in(name, {"#", "%", "@", "[]", "dim", "csv", "rows", "cell", "keys", "melt", "types", "pivot", "table",
                       "header", "values", "pretty", "columns", "flatten", "transpose", "row-to-header",
                       "header-to-row"});
}

// The header of a table, or "1" to "N" for an array.
std::vector<std::string> table_column_names(const TableBody& table) {
  if (table.header) return *table.header;
  std::vector<std::string> names;
  for (std::size_t i = 1; i <= table.column_count(); ++i) names.push_back(std::to_string(i));
  return names;
}

// A table topic as CSV or as the aligned grid, each row a record under the
// table's column names; the call's literal texts choose the columns.
Value table_topic_text(const Command& call, const TableBody& table) {
  const bool csv = call.name == "csv";
  std::vector<std::string> chosen = closing_column_names(call);
  const std::vector<std::string> names = table_column_names(table);
  std::vector<Value> rows;
  rows.reserve(table.rows.size());
  for (const ValueList& row : table.rows) {
    Record record;
    for (std::size_t c = 0; c < names.size(); ++c)
      record.push_back(RecordEntry{names[c], c < row.size() ? row[c] : Value::null()});
    rows.push_back(Value::make_record(std::move(record)));
  }
  return Value::make_text(records_text(rows, chosen.empty() ? names : chosen, csv, csv_delimiter(call)));
}

// The topic's time text resolved against the anchor its literal argument gives (an expression
// argument arrives bound to its value); an anchor that reads as no time resolves without one.
Value time_anchor_value(const Command& call, const Value& topic) {
  const ArgLiteral* anchor = call.args.empty() ? nullptr : call.args.front().as<ArgLiteral>();
  if (!anchor) {
    record_run_error("time_anchor takes the anchor \u2014 time_anchor(1899-10-06), time_anchor($.d)");
    return Value::null();
  }
  std::optional<std::string> label = timeline_label(topic);
  if (!label) return Value::null();
  std::optional<Period> period = resolve_time_value(*label, value_as_instant(anchor->value), false);
  return period ? Value::make_period(*period) : Value::null();
}

std::vector<Value> not_yet(std::string_view name) {
  record_run_error(not_yet_supported_message(name));
  return one_value(Value::null());
}

}  // namespace

std::vector<Value> eval_builtin_call(const Command& call, Value topic, const UnitReader& unit_reader) {
  const std::string& name = call.name;

  if (is_table_section(name)) {
    if (name_in(name, {"csv", "table", "pretty"})) {
      if (const TableBody* table = topic.if_table()) return one_value(table_topic_text(call, *table));
      if (name != "pretty") {
        record_run_error(name + ": on the plain pipe '" + name + "' renders a table value, not " +
                         describe_value(topic) + "; over a stream of records write '@| " + name + "'");
        return one_value(Value::null());
      }
      return one_value(Value::make_text(pretty_value_text(topic)));
    }
    if (name == "melt" || name == "pivot") {
      std::vector<Value> items;
      if (std::optional<ValueList> list = topic.is_list() ? take_list(std::move(topic)) : std::nullopt)
        items = std::move(*list);
      else
        items.push_back(std::move(topic));
      return one_value(make_list_value(eval_builtin_aggregate(call, std::move(items), unit_reader)));
    }
    if (is_table_builtin(name) || is_index_builtin(name)) {
      std::expected<Value, std::string> result = is_index_builtin(name) ? eval_index_builtin(call, topic)
                                                                        : eval_table_builtin(call, std::move(topic));
      if (result) return one_value(std::move(*result));
      record_run_error(name + ": " + result.error());
      return one_value(Value::null());
    }
    return not_yet(name);
  }

  const bool value_rendering = name == "json" || name == "jsonl" || name == "lusp";
  if (!value_rendering && (topic.is_table() || topic.is_library())) {
    record_run_error(table_refusal_note(name, topic));
    return one_value(Value::null());
  }

  if (name == "json" || name == "jsonl") return one_value(Value::make_text(json_text(topic)));
  // One topic is a stream of one value, a table's rows included: the whole-context writer serves.
  if (name == "lusp") return eval_builtin_aggregate(call, one_value(std::move(topic)), unit_reader);
  if (name == "link") return one_value(std::move(topic));
  if (name == "default") {
    if (!topic.is_null()) return one_value(std::move(topic));
    if (!call.args.empty())
      if (const ArgLiteral* lit = call.args[0].as<ArgLiteral>()) return one_value(lit->value);
    return one_value(Value::null());
  }
  if (name == "time_anchor") return one_value(time_anchor_value(call, topic));
  if (name == "timex") return eval_timex(call, topic);
  if (is_encoding_builtin(name)) return one_value(eval_encoding_builtin(call, topic));
  if (is_text_builtin(name)) return eval_text_builtin(call, topic);
  if (name == "bibref") return one_value(eval_bibref(call, topic));
  if (is_translit_builtin(name)) return eval_translit_builtin(call, topic);
  if (is_number_builtin(name)) return one_value(eval_number_builtin(call, topic, unit_reader));
  if (is_time_builtin(name)) return one_value(eval_time_builtin(call, topic, unit_reader));
  if (is_collocation_measure(name)) return one_value(eval_collocation_measure(call, topic));

  record_run_error("command '" + name + "' has no implementation");
  return one_value(std::move(topic));
}

}  // namespace tolvo
