#include "core/time/period.h"

#include <limits>

#include "core/time/instant.h"
#include "core/time/text_digits.h"

namespace tolvo {
namespace {

constexpr int64_t kMaxYear = 999'999;

// The value of a text made only of ASCII digits of the given length range,
// else -1.
int64_t digits_value(std::string_view text, std::size_t min_len, std::size_t max_len) {
  if (text.size() < min_len || text.size() > max_len) return -1;
  int64_t v = 0;
  for (char c : text) {
    if (!is_ascii_digit(c)) return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

int64_t saturating_add(int64_t a, int64_t b) {
  int64_t r = 0;
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return r;
}

// The first second of a day count; saturates for starts that no period of
// the year range has.
int64_t day_start(int64_t days) {
  int64_t r = 0;
  if (__builtin_mul_overflow(days, int64_t{86400}, &r)) {
    return days > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  }
  return r;
}

bool finer(Grain a, Grain b) { return static_cast<uint8_t>(a) > static_cast<uint8_t>(b); }

}  // namespace

std::optional<Period> period_from_parts(int64_t year, uint32_t month, uint32_t day, uint32_t hour,
                                        uint32_t minute, uint32_t second, Grain grain) {
  switch (grain) {
    case Grain::Year: month = 1; [[fallthrough]];
    case Grain::Month: day = 1; [[fallthrough]];
    case Grain::Day: hour = 0; [[fallthrough]];
    case Grain::Hour: minute = 0; [[fallthrough]];
    case Grain::Minute: second = 0; [[fallthrough]];
    case Grain::Second: break;
    default: return std::nullopt;
  }
  if (year < -kMaxYear || year > kMaxYear) return std::nullopt;
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return std::nullopt;
  if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
  int64_t start = days_from_civil(year, month, day) * 86400 + int64_t{hour} * 3600 + int64_t{minute} * 60 + second;
  return Period{start, grain};
}

int64_t period_end(const Period& period) {
  switch (period.grain) {
    case Grain::Year: {
      CivilDateTime c = civil_from_secs(period.start);
      return day_start(days_from_civil(c.year + 1, 1, 1));
    }
    case Grain::Month: {
      CivilDateTime c = civil_from_secs(period.start);
      return c.month == 12 ? day_start(days_from_civil(c.year + 1, 1, 1))
                           : day_start(days_from_civil(c.year, c.month + 1, 1));
    }
    case Grain::Day: return saturating_add(period.start, 86400);
    case Grain::Hour: return saturating_add(period.start, 3600);
    case Grain::Minute: return saturating_add(period.start, 60);
    default: return saturating_add(period.start, 1);
  }
}

std::optional<Period> truncate_to_grain(const Period& period, Grain grain) {
  if (finer(grain, period.grain)) return std::nullopt;
  CivilDateTime c = civil_from_secs(period.start);
  return period_from_parts(c.year, c.month, c.day, c.hour, c.minute, c.second, grain);
}

Period period_of_instant(int64_t secs, uint32_t nanos, bool has_offset) {
  int64_t time_of_day = secs % 86400;
  bool second_grain = nanos != 0 || has_offset || time_of_day != 0;
  return Period{secs, second_grain ? Grain::Second : Grain::Day};
}

std::strong_ordering cmp_grained_instants(const Period& a, const Period& b) {
  if (period_end(a) <= b.start) return std::strong_ordering::less;
  if (period_end(b) <= a.start) return std::strong_ordering::greater;
  return std::strong_ordering::equal;
}

std::string format_at_grain(const Period& period) {
  CivilDateTime c = civil_from_secs(period.start);
  std::string out;
  out.reserve(24);
  append_year(out, c.year, 4);
  Grain g = period.grain;
  if (g == Grain::Year) return out;
  out.push_back('-');
  append_two_digits(out, c.month);
  if (g == Grain::Month) return out;
  out.push_back('-');
  append_two_digits(out, c.day);
  if (g == Grain::Day) return out;
  out.push_back('T');
  append_two_digits(out, c.hour);
  if (g == Grain::Hour) return out;
  out.push_back(':');
  append_two_digits(out, c.minute);
  if (g == Grain::Minute) return out;
  out.push_back(':');
  append_two_digits(out, c.second);
  return out;
}

std::optional<ClockReading> parse_clock_text(std::string_view text) {
  int64_t fields[3] = {0, 0, 0};
  std::size_t count = 0;
  for (;;) {
    std::size_t colon = text.find(':');
    if (count == 3) return std::nullopt;
    int64_t v = digits_value(text.substr(0, colon), 2, 2);
    if (v < 0) return std::nullopt;
    fields[count++] = v;
    if (colon == std::string_view::npos) break;
    text.remove_prefix(colon + 1);
  }
  if (fields[0] > 23 || fields[1] > 59 || fields[2] > 59) return std::nullopt;
  static constexpr Grain kGrains[] = {Grain::Hour, Grain::Minute, Grain::Second};
  return ClockReading{static_cast<uint32_t>(fields[0]), static_cast<uint32_t>(fields[1]),
                      static_cast<uint32_t>(fields[2]), kGrains[count - 1]};
}

std::optional<Period> parse_calendar_text(std::string_view text) {
  std::string_view date = text;
  std::optional<std::string_view> clock;
  std::size_t t = text.find('T');
  if (t != std::string_view::npos) {
    date = text.substr(0, t);
    std::string_view rest = text.substr(t + 1);
    if (!rest.empty() && text.back() == 'Z') rest.remove_suffix(1);
    if (rest.empty()) return std::nullopt;
    clock = rest;
  }
  bool negative = false;
  if (!date.empty() && date[0] == '-') {
    negative = true;
    date.remove_prefix(1);
  }
  std::string_view parts[3];
  std::size_t count = 0;
  for (;;) {
    if (count == 3) return std::nullopt;
    std::size_t dash = date.find('-');
    parts[count++] = date.substr(0, dash);
    if (dash == std::string_view::npos) break;
    date.remove_prefix(dash + 1);
  }
  int64_t year = digits_value(parts[0], 4, 6);
  if (year < 0) return std::nullopt;
  if (negative) year = -year;
  if (count == 1) {
    if (clock) return std::nullopt;
    return period_from_parts(year, 1, 1, 0, 0, 0, Grain::Year);
  }
  int64_t month = digits_value(parts[1], 2, 2);
  if (month < 0) return std::nullopt;
  if (count == 2) {
    if (clock) return std::nullopt;
    return period_from_parts(year, static_cast<uint32_t>(month), 1, 0, 0, 0, Grain::Month);
  }
  int64_t day = digits_value(parts[2], 2, 2);
  if (day < 0) return std::nullopt;
  if (!clock) return period_from_parts(year, static_cast<uint32_t>(month), static_cast<uint32_t>(day), 0, 0, 0, Grain::Day);
  std::optional<ClockReading> c = parse_clock_text(*clock);
  if (!c) return std::nullopt;
  return period_from_parts(year, static_cast<uint32_t>(month), static_cast<uint32_t>(day), c->hour, c->minute,
                           c->second, c->grain);
}

}  // namespace tolvo
