// UTF-16LE code units as the binary document formats store them: an odd
// final byte ignored, surrogate pairs joined, an unpaired surrogate U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace tolvo::cfb {

void append_utf16le(std::u32string& out, std::string_view bytes);

std::string utf16le_text(std::string_view bytes);

// The bytes up to the first zero 16-bit unit (all of them, evenly cut, when
// there is none).
std::string_view up_to_zero_unit(std::string_view bytes);

}  // namespace tolvo::cfb
