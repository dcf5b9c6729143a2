#pragma once
// Grained periods: a time known only to a calendar grain (a whole year, month,
// day, hour, minute or second), always UTC on the proleptic Gregorian calendar.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvo {

// From coarse to fine; a smaller number is a coarser grain.
enum class Grain : uint8_t { Year = 0, Month = 1, Day = 2, Hour = 3, Minute = 4, Second = 5 };

// Covers the half-open range from start to the start of the next period of
// the same grain. The start is aligned to the grain and its year lies in
// -999'999..999'999.
struct Period {
  int64_t start = 0;
  Grain grain = Grain::Second;

  friend bool operator==(const Period&, const Period&) = default;
};

struct ClockReading {
  uint32_t hour = 0;
  uint32_t minute = 0;
  uint32_t second = 0;
  Grain grain = Grain::Hour;  // hour, minute or second

  friend bool operator==(const ClockReading&, const ClockReading&) = default;
};

// Fields finer than the grain are reset before they are checked.
std::optional<Period> period_from_parts(int64_t year, uint32_t month, uint32_t day, uint32_t hour,
                                        uint32_t minute, uint32_t second, Grain grain);
int64_t period_end(const Period& period);
// None when the grain is finer than the period's own.
std::optional<Period> truncate_to_grain(const Period& period, Grain grain);
// Day grain for a UTC midnight without fraction or offset, else second grain.
Period period_of_instant(int64_t secs, uint32_t nanos, bool has_offset);
// Equal when the two periods overlap (not transitive).
std::strong_ordering cmp_grained_instants(const Period& a, const Period& b);
// 2024, 2024-05, 2024-05-17, 2024-05-17T09, 2024-05-17T09:05, 2024-05-17T09:05:03.
std::string format_at_grain(const Period& period);
std::optional<Period> parse_calendar_text(std::string_view text);
// HH, HH:MM or HH:MM:SS.
std::optional<ClockReading> parse_clock_text(std::string_view text);

}  // namespace tolvo
