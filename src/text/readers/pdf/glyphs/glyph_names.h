// Glyph names read as text: a font that gives no Unicode mapping still names
// its glyphs, and the names (from the standard list, or uniXXXX and uXXXX forms)
// tell which characters they draw.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvo::pdftext {

// The text of a glyph name: the part before the first "." is cut at "_"
// into components, each read through the glyph list (the Zapf Dingbats
// list first when `dingbats`) or as "uni" with groups of four hexadecimal
// digits or "u" with four to six; a component that reads as nothing adds
// nothing. The ligatures ff, fi, fl, ffi and ffl read as their letters.
// None when no component reads.
std::optional<std::string> glyph_name_text(std::string_view name, bool dingbats = false);

}  // namespace tolvo::pdftext
