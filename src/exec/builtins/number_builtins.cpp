#include "exec/builtins/number_builtins.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string>

#include "core/value/number.h"
#include "core/value/quantity.h"
#include "core/value/read.h"
#include "exec/builtins/args.h"
#include "exec/run/frame.h"

namespace tolvo {
namespace {

enum class Rounding { Nearest, Down, Up };

Value number_builtins_float_or_null(double x) { return std::isfinite(x) ? Value::make_float(x) : Value::null(); }

// The numeric reading of the literal argument at `index`; none when it is
// absent, not a literal, or has no numeric reading.
std::optional<double> literal_number(const Command& call, std::size_t index) {
  if (index >= call.args.size()) return std::nullopt;
  const ArgLiteral* lit = call.args[index].as<ArgLiteral>();
  if (!lit) return std::nullopt;
  return value_as_f64(lit->value);
}

// The digits of `round`: a literal integer first argument. Anything else
// written there is reported and rounding goes on without digits.
std::optional<int64_t> rounding_digits(const Command& call) {
  if (call.name != "round" || call.args.empty()) return std::nullopt;
  const CommandArg& arg = call.args.front();
  if (const ArgLiteral* lit = arg.as<ArgLiteral>(); lit && lit->value.is_int()) return lit->value.as_int();
  record_run_error(call.name + ": the digits must be an integer, not " + argument_word(arg));
  return std::nullopt;
}

double round_whole(double x, Rounding how) {
  switch (how) {
    case Rounding::Down: return std::floor(x);
    case Rounding::Up: return std::ceil(x);
    case Rounding::Nearest: break;
  }
  return std::round(x);
}

// x rounded half away from zero to n decimals (n clamped to -30..30); x
// itself when the scaled value is not finite.
double round_to_digits(double x, int64_t n) {
  n = std::clamp<int64_t>(n, -30, 30);
  double p = 1.0;
  for (int64_t i = 0; i < (n < 0 ? -n : n); ++i) p *= 10.0;
  if (n < 0) p = 1.0 / p;
  const double scaled = x * p;
  if (!std::isfinite(scaled)) return x;
  return std::round(scaled) / p;
}

Value round_number(double x, Rounding how, std::optional<int64_t> digits) {
  if (digits) return Value::make_float(round_to_digits(x, *digits));
  const double r = round_whole(x, how);
  if (std::fabs(r) < 9.2e18) return Value::make_int(static_cast<int64_t>(r));
  return Value::make_float(r);
}

// A quantity is rounded in the unit it was written in, and its magnitude
// follows from the rounded number.
Value round_quantity(const Quantity& q, Rounding how, std::optional<int64_t> digits, const UnitReader& unit_reader) {
  const double number = q.written ? q.written->number : q.magnitude;
  const std::string unit_text = q.written ? q.written->unit : q.unit;
  const double rounded = digits ? round_to_digits(number, *digits) : round_whole(number, how);
  std::optional<UnitReading> unit = unit_reader ? unit_reader(unit_text) : std::nullopt;
  Quantity out;
  out.magnitude = unit ? rounded * unit->first : rounded;
  out.unit = q.unit;
  out.written = QuantityWritten{rounded, unit_text};
  return Value::make_quantity(std::move(out));
}

Value rounding(const Command& call, const Value& topic, Rounding how, const UnitReader& unit_reader) {
  const std::optional<int64_t> digits = rounding_digits(call);
  if (const Quantity* q = topic.if_quantity()) return round_quantity(*q, how, digits, unit_reader);
  std::optional<double> x = value_as_f64(topic);
  if (!x) return Value::null();
  return round_number(*x, how, digits);
}

Value number_value(const Command& call, const Value& topic) {
  const std::string locale = text_argument(call, 0, "");
  bool decimal_comma = false;
  if (!locale.empty()) {
    const DecimalConvention convention = locale_decimal_comma(locale);
    if (convention == DecimalConvention::NoConvention) {
      record_run_error("number: no number conventions for locale " + locale);
      return Value::null();
    }
    decimal_comma = convention == DecimalConvention::DecimalComma;
  }
  if (topic.is_int() || topic.is_float()) return topic;
  if (const std::string* text = topic.if_text()) {
    std::optional<Value> n = parse_number_value(*text, decimal_comma);
    return n ? std::move(*n) : Value::null();
  }
  return Value::null();
}

Value abs_value(const Value& topic) {
  if (topic.is_int()) {
    const int64_t n = topic.as_int();
    if (n == std::numeric_limits<int64_t>::min()) return Value::make_float(9223372036854775808.0);
    return Value::make_int(n < 0 ? -n : n);
  }
  if (topic.is_quantity()) return Value::null();
  std::optional<double> x = value_as_f64(topic);
  return x ? Value::make_float(std::fabs(*x)) : Value::null();
}

Value logarithm_or_root(const Command& call, const Value& topic) {
  if (topic.is_quantity()) return Value::null();
  std::optional<double> x = value_as_f64(topic);
  if (!x) return Value::null();
  const std::string& name = call.name;
  if (name == "log") {
    if (call.args.empty()) return number_builtins_float_or_null(std::log(*x));
    std::optional<double> base = literal_number(call, 0);
    if (!base || !(*base > 0.0) || *base == 1.0) return Value::null();
    return number_builtins_float_or_null(std::log(*x) / std::log(*base));
  }
  if (name == "log2") return number_builtins_float_or_null(std::log2(*x));
  if (name == "log10") return number_builtins_float_or_null(std::log10(*x));
  if (name == "exp") return number_builtins_float_or_null(std::exp(*x));
  return number_builtins_float_or_null(std::sqrt(*x));
}

// base^e exactly by repeated squaring; none when a step overflows.
std::optional<int64_t> exact_power(int64_t base, uint64_t e) {
  int64_t result = 1;
  while (e != 0) {
    if ((e & 1) != 0 && __builtin_mul_overflow(result, base, &result)) return std::nullopt;
    e >>= 1;
    if (e != 0 && __builtin_mul_overflow(base, base, &base)) return std::nullopt;
  }
  return result;
}

Value power(const Command& call, const Value& topic) {
  if (topic.is_quantity()) return Value::null();
  const ArgLiteral* lit = call.args.empty() ? nullptr : call.args.front().as<ArgLiteral>();
  if (lit && topic.is_int() && lit->value.is_int() && lit->value.as_int() >= 0) {
    const int64_t e = lit->value.as_int();
    if (e < (int64_t{1} << 32))
      if (std::optional<int64_t> exact = exact_power(topic.as_int(), static_cast<uint64_t>(e)))
        return Value::make_int(*exact);
    return number_builtins_float_or_null(std::pow(static_cast<double>(topic.as_int()), static_cast<double>(e)));
  }
  std::optional<double> e = literal_number(call, 0);
  if (!e) {
    record_run_error("pow takes the exponent \u2014 pow(2), pow(::a; ::b)");
    return Value::null();
  }
  std::optional<double> x = value_as_f64(topic);
  return x ? number_builtins_float_or_null(std::pow(*x, *e)) : Value::null();
}

// Four numbers from the arguments, or the topic and three arguments.
std::optional<std::array<double, 4>> four_numbers(const Command& call, const Value& topic) {
  std::array<double, 4> out{};
  const bool from_topic = call.args.size() < 4;
  std::size_t next = 0;
  if (from_topic) {
    std::optional<double> t = value_as_f64(topic);
    if (!t) return std::nullopt;
    out[next++] = *t;
  }
  for (std::size_t arg = 0; next < 4; ++arg) {
    std::optional<double> v = literal_number(call, arg);
    if (!v) return std::nullopt;
    out[next++] = *v;
  }
  return out;
}

Value haversine(const Command& call, const Value& topic) {
  std::optional<std::array<double, 4>> n = four_numbers(call, topic);
  if (!n) return Value::null();
  const auto [lat1, lon1, lat2, lon2] = *n;
  const double k = std::numbers::pi / 180.0;
  const double s_lat = std::sin((lat2 - lat1) * k / 2.0);
  const double s_lon = std::sin((lon2 - lon1) * k / 2.0);
  const double a = s_lat * s_lat + std::cos(lat1 * k) * std::cos(lat2 * k) * (s_lon * s_lon);
  return number_builtins_float_or_null(std::asin(std::sqrt(a)) * 12742.0);
}

Value keyness(const Command& call, const Value& topic) {
  const std::string& name = call.name;
  if (call.args.size() < 3) {
    record_run_error(name + " takes the corpus size, then the other count and size \u2014 " + name + "(na; b; nb), " +
                     name + "(::a; ::na; ::b; ::nb)");
    return Value::null();
  }
  std::optional<std::array<double, 4>> n = four_numbers(call, topic);
  if (!n) return Value::null();
  const auto [a, na, b, nb] = *n;
  if (!(a <= na && b <= nb && a >= 0 && b >= 0 && na > 0 && nb > 0 && a + b != 0)) return Value::null();
  double result = 0.0;
  if (name == "chi2") {
    const double rest = (na - a) + (nb - b);
    if (rest == 0) return Value::null();
    const double cross = a * (nb - b) - b * (na - a);
    result = (na + nb) * (cross * cross) / ((a + b) * rest * na * nb);
  } else {
    const double e1 = na * (a + b) / (na + nb);
    const double e2 = nb * (a + b) / (na + nb);
    const double t1 = a == 0 ? 0.0 : a * std::log(a / e1);
    const double t2 = b == 0 ? 0.0 : b * std::log(b / e2);
    result = 2.0 * (t1 + t2);
  }
  if (!std::isfinite(result)) return Value::null();
  if (b / nb > a / na) result = -result;
  return Value::make_float(result);
}

std::optional<Quantity> topic_quantity(const Value& topic, const UnitReader& unit_reader) {
  if (const Quantity* q = topic.if_quantity()) return *q;
  if (const std::string* text = topic.if_text())
    if (std::optional<QuantityReading> r = parse_quantity(*text, unit_reader))
      return quantity_from_reading(std::move(*r));
  return std::nullopt;
}

Value convert(const Command& call, const Value& topic, const UnitReader& unit_reader) {
  const std::string target = text_argument(call, 0, "");
  std::optional<Quantity> q = topic_quantity(topic, unit_reader);
  if (!q) return Value::null();
  std::optional<UnitReading> unit = unit_reader ? unit_reader(target) : std::nullopt;
  if (!unit || unit->second != q->unit) return Value::null();
  q->written = QuantityWritten{q->magnitude / unit->first, target};
  return Value::make_quantity(std::move(*q));
}

}  // namespace

bool is_number_builtin(std::string_view name) {
  return name_in(name, {"number", "round", "floor", "ceil", "abs", "log", "log2", "log10", "exp", "sqrt", "pow",
                        "haversine", "quantity", "convert", "loglik", "chi2"});
}

Value eval_number_builtin(const Command& call, const Value& topic, const UnitReader& unit_reader) {
  const std::string& name = call.name;
  if (name == "number") return number_value(call, topic);
  if (name == "round") return rounding(call, topic, Rounding::Nearest, unit_reader);
  if (name == "floor") return rounding(call, topic, Rounding::Down, unit_reader);
  if (name == "ceil") return rounding(call, topic, Rounding::Up, unit_reader);
  if (name == "abs") return abs_value(topic);
  if (name == "pow") return power(call, topic);
  if (name == "haversine") return haversine(call, topic);
  if (name == "loglik" || name == "chi2") return keyness(call, topic);
  if (name == "quantity") {
    std::optional<Quantity> q = topic_quantity(topic, unit_reader);
    return q ? Value::make_quantity(std::move(*q)) : Value::null();
  }
  if (name == "convert") return convert(call, topic, unit_reader);
  return logarithm_or_root(call, topic);
}

}  // namespace tolvo
