#pragma once
// The %-directive patterns instants are written and read under (%Y-%m-%d,
// %d %B %Y, %s and the rest), with the month and weekday names of a language.
// Ours rather than the C library's: those depend on the process locale and
// differ in %Z, %C and %y.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/time/calendar_names.h"
#include "core/time/instant.h"

namespace tolvo {

// The instant written under the pattern. The offset chooses the wall clock of
// every directive but %s; the nanoseconds are written by no directive. A
// directive that is not known is written as it stands (%q writes %q).
std::string format_time_pattern(std::string_view pattern, int64_t secs, uint32_t nanos,
                                std::optional<int16_t> offset, const CalendarNames& names);

// The text read under the pattern, as an instant with 0 nanoseconds and the
// offset %z read, if any. None on any mismatch, unknown directive, field out
// of range or text left over.
std::optional<Instant> parse_time_pattern(std::string_view text, std::string_view pattern,
                                          const CalendarNames& names);

// Up to `most_digits` ASCII digits at `pos` (at least one), after one blank
// when `blank_allowed`; `pos` moves past them on success. A value beyond 64
// bits fails.
std::optional<int64_t> read_pattern_number(std::string_view text, std::size_t& pos, std::size_t most_digits,
                                           bool blank_allowed);

}  // namespace tolvo
