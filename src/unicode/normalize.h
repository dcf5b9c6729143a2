// Unicode normalisation forms NFC and NFD.
#pragma once

#include <string>
#include <string_view>

namespace tolvo {

std::string nfc_text(std::string_view text);
std::string nfd_text(std::string_view text);

// Appends the full canonical decomposition of one code point (the code
// point itself when it has none) as UTF-8.
void append_canonical_decomposition(char32_t c, std::string& out);

}  // namespace tolvo
