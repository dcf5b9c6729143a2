// The named encodings of simple fonts, and the text strings of PDF
// dictionaries (such as a span's replacement text).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvo::pdftext {

enum class SimpleEncoding { Standard, WinAnsi, MacRoman, PdfDoc };

// The encoding a name stands for ("/WinAnsiEncoding" and the like).
std::optional<SimpleEncoding> simple_encoding_named(std::string_view name);

// The glyph name at `code`, or nullptr where the encoding uses no glyph.
const char* encoding_glyph_name(SimpleEncoding encoding, unsigned char code);

// UTF-16BE after the bytes FE FF, UTF-8 after EF BB BF, else
// PDFDocEncoding; a code that stands for no character reads as U+FFFD.
std::string pdf_text_string(std::string_view bytes);

}  // namespace tolvo::pdftext
