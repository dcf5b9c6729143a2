#pragma once
// The static record of one time-expression locale: its rule table, its word
// lists and the producer of its number words. Everything that differs
// between the eleven locales is data of this shape.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/time/timex/timex.h"

namespace tolvo {

enum class RuleTag : uint8_t {
  Date = 0,
  Time = 1,            // payload: minutes added to the clock reading
  TimeMinutes = 2,     // payload: +1 minutes past the hour, -1 minutes to it
  TimeBeforeHour = 3,  // payload: sign; hour: the fixed hour
  Shift = 4,           // payload: direction
  WeekdayShift = 5,    // payload: direction
  Duration = 6,
  Fixed = 7,           // value, grain, result kind
  Vague = 8,
};

// A grain byte above 5 means none.
inline constexpr uint8_t kNoGrain = 255;

struct TimexRule {
  RuleTag tag = RuleTag::Vague;
  std::string_view pattern;  // the template, with placeholders
  int32_t payload = 0;
  int32_t hour = 0;
  std::string_view value;
  uint8_t grain = kNoGrain;
  TimexKind result_kind = TimexKind::Vague;
  std::span<const std::string_view> blocked_before;
  // "{M}" stands for any month name of the locale.
  std::span<const std::string_view> blocked_after;

  constexpr TimexRule with_blocked_before(std::span<const std::string_view> words) const {
    TimexRule r = *this;
    r.blocked_before = words;
    return r;
  }
  constexpr TimexRule with_blocked_after(std::span<const std::string_view> words) const {
    TimexRule r = *this;
    r.blocked_after = words;
    return r;
  }
};

// The rows of the rule tables.
namespace rule {
constexpr TimexRule row(RuleTag tag, std::string_view t, int32_t payload = 0) {
  TimexRule r;
  r.tag = tag;
  r.pattern = t;
  r.payload = payload;
  return r;
}
constexpr TimexRule Date(std::string_view t) { return row(RuleTag::Date, t); }
constexpr TimexRule Time(std::string_view t, int32_t minutes = 0) { return row(RuleTag::Time, t, minutes); }
constexpr TimexRule TimeMinutes(int32_t sign, std::string_view t) { return row(RuleTag::TimeMinutes, t, sign); }
constexpr TimexRule TimeBeforeHour(int32_t hour, int32_t sign, std::string_view t) {
  TimexRule r = row(RuleTag::TimeBeforeHour, t, sign);
  r.hour = hour;
  return r;
}
constexpr TimexRule Shift(int32_t direction, std::string_view t) { return row(RuleTag::Shift, t, direction); }
constexpr TimexRule WeekdayShift(int32_t direction, std::string_view t) {
  return row(RuleTag::WeekdayShift, t, direction);
}
constexpr TimexRule Duration(std::string_view t) { return row(RuleTag::Duration, t); }
constexpr TimexRule Fixed(std::string_view value, uint8_t grain, TimexKind kind, std::string_view t) {
  TimexRule r = row(RuleTag::Fixed, t);
  r.value = value;
  r.grain = grain;
  r.result_kind = kind;
  return r;
}
// The two commonest fixed rows: a relative span and a clock hour.
constexpr TimexRule Relative(std::string_view value, std::string_view t) {
  return Fixed(value, kNoGrain, TimexKind::Relative, t);
}
constexpr TimexRule Clock(std::string_view value, uint8_t grain, std::string_view t) {
  return Fixed(value, grain, TimexKind::Time, t);
}
constexpr TimexRule Vague(std::string_view t) { return row(RuleTag::Vague, t); }
inline constexpr uint8_t kHourGrain = 3;
inline constexpr uint8_t kMinuteGrain = 4;
}  // namespace rule

// A word with a number: a month 1 to 12, a weekday 0 (Monday) to 6, an hour
// ordinal 1 to 12, or a day part (0 morning, 1 afternoon or evening, 2 night).
struct NumberedWord {
  uint64_t number;
  std::string_view text;
};

// The number words of a locale, built fresh by its producer.
struct NumberWords {
  std::vector<std::pair<std::string, uint32_t>> words;
  // Tens and units joined at match time (en, ru, tr only).
  std::vector<std::pair<std::string, uint32_t>> tens;
  std::vector<std::pair<std::string, uint32_t>> units;
  std::vector<std::string> articles;     // each counts as one
  std::vector<std::string> hour_extras;  // further hour numbers, each also an article
  std::string separator;                 // between a tens and a units word
};

struct TimexLocale {
  std::string_view code;
  // Second, minute, hour, day, week, month, year.
  std::array<std::span<const std::string_view>, 7> unit_words;
  std::span<const NumberedWord> month_extras;
  std::span<const NumberedWord> weekday_extras;
  std::string_view ordinal_suffix;
  std::span<const std::string_view> scale_words;
  std::span<const NumberedWord> hour_ordinals;
  std::span<const NumberedWord> day_parts;
  std::span<const TimexRule> rules;
  NumberWords (*number_words)();
  bool word_boundaries;
  bool dotted_month_abbreviations;
};

// The record of a two-letter code (en, ru, de, fr, es, it, pt, tr, ar, zh,
// ja, exactly); none for anything else, upper case and longer tags included.
const TimexLocale* timex_locale(std::string_view code);

}  // namespace tolvo
