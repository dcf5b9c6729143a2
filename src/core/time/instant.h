#pragma once
// Instants, their ISO 8601 texts and the civil-calendar arithmetic that every
// time feature shares (proleptic Gregorian calendar, no leap seconds).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvo {

// A point in time. The offset (minutes east of UTC) only chooses the wall
// clock the instant is written in; it never moves the point.
struct Instant {
  int64_t secs = 0;
  uint32_t nanos = 0;  // 0..999'999'999, never negative
  std::optional<int16_t> offset;

  friend bool operator==(const Instant&, const Instant&) = default;
};

// The UTC civil date and time of a second count; the year is astronomical.
struct CivilDateTime {
  int64_t year = 1970;
  uint32_t month = 1;
  uint32_t day = 1;
  uint32_t hour = 0;
  uint32_t minute = 0;
  uint32_t second = 0;

  friend bool operator==(const CivilDateTime&, const CivilDateTime&) = default;
};

// An ISO 8601 week date: the week-numbering year and the week 1..53.
struct IsoWeek {
  int64_t year = 0;
  uint32_t week = 1;

  friend bool operator==(const IsoWeek&, const IsoWeek&) = default;
};

// Reads YYYY-MM-DD, optionally followed by T (or a blank), HH:MM[:SS[.frac]]
// and a zone (Z, z, +HH, +HHMM, +HH:MM). Surrounding white space is ignored.
std::optional<Instant> parse_iso_instant(std::string_view text);

// The one text form of an instant.
std::string format_instant(int64_t secs, uint32_t nanos, std::optional<int16_t> offset);

// Reads the basic UTC form YYYYMMDDTHHMMSSZ (exactly 16 bytes, not trimmed).
std::optional<Instant> parse_compact_instant(std::string_view text);

// Division rounding toward negative infinity, and the remainder that goes with it (in [0, b) for
// b > 0): calendar arithmetic on dates before 1970 needs both.
inline int64_t floor_div(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}
// Taken from the remainder, not from floor_div(a, b) * b, which overflows at the ends of the range.
inline int64_t floor_mod(int64_t a, int64_t b) {
  const int64_t r = a % b;
  return (r != 0 && (r < 0) != (b < 0)) ? r + b : r;
}

bool is_leap_year(int64_t year);
// 28..31, or 0 for a month outside 1..12.
uint32_t days_in_month(int64_t year, uint32_t month);
// Days since 1970-01-01 of a date; the arguments are not validated.
int64_t days_from_civil(int64_t year, uint32_t month, uint32_t day);
CivilDateTime civil_from_secs(int64_t secs);
// 1 (Monday) .. 7 (Sunday) of the UTC day.
uint32_t iso_weekday(int64_t secs);
IsoWeek iso_week(int64_t secs);

}  // namespace tolvo
