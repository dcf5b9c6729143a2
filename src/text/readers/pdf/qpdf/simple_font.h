// What each code of a simple font (Type 1, TrueType, Type 3) reads as
// through its encoding: the named or built-in base encoding, the
// /Differences over it, and the glyph names read through the glyph list.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "formats/pdf/qpdf/qpdf.h"

namespace tolvo::pdftext {

// By code; none where the code names no glyph that reads as text.
using SimpleTexts = std::array<std::optional<std::string>, 256>;

SimpleTexts simple_font_texts(QPDFObjectHandle font);

// The data of a stream through its filters, at most `limit` bytes; empty
// when it cannot be read whole.
std::string stream_data(QPDFObjectHandle stream, std::uint64_t limit);

}  // namespace tolvo::pdftext
