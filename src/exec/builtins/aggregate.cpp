#include "exec/builtins/aggregate.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <span>

#include "core/memory/free_elsewhere.h"
#include "core/syntax/unparse.h"
#include "core/time/instant.h"
#include "core/value/json_lines.h"
#include "core/value/order.h"
#include "exec/builtins/corpus.h"
#include "exec/builtins/index_brackets.h"
#include "exec/builtins/reshape.h"
#include "exec/builtins/tables.h"
#include "core/value/quantity.h"
#include "core/value/read.h"
#include "core/value/text.h"
#include "exec/builtins/args.h"
#include "exec/builtins/value_passes.h"
#include "exec/builtins/value_sort.h"
#include "exec/operand/compare.h"
#include "exec/render/lusp_document.h"
#include "exec/run/frame.h"
#include "exec/stages/steps.h"

namespace tolvo {
namespace {

std::vector<Value> refuse(std::string message) {
  record_run_error(std::move(message));
  return one_value(Value::null());
}

// ---------------------------------------------------------------------------
// Quantity streams.

struct QuantityStream {
  enum Kind { NoQuantities, Mixed, Quantities } kind = NoQuantities;
  std::string unit;
  std::vector<double> magnitudes;
  std::optional<std::string> written_unit;
  double scale = 1.0;  // SI magnitude per authored unit
};

QuantityStream read_quantity_stream(std::span<const Value> values, const UnitReader& unit_reader) {
  QuantityStream s;
  if (std::none_of(values.begin(), values.end(), [](const Value& v) { return v.is_quantity(); }))
    return s;
  bool authored = true;
  bool have_scale = false;
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Stopped, the stream reads as mixed: it answers nothing.
    if (run_interrupted_at_tick()) {
      s.kind = QuantityStream::Mixed;
      return s;
    }
    std::optional<Quantity> q;
    if (const Quantity* p = values[i].if_quantity()) {
      q = *p;
    } else if (const std::string* t = values[i].if_text()) {
      if (auto r = parse_quantity(*t, unit_reader)) q = quantity_from_reading(std::move(*r));
    }
    if (!q || (i > 0 && q->unit != s.unit)) {
      s.kind = QuantityStream::Mixed;
      return s;
    }
    if (i == 0) s.unit = q->unit;
    s.magnitudes.push_back(q->magnitude);
    if (authored) {
      if (!q->written || q->written->number == 0.0 || (i > 0 && q->written->unit != *s.written_unit)) {
        authored = false;
      } else {
        if (i == 0) s.written_unit = q->written->unit;
        if (!have_scale) {
          s.scale = q->magnitude / q->written->number;
          have_scale = true;
        }
      }
    }
  }
  if (!authored) s.written_unit.reset();
  s.kind = QuantityStream::Quantities;
  return s;
}

Value stream_quantity(const QuantityStream& s, double magnitude) {
  Quantity q;
  q.magnitude = magnitude;
  q.unit = s.unit;
  if (s.written_unit) q.written = QuantityWritten{magnitude / s.scale, *s.written_unit};
  return Value::make_quantity(std::move(q));
}

// ---------------------------------------------------------------------------
// Numbers.

std::vector<double> collect_numbers(std::span<const Value> values) {
  std::vector<double> out;
  for (const Value& v : values) {
    if (run_interrupted_at_tick()) return {};
    if (std::optional<double> f = value_as_f64(v)) out.push_back(*f);
  }
  return out;
}

bool all_ints(std::span<const Value> values) {
  return std::all_of(values.begin(), values.end(), [](const Value& v) { return v.is_int(); });
}
bool any_duration(std::span<const Value> values) {
  return std::any_of(values.begin(), values.end(), [](const Value& v) { return v.is_duration(); });
}
std::optional<std::vector<Duration>> all_durations(std::span<const Value> values) {
  std::vector<Duration> out;
  for (const Value& v : values) {
    std::optional<Duration> d = value_as_duration(v);
    if (!d) return std::nullopt;
    out.push_back(*d);
  }
  return out;
}

double float_sum(std::span<const double> xs) {
  double sum = -0.0;
  for (double x : xs) sum += x;
  return sum;
}

// IEEE total order: -NaN < -inf < … < -0 < +0 < … < inf < NaN.
bool total_less(double a, double b) {
  auto key = [](double d) {
    std::int64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
  };
  return key(a) < key(b);
}

template <class T, class Less>
void stable_sort_small(std::vector<T>& xs, Less less) {
  if (xs.size() <= 20) {
    for (std::size_t i = 1; i < xs.size(); ++i)
      for (std::size_t j = i; j > 0 && less(xs[j], xs[j - 1]); --j) std::swap(xs[j], xs[j - 1]);
    return;
  }
  std::stable_sort(xs.begin(), xs.end(), less);
}

Value duration_from_nanos(__int128 total) {
  const __int128 billion = 1'000'000'000;
  __int128 secs = total / billion;
  __int128 nanos = total % billion;
  if (nanos < 0) {
    nanos += billion;
    --secs;
  }
  if (secs > std::numeric_limits<std::int64_t>::max() || secs < std::numeric_limits<std::int64_t>::min())
    return Value::null();
  return Value::make_duration(Duration{static_cast<std::int64_t>(secs), static_cast<std::uint32_t>(nanos)});
}

Value aggregate_sum(std::span<const Value> values, const UnitReader& unit_reader) {
  QuantityStream qs = read_quantity_stream(values, unit_reader);
  if (qs.kind == QuantityStream::Mixed) return Value::null();
  if (qs.kind == QuantityStream::Quantities) return stream_quantity(qs, float_sum(qs.magnitudes));
  if (any_duration(values)) {
    std::optional<std::vector<Duration>> ds = all_durations(values);
    if (!ds) return Value::null();
    std::int64_t secs = 0;
    std::int64_t nanos = 0;
    for (const Duration& d : *ds) {
      if (__builtin_add_overflow(secs, d.secs, &secs)) return Value::null();
      nanos += d.nanos;  // below 2^32 each; far from overflow for any real stream
      if (nanos >= 1'000'000'000) {
        if (__builtin_add_overflow(secs, nanos / 1'000'000'000, &secs)) return Value::null();
        nanos %= 1'000'000'000;
      }
    }
    return Value::make_duration(Duration{secs, static_cast<std::uint32_t>(nanos)});
  }
  std::vector<double> xs = collect_numbers(values);
  if (xs.empty()) return Value::null();
  if (all_ints(values)) {
    std::int64_t sum = 0;
    bool overflow = false;
    for (const Value& v : values)
      if (__builtin_add_overflow(sum, v.as_int(), &sum)) {
        overflow = true;
        break;
      }
    if (!overflow) return Value::make_int(sum);
  }
  return Value::make_float(float_sum(xs));
}

Value aggregate_product(std::span<const Value> values) {
  std::size_t quantities = 0;
  bool any_number = false;
  for (const Value& v : values) {
    if (v.is_quantity()) ++quantities;
    if (value_as_f64(v)) any_number = true;
  }
  if (!values.empty() && !any_number) return Value::null();
  if (quantities >= 2) {
    record_run_error(
        "product: two quantities would multiply their units, which the unital fragment does not "
        "combine; take the magnitudes first");
    return Value::null();
  }
  if (quantities == 1) {
    double factor = 1.0;
    const Quantity* q = nullptr;
    for (const Value& v : values) {
      if (const Quantity* p = v.if_quantity()) {
        q = p;
      } else if (std::optional<double> f = value_as_f64(v)) {
        factor *= *f;
      }
    }
    Quantity out = *q;
    out.magnitude *= factor;
    if (out.written) out.written->number *= factor;
    return Value::make_quantity(std::move(out));
  }
  if (all_ints(values)) {
    std::int64_t product = 1;
    bool overflow = false;
    for (const Value& v : values)
      if (__builtin_mul_overflow(product, v.as_int(), &product)) {
        overflow = true;
        break;
      }
    if (!overflow) return Value::make_int(product);
  }
  double product = 1.0;
  for (double x : collect_numbers(values)) product *= x;
  return Value::make_float(product);
}

Value aggregate_mean(std::span<const Value> values, const UnitReader& unit_reader) {
  QuantityStream qs = read_quantity_stream(values, unit_reader);
  if (qs.kind == QuantityStream::Mixed) return Value::null();
  if (qs.kind == QuantityStream::Quantities)
    return stream_quantity(qs, float_sum(qs.magnitudes) / static_cast<double>(qs.magnitudes.size()));
  if (any_duration(values)) {
    std::optional<std::vector<Duration>> ds = all_durations(values);
    if (!ds) return Value::null();
    __int128 total = 0;
    for (const Duration& d : *ds) total += static_cast<__int128>(d.secs) * 1'000'000'000 + d.nanos;
    return duration_from_nanos(total / static_cast<__int128>(ds->size()));
  }
  std::vector<double> xs = collect_numbers(values);
  if (xs.empty()) return Value::null();
  return Value::make_float(float_sum(xs) / static_cast<double>(xs.size()));
}

std::optional<double> median_of(std::vector<double> xs) {
  if (xs.empty()) return std::nullopt;
  stable_sort_small(xs, total_less);
  const std::size_t n = xs.size();
  if (n % 2) return xs[n / 2];
  return (xs[n / 2 - 1] + xs[n / 2]) * 0.5;
}

Value aggregate_median(std::span<const Value> values, const UnitReader& unit_reader) {
  QuantityStream qs = read_quantity_stream(values, unit_reader);
  if (qs.kind == QuantityStream::Mixed) return Value::null();
  if (qs.kind == QuantityStream::Quantities) return stream_quantity(qs, *median_of(qs.magnitudes));
  if (any_duration(values) && !all_durations(values)) return Value::null();
  std::vector<double> xs = collect_numbers(values);
  const std::size_t n = xs.size();
  std::optional<double> m = median_of(std::move(xs));
  if (!m) return Value::null();
  if (n % 2 && all_ints(values)) return Value::make_int(saturating_trunc(*m));
  return Value::make_float(*m);
}

// The value at fraction q of the sorted numbers, and whether the position
// was exact.
std::optional<std::pair<double, bool>> percentile_of(std::vector<double> xs, double q) {
  if (xs.empty()) return std::nullopt;
  stable_sort_small(xs, total_less);
  const std::size_t n = xs.size();
  const double h = q * static_cast<double>(n - 1);
  const std::size_t i = std::min<std::size_t>(static_cast<std::size_t>(std::floor(h)), n - 1);
  const double frac = h - static_cast<double>(i);
  if (frac != 0.0 && i + 1 < n) return std::pair{xs[i] + (xs[i + 1] - xs[i]) * frac, false};
  return std::pair{xs[i], frac == 0.0};
}

std::vector<Value> aggregate_percentile(const Command& call, std::span<const Value> values,
                                        const UnitReader& unit_reader) {
  std::optional<double> p;
  if (!call.args.empty())
    if (const ArgLiteral* lit = call.args[0].as<ArgLiteral>()) {
      if (lit->value.is_int()) p = static_cast<double>(lit->value.as_int());
      if (lit->value.is_float()) p = lit->value.as_float();
    }
  if (!p || !(*p >= 0.0 && *p <= 100.0))
    return refuse("percentile takes a number from 0 to 100 \u2014 percentile(90)");
  const double q = *p / 100.0;
  QuantityStream qs = read_quantity_stream(values, unit_reader);
  if (qs.kind == QuantityStream::Mixed) return one_value(Value::null());
  if (qs.kind == QuantityStream::Quantities) {
    auto r = percentile_of(qs.magnitudes, q);
    return one_value(r ? stream_quantity(qs, r->first) : Value::null());
  }
  if (any_duration(values)) return one_value(Value::null());
  auto r = percentile_of(collect_numbers(values), q);
  if (!r) return one_value(Value::null());
  if (r->second && all_ints(values)) return one_value(Value::make_int(saturating_trunc(r->first)));
  return one_value(Value::make_float(r->first));
}

bool aggregate_has_sample_option(const Command& call) {
  for (const CommandArg& arg : call.args)
    if (const ArgLiteral* lit = arg.as<ArgLiteral>())
      if (const std::string* t = lit->value.if_text(); t && *t == "sample") return true;
  return false;
}

Value aggregate_spread(std::span<const Value> values, const UnitReader& unit_reader, bool sample,
                       bool deviation) {
  std::vector<double> xs;
  QuantityStream qs = read_quantity_stream(values, unit_reader);
  if (qs.kind == QuantityStream::Mixed) return Value::null();
  if (qs.kind == QuantityStream::Quantities) {
    xs = std::move(qs.magnitudes);
  } else {
    if (any_duration(values) && !all_durations(values)) return Value::null();
    xs = collect_numbers(values);
  }
  const std::size_t s = sample ? 1 : 0;
  if (xs.size() <= s) return Value::null();
  const double m = float_sum(xs) / static_cast<double>(xs.size());
  double squares = -0.0;
  for (double x : xs) squares += (x - m) * (x - m);
  double var = squares / static_cast<double>(xs.size() - s);
  double result = deviation ? std::sqrt(var) : var;
  if (!std::isfinite(result)) return Value::null();
  return Value::make_float(result);
}

bool is_rankable(const Value& v, const UnitReader& unit_reader) {
  switch (v.kind()) {
    case ValueKind::Int:
    case ValueKind::Float:
    case ValueKind::Instant:
    case ValueKind::Period:
    case ValueKind::Duration:
    case ValueKind::Quantity: return true;
    case ValueKind::Text: {
      const std::string& t = v.as_text();
      return value_as_f64(v) || parse_iso_instant(t) || parse_period(t) || parse_quantity(t, unit_reader);
    }
    default: return false;
  }
}

Value aggregate_extreme(std::span<const Value> values, const UnitReader& unit_reader, bool greatest) {
  if (read_quantity_stream(values, unit_reader).kind == QuantityStream::Mixed) return Value::null();
  const Value* best = nullptr;
  for (const Value& v : values) {
    if (run_interrupted_at_tick()) return Value::null();
    if (!is_rankable(v, unit_reader)) continue;
    if (!best) {
      best = &v;
      continue;
    }
    const std::weak_ordering c = compare_values(*best, v, unit_reader);
    const bool keep = greatest ? c > 0 : c < 0;
    if (!keep) best = &v;
  }
  return best ? *best : Value::null();
}

std::vector<Value> take_span(std::vector<Value> values, std::size_t from, std::size_t to) {
  return std::vector<Value>(std::make_move_iterator(values.begin() + static_cast<std::ptrdiff_t>(from)),
                            std::make_move_iterator(values.begin() + static_cast<std::ptrdiff_t>(to)));
}

std::size_t first_count(const Command& call) {
  std::optional<std::int64_t> n = int_argument(call, 0);
  if (!n) return 1;
  return *n < 1 ? 0 : static_cast<std::size_t>(std::min<std::int64_t>(*n, std::numeric_limits<std::int32_t>::max()));
}

std::vector<Value> sort_values(const Command& call, std::vector<Value> values, const UnitReader& unit_reader) {
  const std::vector<std::size_t> order = sort_order(call, values, unit_reader);
  if (run_interrupted()) return {};
  std::vector<Value> out;
  out.reserve(values.size());
  for (std::size_t i : order) out.push_back(std::move(values[i]));
  return out;
}

std::string join_values(const Command& call, std::span<const Value> values) {
  const std::string separator = text_argument(call, 0, "");
  std::string out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out += separator;
    value_display(values[i], out);
  }
  return out;
}

// Tables (and library values standing for one) replaced by their rows.
std::vector<Value> expand_rows(std::vector<Value> values) {
  // The common stream holds no table, and is given back as it is rather than copied.
  if (std::none_of(values.begin(), values.end(), [](const Value& v) { return v.is_table() || v.if_library(); }))
    return values;
  std::vector<Value> out;
  out.reserve(values.size());
  for (Value& v : values) {
    std::optional<Value> plain;
    const TableBody* table = table_standing_for(v, plain);
    if (!table) {
      out.push_back(std::move(v));
      continue;
    }
    for (const ValueList& row : table->rows) out.push_back(row_value(*table, row));
  }
  return out;
}

std::vector<Value> records_closing(const Command& call, std::vector<Value> values) {
  std::vector<std::string> names = closing_column_names(call);
  std::optional<std::vector<std::string>> columns;
  if (!names.empty()) columns = std::move(names);
  std::vector<Value> rows = expand_rows(std::move(values));
  return one_value(Value::make_text(records_text(rows, columns, call.name == "csv", csv_delimiter(call))));
}

}  // namespace

char csv_delimiter(const Command& call) {
  if (call.args.empty()) return ',';
  const ArgNamed* named = call.args[0].as<ArgNamed>();
  if (!named || named->name != "delimiter") return ',';
  const std::string* t = named->value.if_text();
  return t && !t->empty() ? (*t)[0] : ',';
}

std::string not_yet_supported_message(std::string_view name) {
  return std::string(name) + ": this built-in is not yet supported";
}

std::string table_refusal_note(std::string_view name, const Value& value) {
  if (value.is_library())
    return std::string(name) + ": " + describe_value(value) +
           " is a library value; '| @' exports its rows, '| %' its columns";
  return std::string(name) + ": " + describe_value(value) + " is a table; '| @' reads its rows, '| %' its columns";
}

namespace {

// The statistics read only literal arguments (a percentile, the word sample). An expression
// written as their argument would be passed over and the capsae's own items (a node's name)
// taken instead, so it is refused with the form that reads it.
std::optional<std::string> expression_argument_refusal(const Command& call) {
  static constexpr std::string_view statistics[] = {"count", "sum", "product", "mean", "avg", "median", "percentile",
                                                    "std", "stddev", "var", "variance", "min", "max"};
  if (std::find(std::begin(statistics), std::end(statistics), call.name) == std::end(statistics)) return std::nullopt;
  for (const CommandArg& arg : call.args)
    if (const ArgExpr* e = arg.as<ArgExpr>())
      return "'" + call.name + "' applies no argument to each item; project the value first \u2014 '" +
             unparse_expr(e->expr) + " @| " + call.name + "'";
  return std::nullopt;
}

}  // namespace

namespace {

// What it does not keep of `values` stays there for the caller to free.
std::vector<Value> eval_aggregate(const Command& call, std::vector<Value>& values, const UnitReader& unit_reader,
                                  bool spread_lists) {
  const std::string& name = call.name;
  for (const Value& v : values) {
    if (!v.is_table() && !v.is_library()) continue;
    const bool table_aware =
        name_in(name, {"#", "%", "@", "[]", "dim", "csv", "rows", "cell", "keys", "json", "lusp", "last", "types",
                      "jsonl", "table", "count", "first", "header", "values", "pretty", "columns", "flatten",
                      "reverse", "transpose", "row-to-header", "header-to-row"});
    if (!table_aware) return refuse(table_refusal_note(name, v));
    break;
  }
  if (is_corpus_builtin(name)) return eval_corpus_builtin(call, std::move(values), unit_reader);
  if (is_reshape_builtin(name)) {
    std::expected<std::vector<Value>, std::string> records = eval_reshape_builtin(call, values);
    if (!records) return refuse(std::move(records.error()));
    return std::move(*records);
  }
  if (is_table_builtin(name) || is_index_builtin(name)) {
    // A stream of one record, table or library value is read as that value, any other as the list of its values.
    Value input = values.size() == 1 && (values[0].is_record() || values[0].is_table() || values[0].is_library())
                      ? std::move(values[0])
                      : Value::make_list(std::move(values));
    std::expected<Value, std::string> result =
        is_index_builtin(name) ? eval_index_builtin(call, input) : eval_table_builtin(call, std::move(input));
    if (!result) return refuse(name + ": " + result.error());
    // A list reading is its items, each a value of the stream: `keys` of one record gives its
    // field names one by one, so that the next stage counts or filters them.
    if (spread_lists && result->is_list()) return std::move(*take_list(std::move(*result)));
    return one_value(std::move(*result));
  }
  if (name_in(name, {"csv", "pretty", "table"})) return records_closing(call, std::move(values));
  if (name == "json" || name == "jsonl") {
    std::vector<Value> rows = expand_rows(std::move(values));
    if (name == "json") {
      // The array is written into the one text, its brackets too, not copied around them.
      JsonLinesText array(rows.size(), ", ", "[");
      for (const Value& row : rows) array.add(row);
      return one_value(Value::make_text(std::move(array).take("]")));
    }
    return one_value(Value::make_text(json_joined(rows, "\n")));
  }
  if (name == "lusp") {
    std::optional<std::string> document = lusp_document(expand_rows(std::move(values)));
    return one_value(document ? Value::make_text(std::move(*document)) : Value::null());
  }
  if (std::optional<std::string> refusal = expression_argument_refusal(call)) return refuse(std::move(*refusal));
  if (name == "count") return one_value(Value::make_int(static_cast<std::int64_t>(values.size())));
  if (name == "sum") return one_value(aggregate_sum(values, unit_reader));
  if (name == "product") return one_value(aggregate_product(values));
  if (name == "mean" || name == "avg") return one_value(aggregate_mean(values, unit_reader));
  if (name == "median") return one_value(aggregate_median(values, unit_reader));
  if (name == "percentile") return aggregate_percentile(call, values, unit_reader);
  if (name_in(name, {"std", "stddev", "var", "variance"}))
    return one_value(aggregate_spread(values, unit_reader, aggregate_has_sample_option(call), name == "std" || name == "stddev"));
  if (name == "min" || name == "max") return one_value(aggregate_extreme(values, unit_reader, name == "max"));
  if (name == "first") {
    const std::size_t n = std::min(first_count(call), values.size());
    return take_span(std::move(values), 0, n);
  }
  if (name == "last") {
    const std::size_t n = std::min(first_count(call), values.size());
    const std::size_t size = values.size();
    return take_span(std::move(values), size - n, size);
  }
  if (name == "reverse") {
    std::reverse(values.begin(), values.end());
    return std::move(values);
  }
  if (name == "unique") return distinct_values(std::move(values), unit_reader);
  if (name == "join") return one_value(Value::make_text(join_values(call, values)));
  if (name == "sort") return sort_values(call, std::move(values), unit_reader);
  return std::move(values);
}

// The values a stopped built-in was given are freed elsewhere: a million of them take longer to
// free than Ctrl-C may wait.
std::vector<Value> eval_aggregate_freeing(const Command& call, std::vector<Value> values,
                                          const UnitReader& unit_reader, bool spread_lists) {
  std::vector<Value> out = eval_aggregate(call, values, unit_reader, spread_lists);
  if (values.size() >= kFreedHereBelow && run_interrupted()) free_elsewhere(values);
  return out;
}

}  // namespace

std::vector<Value> eval_builtin_aggregate(const Command& call, std::vector<Value> values,
                                          const UnitReader& unit_reader) {
  return eval_aggregate_freeing(call, std::move(values), unit_reader, true);
}

std::vector<Value> eval_builtin_aggregate_of_items(const Command& call, std::vector<Value> values,
                                                   const UnitReader& unit_reader) {
  return eval_aggregate_freeing(call, std::move(values), unit_reader, false);
}

}  // namespace tolvo
