#include "exec/builtins/corpus.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>

#include "core/value/order.h"
#include "core/value/read.h"
#include "core/value/text.h"
#include "exec/builtins/args.h"
#include "exec/builtins/value_passes.h"
#include "exec/run/frame.h"

namespace tolvo {

namespace {

// Generators refuse a result past this many values as soon as the count passes it.
constexpr std::uint64_t kMaxResultValues = 10000000;

std::vector<Value> refuse_cap(const std::string& name) {
  record_run_error(name + ": the result would hold more than " + std::to_string(kMaxResultValues) + " values");
  return one_value(Value::null());
}

Value float_or_null(double x) { return std::isfinite(x) ? Value::make_float(x) : Value::null(); }

// The numeric readings above zero, in stream order.
std::vector<double> positive_counts(const std::vector<Value>& values) {
  std::vector<double> out;
  for (const Value& v : values)
    if (std::optional<double> x = value_as_f64(v); x && *x > 0) out.push_back(*x);
  return out;
}

// The count of each distinct non-null value, in first-occurrence order.
std::vector<std::pair<Value, std::size_t>> value_counts(const std::vector<Value>& values,
                                                        const UnitReader& reader) {
  const SortKeyCounts counts = count_sort_keys(values, reader);
  std::vector<std::pair<Value, std::size_t>> out;
  for (Value& v : distinct_non_null_values(values, reader)) {
    const std::size_t n = counts.at(value_sort_key(v, reader));
    out.emplace_back(std::move(v), n);
  }
  return out;
}

Value entropy(const std::vector<Value>& values, const UnitReader& reader) {
  bool numeric = false;
  bool all_numeric = true;
  for (const Value& v : values) {
    if (v.is_null()) continue;
    numeric = true;
    if (!value_as_f64(v)) all_numeric = false;
  }
  std::vector<double> counts;
  if (numeric && all_numeric) {
    counts = positive_counts(values);
  } else {
    for (const auto& [v, n] : value_counts(values, reader)) counts.push_back(static_cast<double>(n));
  }
  double total = 0;
  for (double c : counts) total += c;
  if (!(total > 0)) return Value::null();
  double h = 0;
  for (double c : counts) {
    const double p = c / total;
    h -= p * std::log2(p);
  }
  return float_or_null(h);
}

Value ttr(const std::vector<Value>& values, const UnitReader& reader) {
  std::size_t tokens = 0;
  for (const Value& v : values)
    if (!v.is_null()) ++tokens;
  if (tokens == 0) return Value::null();
  return Value::make_float(static_cast<double>(count_sort_keys(values, reader).size()) / static_cast<double>(tokens));
}

Value yule_k(const std::vector<Value>& values) {
  double n = 0;
  double s = 0;
  for (double c : positive_counts(values)) {
    n += c;
    s += c * c;
  }
  if (!(n > 0)) return Value::null();
  return float_or_null(10000.0 * (s - n) / (n * n));
}

std::vector<Value> frequencies(const Command& call, const std::vector<Value>& values, const UnitReader& reader) {
  std::vector<std::pair<Value, std::size_t>> entries = value_counts(values, reader);
  std::stable_sort(entries.begin(), entries.end(), [&](const auto& a, const auto& b) {
    if (a.second != b.second) return a.second > b.second;
    return compare_values(a.first, b.first, reader) < 0;
  });
  std::size_t from = 0;
  std::size_t to = entries.size();
  const std::size_t n = entries.size();
  if (!call.args.empty()) {
    if (const ArgRange* range = call.args[0].as<ArgRange>()) {
      auto resolve = [n](std::int64_t p) -> long double { return p < 0 ? static_cast<long double>(n) + p + 1 : p; };
      long double a = range->has_start ? resolve(range->start) : 1;
      long double b = range->has_end ? resolve(range->end) : static_cast<long double>(n);
      a = std::max<long double>(a, 1);
      b = std::min<long double>(b, static_cast<long double>(n));
      if (b < a) return {};
      from = static_cast<std::size_t>(a - 1);
      to = static_cast<std::size_t>(b);
    } else if (const ArgLiteral* lit = call.args[0].as<ArgLiteral>(); lit && lit->value.is_int()) {
      const std::int64_t k = lit->value.as_int();
      const std::uint64_t magnitude = k < 0 ? (k == INT64_MIN ? UINT64_MAX : static_cast<std::uint64_t>(-k))
                                            : static_cast<std::uint64_t>(k);
      const std::size_t keep = magnitude < n ? static_cast<std::size_t>(magnitude) : n;
      if (k >= 0) to = keep;
      else from = n - keep;
    }
  }
  std::vector<Value> out;
  out.reserve(to - from);
  for (std::size_t i = from; i < to; ++i)
    out.push_back(Value::make_record(Record{RecordEntry{"value", std::move(entries[i].first)},
                                            RecordEntry{"n", Value::make_int(static_cast<std::int64_t>(entries[i].second))}}));
  return out;
}

// The integer literal at `index` raised to `floor`, the fallback when absent.
std::size_t size_argument(const Command& call, std::size_t index, std::int64_t fallback, std::int64_t floor) {
  std::optional<std::int64_t> n = int_argument(call, index);
  const std::int64_t v = n ? std::max(*n, floor) : fallback;
  return static_cast<std::size_t>(v);
}

std::vector<Value> ngrams(const std::string& name, std::size_t n, const std::vector<Value>& values) {
  std::vector<Value> out;
  if (values.size() < n) return out;
  const std::size_t count = values.size() - n + 1;
  if (static_cast<long double>(count) * n > kMaxResultValues) return refuse_cap(name);
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i)
    out.push_back(Value::make_list(ValueList(values.begin() + static_cast<std::ptrdiff_t>(i),
                                             values.begin() + static_cast<std::ptrdiff_t>(i + n))));
  return out;
}

// Depth-first from each start, nearest next position first; an explicit stack keeps long grams
// off the call stack.
std::vector<Value> skipgrams(const std::string& name, std::size_t n, std::size_t k, const std::vector<Value>& values) {
  std::vector<Value> out;
  std::uint64_t held = 0;
  std::vector<std::size_t> gram;
  gram.reserve(n);
  for (std::size_t start = 0; start < values.size(); ++start) {
    gram.assign(1, start);
    // The next position to try after each member of the gram.
    std::vector<std::size_t> next{start + 1};
    while (!gram.empty()) {
      if (gram.size() == n) {
        held += n;
        if (held > kMaxResultValues) return refuse_cap(name);
        ValueList items;
        items.reserve(n);
        for (std::size_t p : gram) items.push_back(values[p]);
        out.push_back(Value::make_list(std::move(items)));
        gram.pop_back();
        next.pop_back();
        continue;
      }
      const std::size_t current = gram.back();
      std::size_t& candidate = next.back();
      if (candidate < values.size() && candidate - current <= k + 1) {
        const std::size_t p = candidate++;
        gram.push_back(p);
        next.push_back(p + 1);
      } else {
        gram.pop_back();
        next.pop_back();
      }
    }
  }
  return out;
}

// C(m, n), saturating past the cap.
std::uint64_t combination_count(std::size_t m, std::size_t n) {
  long double c = 1;
  for (std::size_t i = 0; i < n; ++i) {
    c = c * static_cast<long double>(m - i) / static_cast<long double>(i + 1);
    if (c > static_cast<long double>(kMaxResultValues) * 2) return UINT64_MAX;
  }
  return static_cast<std::uint64_t>(std::llround(c));
}

std::vector<Value> combinations(const std::string& name, std::size_t n, std::vector<Value> values,
                                const UnitReader& reader) {
  std::vector<Value> items = distinct_non_null_values(std::move(values), reader);
  std::stable_sort(items.begin(), items.end(),
                   [&](const Value& a, const Value& b) { return compare_values(a, b, reader) < 0; });
  std::vector<Value> out;
  if (n == 0 || items.size() < n) return out;
  const std::uint64_t count = combination_count(items.size(), n);
  if (count == UINT64_MAX || static_cast<long double>(count) * n > kMaxResultValues) return refuse_cap(name);
  out.reserve(static_cast<std::size_t>(count));
  std::vector<std::size_t> at(n);
  for (std::size_t i = 0; i < n; ++i) at[i] = i;
  const std::size_t m = items.size();
  while (true) {
    ValueList gram;
    gram.reserve(n);
    for (std::size_t p : at) gram.push_back(items[p]);
    out.push_back(Value::make_list(std::move(gram)));
    std::size_t i = n;
    while (i > 0 && at[i - 1] == m - n + (i - 1)) --i;
    if (i == 0) break;
    ++at[i - 1];
    for (std::size_t j = i; j < n; ++j) at[j] = at[j - 1] + 1;
  }
  return out;
}

Value jaccard(const Command& call, const std::vector<Value>& values, const UnitReader& reader) {
  std::vector<Value> other;
  for (const CommandArg& arg : call.args) {
    const ArgLiteral* lit = arg.as<ArgLiteral>();
    if (!lit) {
      record_run_error("jaccard takes the other set as a list \u2014 jaccard(@(\"a\"; \"b\"))");
      return Value::null();
    }
    if (const ValueList* items = lit->value.if_list()) other.insert(other.end(), items->begin(), items->end());
    else other.push_back(lit->value);
  }
  const SortKeyCounts a = count_sort_keys(values, reader);
  const SortKeyCounts b = count_sort_keys(other, reader);
  std::size_t both = 0;
  for (const auto& entry : a)
    if (b.contains(entry.first)) ++both;
  const std::size_t either = a.size() + b.size() - both;
  if (either == 0) return Value::null();
  return Value::make_float(static_cast<double>(both) / static_cast<double>(either));
}

// Factors of one direction: a factor closes each time the running type-token ratio falls to the
// threshold; the rest counts as a partial factor.
double mtld_factors(const std::vector<std::string>& tokens, bool forward, double threshold) {
  std::unordered_set<std::string> seen;
  double factors = 0;
  std::size_t t = 0;
  double ratio = 1;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    seen.insert(tokens[forward ? i : tokens.size() - 1 - i]);
    ++t;
    ratio = static_cast<double>(seen.size()) / static_cast<double>(t);
    if (threshold >= ratio) {
      factors += 1;
      seen.clear();
      t = 0;
    }
  }
  if (t > 0) factors += (1 - ratio) / (1 - threshold);
  return factors;
}

Value mtld(const Command& call, const std::vector<Value>& values) {
  double threshold = 0.72;
  if (!call.args.empty()) {
    const ArgLiteral* lit = call.args[0].as<ArgLiteral>();
    if (!lit || !lit->value.is_float() || !(lit->value.as_float() > 0 && lit->value.as_float() < 1)) {
      record_run_error("mtld takes a type-token ratio between 0 and 1 \u2014 mtld(0.72)");
      return Value::null();
    }
    threshold = lit->value.as_float();
  }
  if (values.empty()) return Value::null();
  std::vector<std::string> tokens;
  tokens.reserve(values.size());
  for (const Value& v : values) {
    std::string text;
    if (!v.is_null()) value_display(v, text);
    tokens.push_back(std::move(text));
  }
  const double n = static_cast<double>(tokens.size());
  const double forward = mtld_factors(tokens, true, threshold);
  const double backward = mtld_factors(tokens, false, threshold);
  const double a = forward > 0 ? n / forward : INFINITY;
  const double b = backward > 0 ? n / backward : INFINITY;
  if (!std::isfinite(a) || !std::isfinite(b)) return Value::null();
  return float_or_null((a + b) / 2);
}

}  // namespace

bool is_corpus_builtin(std::string_view name) {
  return name_in(name, {"entropy", "ttr", "hapax", "jaccard", "yule_k", "mtld", "frequencies", "ngrams", "bigrams", "trigrams",
                        "skipgrams", "combinations", "pairs", "triples"});
}

std::vector<Value> eval_corpus_builtin(const Command& call, std::vector<Value> values, const UnitReader& reader) {
  const std::string& name = call.name;
  if (name == "entropy") return one_value(entropy(values, reader));
  if (name == "ttr") return one_value(ttr(values, reader));
  if (name == "yule_k") return one_value(yule_k(values));
  if (name == "jaccard") return one_value(jaccard(call, values, reader));
  if (name == "mtld") return one_value(mtld(call, values));
  if (name == "hapax") {
    const SortKeyCounts counts = count_sort_keys(values, reader);
    return hapax_values(std::move(values), counts, reader);
  }
  if (name == "frequencies") return frequencies(call, values, reader);
  if (name == "bigrams") return ngrams(name, 2, values);
  if (name == "trigrams") return ngrams(name, 3, values);
  if (name == "ngrams") return ngrams(name, size_argument(call, 0, 2, 1), values);
  if (name == "skipgrams") {
    const std::size_t n = size_argument(call, 0, 2, 1);
    const std::size_t k = call.args.size() > 1 ? size_argument(call, 1, 0, 0) : 0;
    return skipgrams(name, n, k, values);
  }
  const std::size_t n = name == "pairs" ? 2 : name == "triples" ? 3 : size_argument(call, 0, 2, 0);
  return combinations(name, n, std::move(values), reader);
}

}  // namespace tolvo
