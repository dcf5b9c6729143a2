#include "core/time/time_value.h"

#include <algorithm>
#include <span>

#include "core/time/instant.h"
#include "core/time/text_digits.h"

namespace tolvo {
namespace {

constexpr int64_t kTimeValueMaxYear = 999'999;
constexpr int64_t kTimeValueSecsPerDay = 86'400;
// The most candidates a forward pattern search tries; February 29th is at most
// eight years away, a day of the month at most a few months.
constexpr int kForwardCandidates = 96;

enum CountIndex : std::size_t { kYears, kMonths, kDays, kHours, kMinutes, kSeconds };

struct UnitLetter {
  char letter;
  CountIndex count;
  int64_t factor;
};

constexpr UnitLetter kDateUnits[] = {{'Y', kYears, 1}, {'M', kMonths, 1}, {'W', kDays, 7}, {'D', kDays, 1}};
constexpr UnitLetter kTimeUnits[] = {{'H', kHours, 1}, {'M', kMinutes, 1}, {'S', kSeconds, 1}};

bool time_value_finer(Grain a, Grain b) { return static_cast<uint8_t>(a) > static_cast<uint8_t>(b); }

// A text of ASCII digits only, read as a signed 64-bit number; none when empty,
// not all digits, or too large.
std::optional<int64_t> read_digits(std::string_view text) {
  if (text.empty()) return std::nullopt;
  int64_t v = 0;
  for (char c : text) {
    if (!is_ascii_digit(c)) return std::nullopt;
    if (__builtin_mul_overflow(v, int64_t{10}, &v) || __builtin_add_overflow(v, int64_t{c - '0'}, &v))
      return std::nullopt;
  }
  return v;
}

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), is_ascii_digit);
}

// Whether a second count lies within a period of the year range.
bool start_in_year_range(int64_t start) {
  return start >= days_from_civil(-kTimeValueMaxYear, 1, 1) * kTimeValueSecsPerDay &&
         start < days_from_civil(kTimeValueMaxYear + 1, 1, 1) * kTimeValueSecsPerDay;
}

std::optional<Period> day_period(int64_t day) {
  if (day < days_from_civil(-kTimeValueMaxYear, 1, 1) || day >= days_from_civil(kTimeValueMaxYear + 1, 1, 1))
    return std::nullopt;
  CivilDateTime c = civil_from_secs(day * kTimeValueSecsPerDay);
  return period_from_parts(c.year, c.month, c.day, 0, 0, 0, Grain::Day);
}

std::optional<Period> apply_weekday(const Period& anchor, const TimeOffset::Weekday& offset) {
  if (time_value_finer(Grain::Day, anchor.grain)) return std::nullopt;
  const int64_t d = floor_div(anchor.start, kTimeValueSecsPerDay);
  const int64_t w = floor_mod(d + 3, 7);
  const int64_t target = offset.weekday;
  int64_t day = 0;
  if (offset.count > 0) {
    int64_t diff = floor_mod(target - w, 7);
    if (diff == 0) diff = 7;
    day = d + 7 * offset.count + diff - 7;
  } else {
    int64_t diff = floor_mod(w - target, 7);
    if (diff == 0) diff = 7;
    day = d + 7 * (offset.count + 1) - diff;
  }
  return day_period(day);
}

Grain span_grain(const TimeOffset::Span& span) {
  if (span.counts[kSeconds] != 0) return Grain::Second;
  if (span.counts[kMinutes] != 0) return Grain::Minute;
  if (span.counts[kHours] != 0) return Grain::Hour;
  if (span.counts[kDays] != 0) return Grain::Day;
  if (span.counts[kMonths] != 0) return Grain::Month;
  return Grain::Year;
}

std::optional<Period> apply_span(const Period& anchor, const TimeOffset::Span& span) {
  if (time_value_finer(span_grain(span), anchor.grain)) return std::nullopt;
  const CivilDateTime c = civil_from_secs(anchor.start);
  int64_t total = 0;
  int64_t m = 0;
  if (__builtin_mul_overflow(span.counts[kYears], int64_t{12}, &total) ||
      __builtin_add_overflow(total, span.counts[kMonths], &total) || __builtin_mul_overflow(total, span.sign, &total) ||
      __builtin_mul_overflow(c.year, int64_t{12}, &m) || __builtin_add_overflow(m, int64_t{c.month} - 1, &m) ||
      __builtin_add_overflow(m, total, &m))
    return std::nullopt;
  const int64_t year = floor_div(m, 12);
  const auto month = static_cast<uint32_t>(floor_mod(m, 12) + 1);
  if (year < -kTimeValueMaxYear || year > kTimeValueMaxYear) return std::nullopt;
  const uint32_t day = std::min(c.day, days_in_month(year, month));
  const bool has_clock = span.counts[kHours] != 0 || span.counts[kMinutes] != 0 || span.counts[kSeconds] != 0;
  const Grain grain = has_clock || !time_value_finer(anchor.grain, Grain::Day) ? anchor.grain : Grain::Day;
  std::optional<Period> base = period_from_parts(year, month, day, c.hour, c.minute, c.second, grain);
  if (!base) return std::nullopt;
  int64_t shift = 0;
  int64_t part = 0;
  static constexpr int64_t kFactors[] = {kTimeValueSecsPerDay, 3600, 60, 1};
  for (std::size_t i = 0; i < 4; ++i) {
    if (__builtin_mul_overflow(span.counts[kDays + i], kFactors[i], &part) ||
        __builtin_add_overflow(shift, part, &shift))
      return std::nullopt;
  }
  int64_t start = 0;
  if (__builtin_mul_overflow(shift, span.sign, &shift) || __builtin_add_overflow(base->start, shift, &start))
    return std::nullopt;
  if (!start_in_year_range(start)) return std::nullopt;
  return Period{start, grain};
}

}  // namespace

bool parse_unit_run(std::string_view text, UnitTable table, std::array<int64_t, 6>& counts, bool& any_unit) {
  std::span<const UnitLetter> units = table == UnitTable::Date ? std::span<const UnitLetter>(kDateUnits)
                                                                 : std::span<const UnitLetter>(kTimeUnits);
  std::size_t next = 0;
  std::size_t pending_from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (is_ascii_digit(c)) continue;
    std::size_t found = next;
    while (found < units.size() && units[found].letter != c) ++found;
    if (found == units.size()) return false;
    std::optional<int64_t> number = read_digits(text.substr(pending_from, i - pending_from));
    if (!number) return false;
    int64_t& count = counts[units[found].count];
    int64_t scaled = 0;
    if (__builtin_mul_overflow(*number, units[found].factor, &scaled) || __builtin_add_overflow(count, scaled, &count))
      return false;
    any_unit = true;
    next = found + 1;
    pending_from = i + 1;
  }
  return pending_from == text.size();
}

std::optional<TimeOffset> parse_time_offset(std::string_view text) {
  if (text.empty() || (text[0] != '+' && text[0] != '-')) return std::nullopt;
  const int64_t sign = text[0] == '+' ? 1 : -1;
  std::string_view rest = text.substr(1);
  if (!rest.empty() && rest[0] == 'P') {
    rest.remove_prefix(1);
    TimeOffset::Span span;
    span.sign = sign;
    bool any_unit = false;
    const std::size_t t = rest.find('T');
    if (!parse_unit_run(rest.substr(0, t), UnitTable::Date, span.counts, any_unit)) return std::nullopt;
    if (t != std::string_view::npos) {
      std::string_view time = rest.substr(t + 1);
      if (time.empty() || !parse_unit_run(time, UnitTable::Time, span.counts, any_unit)) return std::nullopt;
    }
    if (!any_unit) return std::nullopt;
    return TimeOffset{span};
  }
  if (rest.size() < 3) return std::nullopt;
  const std::string_view digits = rest.substr(0, rest.size() - 2);
  const std::string_view code = rest.substr(rest.size() - 2);
  if (!all_digits(digits)) return std::nullopt;
  const auto at = std::find(std::begin(kWeekdayCodes), std::end(kWeekdayCodes), code);
  if (at == std::end(kWeekdayCodes)) return std::nullopt;
  std::optional<int64_t> count = read_digits(digits);
  if (!count || *count == 0 || *count > int64_t{0xFFFF'FFFF}) return std::nullopt;
  return TimeOffset{TimeOffset::Weekday{static_cast<uint32_t>(at - std::begin(kWeekdayCodes)), *count * sign}};
}

std::optional<Period> apply_time_offset(const Period& anchor, const TimeOffset& offset) {
  if (const auto* weekday = std::get_if<TimeOffset::Weekday>(&offset.form)) return apply_weekday(anchor, *weekday);
  return apply_span(anchor, std::get<TimeOffset::Span>(offset.form));
}

std::optional<Period> place_clock_on_anchor(const Period& anchor, std::string_view text) {
  if (time_value_finer(Grain::Day, anchor.grain) || text.empty() || text[0] != 'T') return std::nullopt;
  std::optional<ClockReading> clock = parse_clock_text(text.substr(1));
  if (!clock) return std::nullopt;
  const CivilDateTime c = civil_from_secs(anchor.start);
  return period_from_parts(c.year, c.month, c.day, clock->hour, clock->minute, clock->second, clock->grain);
}

std::optional<Period> resolve_vague_date(const Period& anchor, std::string_view pattern, bool forward) {
  std::string_view parts[3];
  std::size_t count = 0;
  for (;;) {
    if (count == 3) return std::nullopt;
    const std::size_t dash = pattern.find('-');
    parts[count++] = pattern.substr(0, dash);
    if (dash == std::string_view::npos) break;
    pattern.remove_prefix(dash + 1);
  }
  if (count < 2) return std::nullopt;
  const std::string_view year_text = parts[0];
  const std::string_view month_text = parts[1];
  const bool year_open = year_text == "XXXX";
  const bool month_open = month_text == "XX";
  if (year_text.size() != 4 || (!year_open && !all_digits(year_text))) return std::nullopt;
  if (month_text.size() != 2 || (!month_open && !all_digits(month_text))) return std::nullopt;
  const bool has_day = count == 3;
  if (has_day && (parts[2].size() != 2 || !all_digits(parts[2]))) return std::nullopt;
  if (!year_open && !month_open) return std::nullopt;
  if (month_open && time_value_finer(Grain::Month, anchor.grain)) return std::nullopt;

  const CivilDateTime c = civil_from_secs(anchor.start);
  int64_t year = year_open ? c.year : *read_digits(year_text);
  auto month = static_cast<uint32_t>(month_open ? c.month : *read_digits(month_text));
  const auto day = static_cast<uint32_t>(has_day ? *read_digits(parts[2]) : 1);
  const Grain grain = has_day ? Grain::Day : Grain::Month;
  if (!forward) return period_from_parts(year, month, day, 0, 0, 0, grain);
  for (int tried = 0; tried < kForwardCandidates; ++tried) {
    std::optional<Period> candidate = period_from_parts(year, month, day, 0, 0, 0, grain);
    if (candidate && period_end(*candidate) > anchor.start) return candidate;
    if (month_open && month < 12) {
      ++month;
      continue;
    }
    if (!year_open) return std::nullopt;
    if (month_open) month = 1;
    ++year;
  }
  return std::nullopt;
}

TimeValueReading parse_time_value(std::string_view text) {
  if (parse_time_offset(text)) return {Period{}, kTimeValueVague};
  if (text.empty()) return {Period{}, kNotTimeValue};
  if (text[0] == 'T') return {Period{}, parse_clock_text(text.substr(1)) ? kTimeValueVague : kNotTimeValue};
  if (text.find('X') != std::string_view::npos) return {Period{}, kTimeValueVague};
  if (std::optional<Period> period = parse_calendar_text(text))
    return {*period, static_cast<uint8_t>(period->grain)};
  return {Period{}, kNotTimeValue};
}

std::optional<Period> resolve_time_value(std::string_view text, const std::optional<Period>& anchor, bool forward) {
  if (std::optional<TimeOffset> offset = parse_time_offset(text)) {
    if (!anchor) return std::nullopt;
    return apply_time_offset(*anchor, *offset);
  }
  if (text.empty()) return std::nullopt;
  if (text[0] == 'T') return anchor ? place_clock_on_anchor(*anchor, text) : std::nullopt;
  if (text.find('X') != std::string_view::npos)
    return anchor ? resolve_vague_date(*anchor, text, forward) : std::nullopt;
  return parse_calendar_text(text);
}

}  // namespace tolvo
