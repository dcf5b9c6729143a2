// Scanners that read a run of characters (Unicode scalar values, never bytes)
// from the front of a UTF-8 text and give it back as a new text. Reference
// readers lift DOIs, URLs, name words and numbers out of free text with the
// first five; the text built-ins slice, fill and strip stress marks with the
// last three. None of them fails. White space is Unicode White_Space; digits
// are the ASCII digits only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tolvo {

// The longest run of ASCII digits at the start.
std::string take_digits(std::string_view text);

// After leading white space, the longest run of ASCII digits, "-" and ".";
// a malformed run such as "1-2.3--" comes back whole.
std::string take_number_chars(std::string_view text);

// The characters before the first white space.
std::string take_until_space(std::string_view text);

// The characters before the first white space, "(" or ")".
std::string take_until_space_or_paren(std::string_view text);

// The characters before the first white space, "[" or "]".
std::string take_until_space_or_bracket(std::string_view text);

// At most `count` characters from character position `skip` (from 0).
std::string take_chars_from(std::string_view text, std::size_t skip, std::size_t count);

// The first `count` characters of the fill text repeated end to end: "ab"
// and 5 give "ababa". An empty fill gives the empty text.
std::string cycle_fill(std::string_view fill, std::size_t count);

// Sets `bytes` to the byte length of cycle_fill(fill, count) without
// building it; false when that length overflows a size_t.
bool cycle_fill_size(std::string_view fill, std::size_t count, std::size_t& bytes);

// The text in canonical composition (NFC), then without every U+0300 and
// U+0301 still present: a mark that composes with its letter (e and U+0301
// into é) stays in the letter, a free stress mark (after a Cyrillic vowel)
// goes.
std::string strip_stress_marks(std::string_view text);

}  // namespace tolvo
