#pragma once
// The text steps around matching: the folding of the input before the
// patterns run, the lookup key of a word or phrase, and the character
// offsets that map matches back to the input.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tolvo {

// Arabic-Indic, extended Arabic-Indic and fullwidth digits become ASCII
// digits, the fullwidth colon ":", U+02BC and U+2019 the apostrophe, İ "i"
// and "_" a blank. One character for one, so character indexes agree with
// the input's; an ill-formed byte becomes U+FFFD, so the result is always
// well-formed UTF-8.
std::string fold_timex_text(std::string_view text);

// The key of a word: full lower case, character by character without
// context; white space (and "-" when hyphens count as blanks) separates, and
// separators collapse to one blank between words and vanish at the ends.
std::string normalize_phrase(std::string_view text, bool hyphens_as_blanks);

// The byte offset of every character start, then the byte length when
// `with_end` is set. Ill-formed bytes count one character each.
std::vector<std::size_t> char_start_offsets(std::string_view text, bool with_end);

// The character that ends just before byte `end` of well-formed UTF-8, and
// the byte where it starts; `end` must be above 0.
char32_t char_before(std::string_view text, std::size_t end, std::size_t& start);

}  // namespace tolvo
