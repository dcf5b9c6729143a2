#include "core/time/duration.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/time/text_digits.h"
#include "core/value/quantity.h"
#include "core/text/white_space.h"

namespace tolvo {
namespace {

using i128 = __int128;

constexpr int64_t kNanosPerSec = 1'000'000'000;
constexpr int64_t kI64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kI64Min = std::numeric_limits<int64_t>::min();

// The length of the run of ASCII digits and "." at the start of text.
std::size_t number_run(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (is_ascii_digit(text[i]) || text[i] == '.')) ++i;
  return i;
}

struct UnitWord {
  std::string_view word;
  uint64_t nanos;
};

constexpr uint64_t kSec = 1'000'000'000ULL;
constexpr UnitWord kUnitWords[] = {
    {"ns", 1},           {"nsec", 1},
    {"us", 1000},        {"usec", 1000},
    {"ms", 1000000},     {"msec", 1000000},
    {"s", kSec},         {"sec", kSec},          {"second", kSec},       {"seconds", kSec},
    {"min", 60 * kSec},  {"minute", 60 * kSec},  {"minutes", 60 * kSec},
    {"h", 3600 * kSec},  {"hr", 3600 * kSec},    {"hour", 3600 * kSec},  {"hours", 3600 * kSec},
    {"d", 86400 * kSec}, {"day", 86400 * kSec},  {"days", 86400 * kSec},
    {"w", 604800 * kSec}, {"week", 604800 * kSec}, {"weeks", 604800 * kSec},
};

std::optional<uint64_t> unit_word_nanos(std::string_view word) {
  for (const UnitWord& u : kUnitWords) {
    if (u.word == word) return u.nanos;
  }
  return std::nullopt;
}

// Floor split of a nanosecond count; none when the seconds leave 64 bits.
std::optional<Duration> split_nanos(i128 total) {
  i128 secs = total / kNanosPerSec;
  i128 rem = total % kNanosPerSec;
  if (rem < 0) {
    rem += kNanosPerSec;
    secs -= 1;
  }
  if (secs > kI64Max || secs < kI64Min) return std::nullopt;
  return Duration{static_cast<int64_t>(secs), static_cast<uint32_t>(rem)};
}

// Adds a component of `number` units of `factor` nanoseconds to total.
bool add_amount(i128& total, std::string_view number, uint64_t factor) {
  std::optional<i128> amount = parse_scaled_decimal(number, factor);
  return amount && !__builtin_add_overflow(total, *amount, &total);
}

std::optional<i128> parse_iso_body(std::string_view s) {
  // s follows the "P".
  if (s.empty()) return std::nullopt;
  i128 total = 0;
  bool in_time = false;
  int components = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == 'T' || c == 't') {
      if (in_time) return std::nullopt;
      in_time = true;
      ++i;
      if (i == s.size() && components == 0) return std::nullopt;
      continue;
    }
    std::size_t len = number_run(s.substr(i));
    if (len == 0 || i + len == s.size()) return std::nullopt;
    std::string_view number = s.substr(i, len);
    char designator = s[i + len];
    if (designator >= 'a' && designator <= 'z') designator = static_cast<char>(designator - 'a' + 'A');
    uint64_t secs = 0;
    switch (designator) {
      case 'D': secs = in_time ? 0 : 86400; break;
      case 'W': secs = in_time ? 0 : 604800; break;
      case 'H': secs = in_time ? 3600 : 0; break;
      case 'M': secs = in_time ? 60 : 0; break;
      case 'S': secs = in_time ? 1 : 0; break;
      default: break;
    }
    if (secs == 0) return std::nullopt;
    if (!add_amount(total, number, secs * kSec)) return std::nullopt;
    ++components;
    i += len + 1;
  }
  return total;
}

std::optional<i128> parse_unit_body(std::string_view s) {
  i128 total = 0;
  while (!s.empty()) {
    std::size_t len = number_run(s);
    if (len == 0) return std::nullopt;
    std::string_view number = s.substr(0, len);
    s.remove_prefix(len);
    std::size_t wlen = 0;
    while (wlen < s.size() && is_ascii_letter(s[wlen])) ++wlen;
    if (wlen == 0) return std::nullopt;
    std::optional<uint64_t> factor = unit_word_nanos(s.substr(0, wlen));
    if (!factor || !add_amount(total, number, *factor)) return std::nullopt;
    s = trim_leading_white_space(s.substr(wlen));
  }
  return total;
}

}  // namespace

std::optional<i128> parse_scaled_decimal(std::string_view number, uint64_t factor) {
  std::size_t dot = number.find('.');
  std::string_view int_part = number.substr(0, dot);
  std::string_view frac = dot == std::string_view::npos ? std::string_view{} : number.substr(dot + 1);
  if (int_part.empty() && frac.empty()) return std::nullopt;
  i128 whole = 0;
  for (char c : int_part) {
    if (!is_ascii_digit(c)) return std::nullopt;
    if (__builtin_mul_overflow(whole, 10, &whole) || __builtin_add_overflow(whole, c - '0', &whole)) {
      return std::nullopt;
    }
  }
  i128 total = 0;
  if (__builtin_mul_overflow(whole, static_cast<i128>(factor), &total)) return std::nullopt;
  i128 f = 0;
  i128 scale = 1;
  int taken = 0;
  for (char c : frac) {
    if (!is_ascii_digit(c)) return std::nullopt;
    if (taken < 18) {
      f = f * 10 + (c - '0');
      scale *= 10;
      ++taken;
    }
  }
  // f < 10^18 and factor < 2^64, so the product stays below 2^124.
  if (taken > 0 && __builtin_add_overflow(total, f * static_cast<i128>(factor) / scale, &total)) {
    return std::nullopt;
  }
  return total;
}

std::optional<Duration> parse_period(std::string_view text) {
  std::string_view s = trim_white_space(text);
  if (s.empty()) return std::nullopt;
  bool negative = false;
  if (s[0] == '-') {
    negative = true;
    s = trim_leading_white_space(s.substr(1));
    if (s.empty()) return std::nullopt;
  }
  std::optional<i128> total;
  if (s[0] == 'P' || s[0] == 'p') {
    total = parse_iso_body(s.substr(1));
  } else {
    if (negative) return std::nullopt;
    total = parse_unit_body(s);
  }
  if (!total) return std::nullopt;
  // Every amount is non-negative, so the negation cannot overflow.
  return split_nanos(negative ? -*total : *total);
}

std::optional<Duration> parse_duration_quantity(std::string_view text, const UnitReader& unit_reader) {
  std::string_view s = trim_white_space(text);
  std::size_t letter = 0;
  while (letter < s.size() && !is_ascii_letter(s[letter])) ++letter;
  if (letter == s.size()) return std::nullopt;
  std::string_view number_text = trim_white_space(s.substr(0, letter));
  std::string_view unit_text = trim_white_space(s.substr(letter));
  double number = 1.0;
  if (!number_text.empty()) {
    std::optional<double> n = parse_plain_decimal(number_text);
    if (!n) return std::nullopt;
    number = *n;
  }
  // A source's reader, like the default one, refuses pure times as quantity
  // units; the unit table then answers without that refusal.
  std::optional<UnitReading> unit = unit_reader ? unit_reader(unit_text) : std::nullopt;
  if (!unit) unit = read_unit_expr(unit_text);
  if (!unit || unit->second != "s") return std::nullopt;
  double v = number * unit->first;
  constexpr double kTwo63 = 9223372036854775808.0;
  if (!std::isfinite(v) || !(v >= 0.0) || v > kTwo63) return std::nullopt;
  int64_t secs = v >= kTwo63 ? kI64Max : static_cast<int64_t>(v);
  double frac_nanos = (v - static_cast<double>(secs)) * 1e9;
  uint32_t nanos = 0;
  if (frac_nanos > 0.0) nanos = frac_nanos >= 4294967295.0 ? 4294967295U : static_cast<uint32_t>(frac_nanos);
  // A fraction just below one second can round up to a whole second.
  if (nanos >= kNanosPerSec) {
    if (secs == kI64Max) {
      nanos = kNanosPerSec - 1;
    } else {
      ++secs;
      nanos = 0;
    }
  }
  return Duration{secs, nanos};
}

std::optional<Duration> split_float_seconds(double secs) {
  if (!std::isfinite(secs)) return std::nullopt;
  constexpr double kTwo63 = 9223372036854775808.0;
  double fl = std::floor(secs);
  if (fl >= kTwo63) return Duration{kI64Max, 0};
  if (fl < -kTwo63) return Duration{kI64Min, 0};
  int64_t whole = static_cast<int64_t>(fl);
  double frac_nanos = (secs - fl) * 1e9;
  uint32_t nanos = frac_nanos > 0.0 ? static_cast<uint32_t>(std::min(frac_nanos, 1e9)) : 0;
  // secs - floor(secs) rounds to 1.0 for tiny negative values such as -1e-17:
  // that is a whole second, not a billion nanoseconds. whole is below 2^63
  // here, so the carry cannot overflow.
  if (nanos >= kNanosPerSec) {
    ++whole;
    nanos = 0;
  }
  return Duration{whole, nanos};
}

std::string format_duration(int64_t secs, uint32_t nanos) {
  if (nanos >= kNanosPerSec) {
    // Keep the pair in its normal form; the extra whole seconds saturate.
    int64_t carry = nanos / kNanosPerSec;
    if (__builtin_add_overflow(secs, carry, &secs)) secs = kI64Max;
    nanos %= kNanosPerSec;
  }
  bool negative = secs < 0;
  // The magnitude is computed unsigned: the minimum seconds value has no
  // signed negation.
  uint64_t mag = static_cast<uint64_t>(secs);
  uint32_t mag_nanos = nanos;
  if (negative) {
    if (nanos != 0) {
      mag = 0 - static_cast<uint64_t>(secs) - 1;
      mag_nanos = static_cast<uint32_t>(kNanosPerSec) - nanos;
    } else {
      mag = 0 - static_cast<uint64_t>(secs);
    }
  }
  uint64_t days = mag / 86400;
  uint64_t rem = mag % 86400;
  uint64_t hours = rem / 3600;
  uint64_t minutes = rem % 3600 / 60;
  uint64_t seconds = rem % 60;

  std::string out;
  out.reserve(48);
  auto put = [&out](uint64_t v, char unit) {
    append_padded(out, v, 1);
    out.push_back(unit);
  };
  out.append(negative ? "-P" : "P");
  if (days != 0) put(days, 'D');
  if (hours != 0) {
    out.push_back('T');
    put(hours, 'H');
    if (minutes != 0) put(minutes, 'M');
  } else {
    if (minutes == 0 && seconds == 0 && mag_nanos == 0 && days != 0) return out;
    out.push_back('T');
    if (minutes != 0) put(minutes, 'M');
  }
  if (seconds != 0 || mag_nanos != 0) {
    append_padded(out, seconds, 1);
    if (mag_nanos != 0) append_nanos_fraction(out, mag_nanos);
    out.push_back('S');
  } else if (hours == 0 && minutes == 0 && days == 0) {
    out.append("0S");
  }
  return out;
}

}  // namespace tolvo
