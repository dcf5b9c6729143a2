#pragma once
// Durations: signed lengths of time to the nanosecond, their ISO 8601 and
// unit-word texts. Days are 86,400 seconds; months and years are no durations.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/time/unit_reader.h"

namespace tolvo {

// The floor split of a signed nanosecond count: -0.5 s is {-1, 500'000'000}.
struct Duration {
  int64_t secs = 0;
  uint32_t nanos = 0;  // 0..999'999'999

  friend bool operator==(const Duration&, const Duration&) = default;
};

// Reads PT1H30M, -P1DT12H, 1h30min, 2weeks, 250ms and the like.
std::optional<Duration> parse_period(std::string_view text);

// An unsigned decimal (digits with at most one ".") times a factor in
// nanoseconds per unit, truncated to the nanosecond.
std::optional<__int128> parse_scaled_decimal(std::string_view number, uint64_t factor);

// A number followed by any unit that the reader reduces to seconds ("1.5 h").
std::optional<Duration> parse_duration_quantity(std::string_view text, const UnitReader& unit_reader);

// The ISO 8601 text of a duration (P1DT12H, PT0.5S, -PT1S, PT0S).
std::string format_duration(int64_t secs, uint32_t nanos);

// The floor split of a float count of seconds into whole seconds and
// nanoseconds; the seconds saturate at the 64-bit range and a fraction that
// rounds up to a whole second carries into the seconds. None for NaN and the
// infinities.
std::optional<Duration> split_float_seconds(double secs);

}  // namespace tolvo
