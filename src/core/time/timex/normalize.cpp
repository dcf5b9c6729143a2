#include "core/time/timex/normalize.h"

#include <array>

#include "core/time/instant.h"
#include "core/time/period.h"
#include "core/time/text_digits.h"
#include "core/time/time_value.h"
#include "core/time/timex/fold.h"

namespace tolvo {
namespace {

constexpr std::array<char, 7> kUnitLetters = {'S', 'M', 'H', 'D', 'W', 'M', 'Y'};
constexpr uint32_t kDayPartMorning = 0;
constexpr uint32_t kDayPartAfternoon = 1;
constexpr uint32_t kDayPartNight = 2;

// Digits only after an optional sign; none on overflow.
std::optional<uint64_t> read_digits_within(std::string_view text, uint64_t limit) {
  if (text.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : text) {
    if (!is_ascii_digit(c)) return std::nullopt;
    v = v * 10 + static_cast<uint64_t>(c - '0');
    if (v > limit) return std::nullopt;
  }
  return v;
}

std::optional<uint32_t> read_u32(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  const std::optional<uint64_t> v = read_digits_within(text, UINT32_MAX);
  if (!v) return std::nullopt;
  return static_cast<uint32_t>(*v);
}

std::optional<int64_t> read_i64(std::string_view text) {
  bool negative = false;
  if (text.starts_with('+') || text.starts_with('-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  const auto limit = static_cast<uint64_t>(INT64_MAX) + (negative ? 1 : 0);
  const std::optional<uint64_t> v = read_digits_within(text, limit);
  if (!v) return std::nullopt;
  if (!negative) return static_cast<int64_t>(*v);
  return *v == limit ? INT64_MIN : -static_cast<int64_t>(*v);
}

std::optional<uint32_t> group_u32(const TimexPatternMatch& match, TimexGroup g) {
  const std::optional<std::string_view> text = match.group_text(g);
  if (!text) return std::nullopt;
  return read_u32(*text);
}

std::optional<uint32_t> lookup(const TimexWordMap& map, std::string_view word, bool hyphens_as_blanks) {
  const auto it = map.find(normalize_phrase(word, hyphens_as_blanks));
  if (it == map.end()) return std::nullopt;
  return it->second;
}

bool takes_part(const TimexPatternMatch& match, TimexGroup g) { return match.group(g).has_value(); }

bool has_amount(const TimexPatternMatch& match) {
  return takes_part(match, TimexGroup::nd) || takes_part(match, TimexGroup::nt) ||
         takes_part(match, TimexGroup::ns);
}

std::string two_digits(uint32_t v) {
  std::string out;
  append_two_digits(out, v);
  return out;
}

std::optional<TimexValue> date_value(const CompiledTimexLocale& locale, const TimexPatternMatch& match) {
  std::optional<int64_t> year;
  if (const auto y = match.group_text(TimexGroup::y)) {
    year = read_i64(*y);
    if (!year) return std::nullopt;
  }
  std::optional<uint32_t> month;
  if (const auto name = match.group_text(TimexGroup::M)) {
    std::string_view bare = *name;
    while (!bare.empty() && bare.back() == '.') bare.remove_suffix(1);
    month = lookup(locale.month_numbers, bare, false);
    if (!month) return std::nullopt;
  } else if (takes_part(match, TimexGroup::mn)) {
    month = group_u32(match, TimexGroup::mn);
    if (!month) return std::nullopt;
  }
  std::optional<uint32_t> day;
  if (takes_part(match, TimexGroup::d)) {
    day = group_u32(match, TimexGroup::d);
    if (!day) return std::nullopt;
  } else if (has_amount(match)) {
    day = amount_from_groups(locale, match);
    if (!day) return std::nullopt;
  }

  TimexValue out{std::nullopt, TimexKind::Date, static_cast<uint8_t>(Grain::Day)};
  if (year && month && day) {
    const std::optional<Period> p = period_from_parts(*year, *month, *day, 0, 0, 0, Grain::Day);
    if (!p) return std::nullopt;
    out.value = format_at_grain(*p);
  } else if (month && day) {
    // Month and day must exist in some year: 29 February does, 30 February not.
    if (*month < 1 || *month > 12 || *day < 1 || *day > days_in_month(2000, *month)) return std::nullopt;
    out.value = "XXXX-" + two_digits(*month) + "-" + two_digits(*day);
  } else if (day && !year) {
    if (*day < 1 || *day > 31) return std::nullopt;
    out.value = "XXXX-XX-" + two_digits(*day);
  } else if (year && month) {
    const std::optional<Period> p = period_from_parts(*year, *month, 1, 0, 0, 0, Grain::Month);
    if (!p) return std::nullopt;
    out.value = format_at_grain(*p);
    out.grain = static_cast<uint8_t>(Grain::Month);
  } else if (year && !day) {
    const std::optional<Period> p = period_from_parts(*year, 1, 1, 0, 0, 0, Grain::Year);
    if (!p) return std::nullopt;
    out.value = format_at_grain(*p);
    out.grain = static_cast<uint8_t>(Grain::Year);
  } else if (month) {
    if (*month < 1 || *month > 12) return std::nullopt;
    out.value = "XXXX-" + two_digits(*month);
    out.grain = static_cast<uint8_t>(Grain::Month);
  } else {
    return std::nullopt;  // a year with a day but no month, or nothing
  }
  return out;
}

int64_t sign_of(int64_t v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

// The amount of minutes of a TimeMinutes or TimeBeforeHour rule, 1 to 59.
std::optional<int64_t> minutes_amount(const CompiledTimexLocale& locale, const TimexPatternMatch& match) {
  const std::optional<uint32_t> n = amount_from_groups(locale, match);
  if (!n || *n < 1 || *n > 59) return std::nullopt;
  return static_cast<int64_t>(*n);
}

std::optional<uint32_t> hour_of(const CompiledTimexLocale& locale, const TimexRule& rule,
                                const TimexPatternMatch& match) {
  if (rule.tag == RuleTag::TimeBeforeHour) return static_cast<uint32_t>(rule.hour);
  // An ordinal names the hour in progress: the fifth hour is four o'clock and some minutes.
  if (takes_part(match, TimexGroup::od)) {
    const std::optional<uint32_t> od = group_u32(match, TimexGroup::od);
    if (!od || *od == 0) return std::nullopt;
    return *od - 1;
  }
  if (const auto o = match.group_text(TimexGroup::o)) {
    const std::optional<uint32_t> v = lookup(locale.hour_ordinal_values, *o, false);
    if (!v || *v == 0) return std::nullopt;
    return *v - 1;
  }
  if (takes_part(match, TimexGroup::h)) return group_u32(match, TimexGroup::h);
  if (const auto hs = match.group_text(TimexGroup::hs)) return lookup(locale.word_values, *hs, true);
  if (rule.tag == RuleTag::Time) return amount_from_groups(locale, match);
  return std::nullopt;
}

// The hour of the day of an hour read with its day part.
uint32_t hour_of_day(uint32_t h, std::optional<uint32_t> part) {
  if (!part || h >= 13) return h == 24 ? 0 : h;
  switch (*part) {
    case kDayPartMorning:
      return h == 12 ? 0 : h;
    case kDayPartAfternoon:
      return h == 12 ? 12 : h + 12;
    case kDayPartNight:
      // Midnight and the small hours stay; the evening hours 6 to 11 move on by twelve.
      if (h == 12) return 0;
      return h <= 5 ? h : h + 12;
    default:
      return h == 24 ? 0 : h;
  }
}

std::optional<TimexValue> time_value(const CompiledTimexLocale& locale, const TimexRule& rule,
                                     const TimexPatternMatch& match) {
  int64_t shift = rule.payload;
  if (rule.tag != RuleTag::Time) {
    const std::optional<int64_t> n = minutes_amount(locale, match);
    if (!n) return std::nullopt;
    shift = *n * sign_of(rule.payload);
  }
  const std::optional<uint32_t> hour = hour_of(locale, rule, match);
  if (!hour) return std::nullopt;
  uint32_t minute = 0;
  const bool has_minute = takes_part(match, TimexGroup::m);
  if (has_minute) {
    const std::optional<uint32_t> m = group_u32(match, TimexGroup::m);
    if (!m) return std::nullopt;
    minute = *m;
  }
  if (*hour >= 25) return std::nullopt;
  std::optional<uint32_t> part;
  if (const auto p = match.group_text(TimexGroup::p)) part = lookup(locale.day_part_values, *p, false);
  const int64_t h24 = hour_of_day(*hour, part);
  const int64_t total = shift + static_cast<int64_t>(minute) + 60 * h24;
  const int64_t t = ((total % 1440) + 1440) % 1440;
  std::string text = "T" + two_digits(static_cast<uint32_t>(t / 60));
  TimexValue out{std::nullopt, TimexKind::Time, static_cast<uint8_t>(Grain::Hour)};
  if (shift != 0 || has_minute) {
    text += ":" + two_digits(static_cast<uint32_t>(t % 60));
    out.grain = static_cast<uint8_t>(Grain::Minute);
  }
  out.value = std::move(text);
  return out;
}

std::optional<TimexValue> span_value(const CompiledTimexLocale& locale, const TimexRule& rule,
                                     const TimexPatternMatch& match) {
  const std::optional<std::string_view> unit_word = match.group_text(TimexGroup::u);
  if (!unit_word) return std::nullopt;
  const std::optional<uint32_t> unit = lookup(locale.unit_index, *unit_word, false);
  if (!unit || *unit >= kUnitLetters.size()) return std::nullopt;
  uint32_t amount = 1;
  if (has_amount(match)) {
    const std::optional<uint32_t> n = amount_from_groups(locale, match);
    if (!n || *n == 0) return std::nullopt;
    amount = *n;
  }
  std::string body = "P";
  if (*unit <= 2) body.push_back('T');
  body += std::to_string(amount);
  body.push_back(kUnitLetters[*unit]);
  if (rule.tag == RuleTag::Duration) return TimexValue{std::move(body), TimexKind::Duration, kNoGrain};
  return TimexValue{(rule.payload >= 0 ? "+" : "-") + body, TimexKind::Relative, kNoGrain};
}

std::optional<TimexValue> weekday_value(const CompiledTimexLocale& locale, const TimexRule& rule,
                                        const TimexPatternMatch& match) {
  const std::optional<std::string_view> name = match.group_text(TimexGroup::W);
  if (!name) return std::nullopt;
  const std::optional<uint32_t> day = lookup(locale.weekday_numbers, *name, false);
  if (!day || *day >= kWeekdayCodes.size()) return std::nullopt;
  std::string value = rule.payload >= 0 ? "+1" : "-1";
  value += kWeekdayCodes[*day];
  return TimexValue{std::move(value), TimexKind::Relative, kNoGrain};
}

}  // namespace

std::optional<uint32_t> amount_from_groups(const CompiledTimexLocale& locale, const TimexPatternMatch& match) {
  if (const auto nd = match.group_text(TimexGroup::nd)) return read_u32(*nd);
  if (const auto nt = match.group_text(TimexGroup::nt)) {
    const std::optional<uint32_t> tens = lookup(locale.tens_values, *nt, true);
    if (!tens) return std::nullopt;
    const auto nu = match.group_text(TimexGroup::nu);
    if (!nu) return tens;
    const std::optional<uint32_t> units = lookup(locale.units_values, *nu, true);
    if (!units) return std::nullopt;
    return *tens + *units;
  }
  if (const auto ns = match.group_text(TimexGroup::ns)) return lookup(locale.word_values, *ns, true);
  return std::nullopt;
}

std::optional<TimexValue> normalize_timex_match(const CompiledTimexLocale& locale, const TimexRule& rule,
                                                const TimexPatternMatch& match) {
  switch (rule.tag) {
    case RuleTag::Date:
      return date_value(locale, match);
    case RuleTag::Time:
    case RuleTag::TimeMinutes:
    case RuleTag::TimeBeforeHour:
      return time_value(locale, rule, match);
    case RuleTag::Shift:
    case RuleTag::Duration:
      return span_value(locale, rule, match);
    case RuleTag::WeekdayShift:
      return weekday_value(locale, rule, match);
    case RuleTag::Fixed:
      return TimexValue{std::string(rule.value), rule.result_kind, rule.grain};
    case RuleTag::Vague:
      return TimexValue{std::nullopt, TimexKind::Vague, kNoGrain};
  }
  return std::nullopt;
}

}  // namespace tolvo
