// Character classes and name tests of the markup library and its importers:
// which characters make a symbol, which texts name a dialektos, an onym, a
// genos or a milestone, and the closing symbol of a sim. Letters and digits
// are Unicode Alphabetic or numeric (Nd, Nl, No); white space is White_Space.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvo::vemra {

// A letter or digit of any script.
bool is_alnum_char(char32_t c);

// Neither a letter or digit, nor white space, nor "@" nor the backslash.
bool is_symbol_char(char32_t c);

// Letters, digits and "-" (runs of "-" allowed), first and last a letter or digit.
bool is_dialektos_name(std::string_view text);

// Lower-case words joined by single "-": no upper-case letter anywhere.
bool is_kebab_name(std::string_view text);

// Letters or digits joined by single "-", ".", ":" or "_".
bool is_name_token(std::string_view text);

// Name tokens joined by "|", after an optional leading "^|".
bool is_name_list(std::string_view text);

// The closing symbol of a sim: a "{…}" symbol unchanged, else the symbol
// reversed, with brackets exchanged for their partners when `bracket_matching`.
std::string episim_symbol(std::string_view symbol, bool bracket_matching);

// The directory, or "." when it is empty.
std::string dialektos_base_dir(std::string_view dir);

// Trimmed, leading "#" dropped, inner white-space runs as one "-"; only the
// leading run of "#" is dropped, so "# #" keeps its second "#".
std::string text_slug(std::string_view text);

// Trimmed, letters and digits in full lower case, every other run of
// characters one "-", no "-" at either end; absent unless that is a kebab name
// (so also when it would be empty or start with a digit).
std::optional<std::string> kebab_slug(std::string_view text);

}  // namespace tolvo::vemra
