#pragma once
// Small digit helpers shared by the time and quantity texts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvo {

constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Appends v (below 100) in two digits, zero-padded.
void append_two_digits(std::string& out, uint32_t v);

// Appends v in decimal, zero-padded to at least min_digits digits.
void append_padded(std::string& out, uint64_t v, std::size_t min_digits);

// Appends a year in decimal: "-" for a negative year, then its absolute value
// zero-padded to at least min_digits digits.
void append_year(std::string& out, int64_t year, std::size_t min_digits);

// Appends "." and the nanoseconds in nine digits with trailing zeros removed.
void append_nanos_fraction(std::string& out, uint32_t nanos);

// An optional "+" or "-", then ASCII digits with at most one "." among them
// (5., .5 and 5.25 read; no exponent). Correctly rounded; a value beyond the
// float range is infinity and one below it zero.
std::optional<double> parse_plain_decimal(std::string_view text);

}  // namespace tolvo
