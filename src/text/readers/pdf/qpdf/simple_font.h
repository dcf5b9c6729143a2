// What each code of a simple font (Type 1, TrueType, Type 3) reads as
// through its encoding: the named or built-in base encoding (a standard
// font's own, or its program's), the
// /Differences over it, and the glyph names read through the glyph list.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "formats/pdf/qpdf/qpdf.h"
#include "text/readers/pdf/glyphs/standard_fonts.h"

namespace tolvo::pdftext {

// By code; none where the code names no glyph that reads as text.
using SimpleTexts = std::array<std::optional<std::string>, 256>;
// Glyph names by code; empty where the code names no glyph.
using GlyphNames = std::array<std::string, 256>;

// The font's glyph names: its base encoding with /Differences over it.
GlyphNames simple_font_names(QPDFObjectHandle font);

SimpleTexts simple_font_texts(QPDFObjectHandle font, const GlyphNames& names);

// The standard font the font's base font name stands for, if any.
std::optional<StandardFont> standard_font_of(QPDFObjectHandle font);

// The data of a stream through its filters, at most `limit` bytes; empty
// when it cannot be read whole.
std::string stream_data(QPDFObjectHandle stream, std::uint64_t limit);

}  // namespace tolvo::pdftext
