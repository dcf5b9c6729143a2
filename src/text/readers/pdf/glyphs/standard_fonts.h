// The 14 standard fonts, which a PDF may use without embedding them or
// giving their widths: the names that stand for them, their built-in
// encodings and their glyph widths.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tolvo::pdftext {

// Each family's regular, bold, oblique (italic) and bold oblique faces in
// this order, then the two symbol fonts.
enum class StandardFont : std::uint8_t {
    Courier, CourierBold, CourierOblique, CourierBoldOblique,
    Helvetica, HelveticaBold, HelveticaOblique, HelveticaBoldOblique,
    TimesRoman, TimesBold, TimesItalic, TimesBoldItalic,
    Symbol, ZapfDingbats,
};

// The standard font a base font name (without a subset prefix) stands for:
// one of the 14 names, or the same face under the names office programs
// write ("Arial,Bold", "TimesNewRomanPS-ItalicMT", "CourierNew", "SymbolMT");
// none for any other font.
std::optional<StandardFont> standard_font_named(std::string_view name);

// The glyph name at `code` in the font's built-in encoding, or nullptr.
const char* standard_font_glyph(StandardFont font, unsigned char code);

// The width of the named glyph in thousandths of the font size; none when
// the font has no such glyph.
std::optional<double> standard_font_width(StandardFont font, std::string_view glyph);

}  // namespace tolvo::pdftext
