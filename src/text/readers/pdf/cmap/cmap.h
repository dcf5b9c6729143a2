// ToUnicode CMaps: the bfchar and bfrange sections that map a font's codes to
// text, and the UTF-16BE texts they (and outline titles) are written in.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tolvo::pdftext {

// A font's table never holds more codes than this: later lines add nothing,
// so a hostile CMap cannot take unbounded memory.
inline constexpr std::size_t kCMapEntryLimit = 65536;

struct CMapTable {
    std::unordered_map<std::string, std::string> codes;  // code bytes -> UTF-8 text
    std::size_t width = 1;                               // code width in bytes
};

CMapTable parse_to_unicode_cmap(std::string_view text);

// Pairs of bytes, big-endian; an odd last byte is dropped and an unpaired
// surrogate becomes U+FFFD.
std::string utf16be_text(std::string_view bytes);

}  // namespace tolvo::pdftext
