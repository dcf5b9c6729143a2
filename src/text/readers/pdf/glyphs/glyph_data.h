// The glyph data generated at build time from python3-fonttools and
// fonts-urw-base35 (scripts/gen_pdf_glyphs.py): the Adobe Glyph List, the
// Zapf Dingbats font's own names, the simple-font encodings as glyph names,
// the standard strings of compact font programs, and the standard fonts'
// built-in encodings and glyph widths.
#pragma once

#include <cstddef>

namespace tolvo::pdftext::glyph_data {

struct GlyphEntry {
    const char* name;
    const char* text;  // UTF-8
};

struct DingbatEntry {
    int number;        // of the name "a" + number
    const char* text;  // UTF-8
};

extern const GlyphEntry kGlyphList[];  // by name, in byte order
extern const std::size_t kGlyphListSize;
extern const DingbatEntry kDingbats[];  // by number
extern const std::size_t kDingbatsSize;

// Glyph names by code; nullptr where the encoding uses no glyph.
extern const char* const kStandardEncoding[256];
extern const char* const kMacRomanEncoding[256];
extern const char* const kWinAnsiEncoding[256];
extern const char* const kPdfDocEncoding[256];

// The names a compact font program's string ids below the count stand for.
extern const char* const kCffStandardStrings[];
extern const std::size_t kCffStandardStringCount;

struct GlyphWidth {
    const char* name;
    int width;  // in thousandths of the font size
};

struct StandardFontData {
    const char* name;                // such as "Helvetica-Bold"
    const char* const* encoding;     // 256 glyph names by code, nullptr where none
    const GlyphWidth* widths;        // by name, in byte order
    std::size_t width_count;
};

// In the order of the StandardFont enum.
extern const StandardFontData kStandardFonts[14];

}  // namespace tolvo::pdftext::glyph_data
