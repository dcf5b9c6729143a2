// Reading numbers from text: digit groups, decimal point or comma, exponents.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/value/value.h"

namespace tolvo {

// The written number rewritten into plain form (optional sign, ASCII digits,
// optionally "." and digits, optionally "e", a sign and digits), or none when
// the text is not a number. With `decimal_comma` the roles of "." and ","
// swap; the output always uses ".". The text is used as given, not trimmed.
std::optional<std::string> normalize_number_text(std::string_view text, bool decimal_comma);

// The number a text holds: an Int when it reads as a signed 64-bit integer,
// otherwise a finite Float; none for any other text. The exact words "nan",
// "inf" and "-inf" give the non-finite floats.
std::optional<Value> parse_number_value(std::string_view text, bool decimal_comma);

// The nearest double of a number in plain form, with "e" or "E" before its
// exponent and an optional leading "+": an infinity beyond the range of
// doubles, a zero below it, signed as written; none for any other text.
std::optional<double> nearest_double(std::string_view plain);

// An optional "+" or "-" and one or more ASCII digits whose value fits a
// signed 64-bit integer; none for any other text (blanks included).
std::optional<std::int64_t> signed_digits_value(std::string_view text);

// The words "nan", "inf" and "infinity" in any case, after an optional sign,
// as the floats they name; none for any other text.
std::optional<double> float_word_value(std::string_view text);

enum class DecimalConvention { DecimalPoint, DecimalComma, NoConvention };

// Which decimal mark the locale of a tag writes (en_ZA.UTF-8, de-CH, fr...).
DecimalConvention locale_decimal_comma(std::string_view tag);

}  // namespace tolvo
