// Character properties by their Unicode definitions, never by the C library's
// locale-dependent classes.
#pragma once

#include <optional>
#include <string_view>

namespace tolvo {

// Unicode White_Space: U+0009 to U+000D, U+0020, U+0085, U+00A0, U+1680,
// U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F and U+3000 (not U+200B,
// not U+FEFF).
bool is_white_space(char32_t c);

// An ASCII letter, or a character from U+00AA up with the Alphabetic property.
bool is_alphabetic(char32_t c);

// An ASCII digit, or a character from U+00B2 up whose general category is a
// number (Nd decimal digit, Nl letter number, No other number).
bool is_numeric(char32_t c);

// The Uppercase property.
bool is_uppercase(char32_t c);
// The Lowercase property.
bool is_lowercase(char32_t c);

// A combining mark: general category Mn, Mc or Me.
bool is_combining_mark(char32_t c);

// The character of a Unicode name or corrected name alias, in any ASCII
// letter case ("bullet", "LATIN SMALL LETTER E WITH ACUTE"); none otherwise.
std::optional<char32_t> character_named(std::string_view name);

}  // namespace tolvo
