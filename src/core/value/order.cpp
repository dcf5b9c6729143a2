#include "core/value/order.h"

#include <bit>
#include <charconv>
#include <cmath>

#include "core/value/number.h"
#include "core/value/quantity.h"
#include "core/value/read.h"
#include "core/value/text.h"

namespace tolvo {
namespace {

// Floats below this magnitude with no fraction convert to int64 exactly
// (a little under 2^63, so the conversion is always defined).
constexpr double kExactLimit = 9.2e18;

bool integral_in_range(double f) { return std::fabs(f) < kExactLimit && f == std::trunc(f); }

int64_t exact_of(double f) { return integral_in_range(f) ? static_cast<int64_t>(f) : 0; }

void set_number(SortKey& key, double f) {
  key.kind = SortKeyKind::Number;
  key.number = f;
  key.exact = exact_of(f);
}

double seconds_of(int64_t secs, uint32_t nanos) {
  return static_cast<double>(secs) + static_cast<double>(nanos) / 1e9;
}

// The readings a text may take, in order; false when it is a plain text.
bool read_text_as_number(SortKey& key, const std::string& text, const UnitReader& unit_reader) {
  if (std::optional<Value> n = parse_number_value(text, false)) {
    set_number(key, *value_as_f64(*n));
    return true;
  }
  if (std::optional<QuantityReading> q = parse_quantity(text, unit_reader)) {
    set_number(key, q->magnitude);
    return true;
  }
  if (std::optional<Duration> d = parse_period(text)) {
    set_number(key, seconds_of(d->secs, d->nanos));
    return true;
  }
  if (std::optional<Instant> i = parse_iso_instant(text)) {
    set_number(key, seconds_of(i->secs, i->nanos));
    return true;
  }
  return false;
}

void set_text(SortKey& key, SortKeyKind kind, std::string_view prefix, std::string_view body) {
  key.kind = kind;
  key.text.assign(prefix);
  key.text.append(body);
}

template <class T>
std::weak_ordering order_of(const T& a, const T& b) {
  if (a < b) return std::weak_ordering::less;
  if (b < a) return std::weak_ordering::greater;
  return std::weak_ordering::equivalent;
}

std::string float_key(double f) {
  if (std::isnan(f)) return "n:NaN";
  if (std::isinf(f)) return f > 0 ? "n:inf" : "n:-inf";
  if (integral_in_range(f)) return "n:" + std::to_string(static_cast<int64_t>(f));
  // Shortest plain digits that read back; 5e-324 needs about 330 characters.
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::fixed);
  return "n:" + std::string(buf, r.ptr);
}

// An integer beyond 2^53 compares with floats as the double it converts to, so it is filed
// under that double's key: the equal float then shares its key.
std::string int_key(std::int64_t n) {
  constexpr std::int64_t kExact = std::int64_t{1} << 53;
  if (n > kExact || n < -kExact) return float_key(static_cast<double>(n));
  return "n:" + std::to_string(n);
}

}  // namespace

int64_t total_order_bits(double f) {
  auto b = std::bit_cast<int64_t>(f);
  return b < 0 ? b ^ INT64_MAX : b;
}

void value_sort_key_into(SortKey& key, const Value& v, const UnitReader& unit_reader) {
  key.text.clear();
  switch (v.kind()) {
    case ValueKind::Null: key.kind = SortKeyKind::Null; return;
    case ValueKind::Bool:
      key.kind = SortKeyKind::Boolean;
      key.boolean = v.as_bool();
      return;
    case ValueKind::Int:
      key.kind = SortKeyKind::Number;
      key.number = static_cast<double>(v.as_int());
      key.exact = v.as_int();
      return;
    case ValueKind::Float: set_number(key, v.as_float()); return;
    case ValueKind::Instant: set_number(key, seconds_of(v.as_instant().secs, v.as_instant().nanos)); return;
    case ValueKind::Duration:
      set_number(key, seconds_of(v.as_duration().secs, v.as_duration().nanos));
      return;
    case ValueKind::Quantity: set_number(key, v.as_quantity().magnitude); return;
    case ValueKind::Period:
      key.kind = SortKeyKind::Period;
      key.period_start = v.as_period().start;
      key.grain = v.as_period().grain;
      return;
    case ValueKind::Text:
      if (!read_text_as_number(key, v.as_text(), unit_reader)) set_text(key, SortKeyKind::Text, "", v.as_text());
      return;
    case ValueKind::List: set_text(key, SortKeyKind::List, "", value_display(v)); return;
    case ValueKind::Record: set_text(key, SortKeyKind::Other, "", value_display(v)); return;
    // The leading byte 0 places tables and library values before every
    // record text ("%(..."), and library values before tables.
    case ValueKind::Table:
      set_text(key, SortKeyKind::Other, std::string_view("\0table:", 7), table_literal(v.as_table()));
      return;
    case ValueKind::Library:
      set_text(key, SortKeyKind::Other, std::string_view("\0foreign:", 9), v.as_library().display_text());
      return;
  }
}

SortKey value_sort_key(const Value& value, const UnitReader& unit_reader) {
  SortKey key;
  value_sort_key_into(key, value, unit_reader);
  return key;
}

std::weak_ordering compare_sort_keys(const SortKey& a, const SortKey& b) {
  if (a.kind != b.kind) return order_of(a.kind, b.kind);
  switch (a.kind) {
    case SortKeyKind::Null: return std::weak_ordering::equivalent;
    case SortKeyKind::Boolean: return order_of(a.boolean, b.boolean);
    case SortKeyKind::Number: {
      if (a.number == 0.0 && b.number == 0.0) return order_of(a.exact, b.exact);
      std::weak_ordering o = order_of(total_order_bits(a.number), total_order_bits(b.number));
      return o != 0 ? o : order_of(a.exact, b.exact);
    }
    case SortKeyKind::Period: {
      std::weak_ordering o = order_of(a.period_start, b.period_start);
      return o != 0 ? o : order_of(a.grain, b.grain);
    }
    default: {
      // Byte order over unsigned bytes: string_view's compare uses char_traits<char>,
      // which compares as unsigned char.
      int c = std::string_view(a.text).compare(b.text);
      return c < 0 ? std::weak_ordering::less : c > 0 ? std::weak_ordering::greater : std::weak_ordering::equivalent;
    }
  }
}

std::weak_ordering compare_values(const Value& a, const Value& b, const UnitReader& unit_reader) {
  return compare_sort_keys(value_sort_key(a, unit_reader), value_sort_key(b, unit_reader));
}

std::optional<std::string> value_index_key(const Value& v) {
  switch (v.kind()) {
    case ValueKind::Null: return std::string("0:");
    case ValueKind::Bool: return std::string(v.as_bool() ? "b:true" : "b:false");
    case ValueKind::Int: return int_key(v.as_int());
    case ValueKind::Float: return float_key(v.as_float());
    case ValueKind::Text: {
      std::optional<Value> n = parse_number_value(v.as_text(), false);
      if (!n) return "s:" + v.as_text();
      return n->is_int() ? int_key(n->as_int()) : float_key(n->as_float());
    }
    default: return std::nullopt;
  }
}

}  // namespace tolvo
