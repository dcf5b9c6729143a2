// Full Unicode case mappings under the root locale (SpecialCasing included,
// no Turkish or Lithuanian rules): of a whole text, where the context rules
// (Final_Sigma) apply, and of one code point on its own, without context.
#pragma once

#include <string>
#include <string_view>

namespace tolvo {

std::string upper_text(std::string_view text);
// Σ at the end of a word becomes ς: "ΣΑΣ" gives "σας".
std::string lower_text(std::string_view text);

// Appends the full mapping of one code point, which may be several
// characters: ß upper-cases to "SS", İ lower-cases to "i" and U+0307.
void append_upper_mapping(char32_t c, std::string& out);
void append_lower_mapping(char32_t c, std::string& out);

}  // namespace tolvo
