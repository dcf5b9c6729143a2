#pragma once
// Normalised time values: the short texts a recognised temporal expression is
// written in (a calendar period, a signed offset such as +P1D or -1FR, a clock
// time such as T10:30, a date pattern such as XXXX-12-25), classified and
// resolved to a period against an anchor period.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "core/time/period.h"

namespace tolvo {

// A signed offset from an anchor.
struct TimeOffset {
  // Counts in the order years, months, days, hours, minutes, seconds; never
  // negative (weeks are folded into days).
  struct Span {
    int64_t sign = 1;
    std::array<int64_t, 6> counts{};
    friend bool operator==(const Span&, const Span&) = default;
  };
  // The count-th weekday after (count > 0) or before (count < 0) the anchor's day.
  struct Weekday {
    uint32_t weekday = 0;  // 0 Monday .. 6 Sunday
    int64_t count = 1;     // never 0
    friend bool operator==(const Weekday&, const Weekday&) = default;
  };
  std::variant<Span, Weekday> form;
  friend bool operator==(const TimeOffset&, const TimeOffset&) = default;
};

// The two-letter weekday codes of an offset such as -1FR, Monday first (TimeOffset::Weekday's
// numbers).
inline constexpr std::array<std::string_view, 7> kWeekdayCodes = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};

// The two unit tables of a span: Y M W D before the "T", H M S after it.
enum class UnitTable : uint8_t { Date, Time };

// What a text is as a time value: 0..5 a definite period of that grain, vague
// (needs an anchor), or not a time value at all.
inline constexpr uint8_t kTimeValueVague = 6;
inline constexpr uint8_t kNotTimeValue = 7;

struct TimeValueReading {
  Period period;  // meaningful only for kinds 0..5
  uint8_t kind = kNotTimeValue;
};

std::optional<TimeOffset> parse_time_offset(std::string_view text);
// Reads one part of a span; units in table order, each at most once. Sets
// any_unit when a unit was read. False on a bad letter, dangling digits or
// overflow.
bool parse_unit_run(std::string_view text, UnitTable table, std::array<int64_t, 6>& counts, bool& any_unit);
std::optional<Period> apply_time_offset(const Period& anchor, const TimeOffset& offset);
// A text "T" + clock text, placed on the anchor's day.
std::optional<Period> place_clock_on_anchor(const Period& anchor, std::string_view text);
// A pattern YYYY-MM[-DD] whose year (XXXX) or month (XX) is a placeholder,
// filled from the anchor; with forward, the first occurrence not over before
// the anchor's start.
std::optional<Period> resolve_vague_date(const Period& anchor, std::string_view pattern, bool forward);
TimeValueReading parse_time_value(std::string_view text);
std::optional<Period> resolve_time_value(std::string_view text, const std::optional<Period>& anchor, bool forward);

}  // namespace tolvo
