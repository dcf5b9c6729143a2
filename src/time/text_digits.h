#pragma once
// Small digit helpers shared by the time and quantity texts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvo {

// Appends "." and the nanoseconds in nine digits with trailing zeros removed.
void append_nanos_fraction(std::string& out, uint32_t nanos);

// An optional "+" or "-", then ASCII digits with at most one "." among them
// (5., .5 and 5.25 read; no exponent). Correctly rounded; a value beyond the
// float range is infinity and one below it zero.
std::optional<double> parse_plain_decimal(std::string_view text);

}  // namespace tolvo
