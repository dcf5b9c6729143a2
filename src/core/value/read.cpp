#include "core/value/read.h"

#include <cmath>
#include <limits>
#include <string>

#include "core/time/duration.h"
#include "core/value/number.h"
#include "core/value/quantity.h"

namespace tolvo {

std::optional<Value> value_to_number(const Value& value) {
  switch (value.kind()) {
    case ValueKind::Int:
    case ValueKind::Float: return value;
    case ValueKind::Text: return parse_number_value(value.as_text(), false);
    default: return std::nullopt;
  }
}

std::optional<double> value_as_f64(const Value& value) {
  switch (value.kind()) {
    case ValueKind::Int: return static_cast<double>(value.as_int());
    case ValueKind::Float: return value.as_float();
    case ValueKind::Text: {
      std::optional<Value> n = parse_number_value(value.as_text(), false);
      if (!n) return std::nullopt;
      return n->is_int() ? static_cast<double>(n->as_int()) : n->as_float();
    }
    case ValueKind::Quantity: return value.as_quantity().magnitude;
    default: return std::nullopt;
  }
}

int64_t saturating_trunc(double f) {
  if (std::isnan(f)) return 0;
  if (f >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (f <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(f);
}

std::optional<Period> value_as_instant(const Value& value) {
  switch (value.kind()) {
    case ValueKind::Int: return period_from_parts(value.as_int(), 1, 1, 0, 0, 0, Grain::Year);
    case ValueKind::Text: {
      if (std::optional<Period> p = parse_calendar_text(value.as_text())) return p;
      std::optional<Instant> i = parse_iso_instant(value.as_text());
      if (!i) return std::nullopt;
      return period_of_instant(i->secs, i->nanos, i->offset.has_value());
    }
    case ValueKind::Instant: {
      const Instant& i = value.as_instant();
      return period_of_instant(i.secs, i.nanos, i.offset.has_value());
    }
    case ValueKind::Period: return value.as_period();
    default: return std::nullopt;
  }
}

std::optional<std::pair<int64_t, uint32_t>> value_as_timestamp(const Value& value) {
  switch (value.kind()) {
    case ValueKind::Int: return std::pair<int64_t, uint32_t>{value.as_int(), 0};
    case ValueKind::Float: {
      // Saturating floor split; a fraction that rounds to a whole second
      // carries into the seconds.
      std::optional<Duration> d = split_float_seconds(value.as_float());
      if (!d) return std::nullopt;
      return std::pair<int64_t, uint32_t>{d->secs, d->nanos};
    }
    case ValueKind::Text: {
      std::optional<Instant> i = parse_iso_instant(value.as_text());
      if (!i) return std::nullopt;
      return std::pair<int64_t, uint32_t>{i->secs, i->nanos};
    }
    case ValueKind::Instant:
      return std::pair<int64_t, uint32_t>{value.as_instant().secs, value.as_instant().nanos};
    case ValueKind::Period: return std::pair<int64_t, uint32_t>{value.as_period().start, 0};
    default: return std::nullopt;
  }
}

std::optional<Duration> value_as_duration(const Value& value) {
  switch (value.kind()) {
    case ValueKind::Int: return Duration{value.as_int(), 0};
    case ValueKind::Float: return split_float_seconds(value.as_float());
    case ValueKind::Text: return parse_period(value.as_text());
    case ValueKind::Duration: return value.as_duration();
    default: return std::nullopt;
  }
}

std::optional<Duration> duration_reading(const Value& value, const UnitReader& unit_reader) {
  if (std::optional<Duration> d = value_as_duration(value)) return d;
  if (const std::string* text = value.if_text()) return parse_duration_quantity(*text, unit_reader);
  return std::nullopt;
}

namespace {

struct Magnitude {
  double magnitude;
  std::string unit;
};

std::optional<Magnitude> as_quantity(const Value& v, const UnitReader& unit_reader) {
  if (const Quantity* q = v.if_quantity()) return Magnitude{q->magnitude, q->unit};
  if (const std::string* t = v.if_text()) {
    std::optional<QuantityReading> r = parse_quantity(*t, unit_reader);
    if (r) return Magnitude{r->magnitude, std::move(r->unit)};
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::pair<double, double>> quantity_pair(const Value& a, const Value& b,
                                                       const UnitReader& unit_reader) {
  std::optional<Magnitude> left = as_quantity(a, unit_reader);
  std::optional<Magnitude> right = as_quantity(b, unit_reader);
  if (left && right) {
    if (left->unit != right->unit) return std::nullopt;
    return std::pair{left->magnitude, right->magnitude};
  }
  if (left) {
    std::optional<double> n = value_as_f64(b);
    if (!n) return std::nullopt;
    return std::pair{left->magnitude, *n};
  }
  if (right) {
    std::optional<double> n = value_as_f64(a);
    if (!n) return std::nullopt;
    return std::pair{*n, right->magnitude};
  }
  return std::nullopt;
}

}  // namespace tolvo
