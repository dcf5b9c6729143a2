#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "text/readers/pdf/glyphs/standard_fonts.h"

namespace tolvo::pdftext {
namespace {

struct NamedCase {
    const char* name;
    std::optional<StandardFont> font;
};

class StandardFontNames : public testing::TestWithParam<NamedCase> {};

TEST_P(StandardFontNames, StandForTheirFace) {
    const NamedCase& c = GetParam();
    EXPECT_EQ(standard_font_named(c.name), c.font) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Names, StandardFontNames,
    testing::Values(
        // The 14 names.
        NamedCase{"Courier", StandardFont::Courier}, NamedCase{"Courier-BoldOblique", StandardFont::CourierBoldOblique},
        NamedCase{"Helvetica-Oblique", StandardFont::HelveticaOblique}, NamedCase{"Times-Roman", StandardFont::TimesRoman},
        NamedCase{"Times-BoldItalic", StandardFont::TimesBoldItalic}, NamedCase{"Symbol", StandardFont::Symbol},
        NamedCase{"ZapfDingbats", StandardFont::ZapfDingbats},
        // The same faces under office programs' names.
        NamedCase{"Arial", StandardFont::Helvetica}, NamedCase{"ArialMT", StandardFont::Helvetica},
        NamedCase{"Arial,Bold", StandardFont::HelveticaBold}, NamedCase{"Arial-BoldItalicMT", StandardFont::HelveticaBoldOblique},
        NamedCase{"TimesNewRoman", StandardFont::TimesRoman}, NamedCase{"TimesNewRomanPSMT", StandardFont::TimesRoman},
        NamedCase{"TimesNewRomanPS-ItalicMT", StandardFont::TimesItalic}, NamedCase{"Times-Roman,Bold", StandardFont::TimesBold},
        NamedCase{"CourierNew,Italic", StandardFont::CourierOblique}, NamedCase{"CourierNewPS-BoldMT", StandardFont::CourierBold},
        NamedCase{"SymbolMT", StandardFont::Symbol}, NamedCase{"Symbol,Bold", StandardFont::Symbol},
        // Other faces and fonts are none of them.
        NamedCase{"Helvetica-Narrow", std::nullopt}, NamedCase{"Helvetica-Black", std::nullopt},
        NamedCase{"ArialNarrow", std::nullopt}, NamedCase{"Timesless", std::nullopt}, NamedCase{"CMR10", std::nullopt},
        NamedCase{"", std::nullopt}, NamedCase{"courier", std::nullopt}));

struct GlyphCase {
    StandardFont font;
    unsigned char code;
    const char* name;  // nullptr where the code names no glyph
};

class BuiltInEncodings : public testing::TestWithParam<GlyphCase> {};

TEST_P(BuiltInEncodings, NameTheGlyphsOfTheFont) {
    const GlyphCase& c = GetParam();
    const char* name = standard_font_glyph(c.font, c.code);
    if (c.name == nullptr) {
        EXPECT_EQ(name, nullptr) << int(c.code);
    } else {
        ASSERT_NE(name, nullptr) << int(c.code);
        EXPECT_STREQ(name, c.name);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, BuiltInEncodings,
    testing::Values(GlyphCase{StandardFont::Symbol, 'a', "alpha"}, GlyphCase{StandardFont::Symbol, 'W', "Omega"},
                    GlyphCase{StandardFont::Symbol, ' ', "space"}, GlyphCase{StandardFont::Symbol, 0xA5, "infinity"},
                    GlyphCase{StandardFont::Symbol, 0x7F, nullptr}, GlyphCase{StandardFont::ZapfDingbats, '!', "a1"},
                    GlyphCase{StandardFont::ZapfDingbats, '4', "a20"}, GlyphCase{StandardFont::ZapfDingbats, 0xAC, "a120"},
                    GlyphCase{StandardFont::ZapfDingbats, 0x80, "a89"}, GlyphCase{StandardFont::ZapfDingbats, 0xFF, nullptr},
                    // The text fonts' own encoding is the standard one.
                    GlyphCase{StandardFont::TimesRoman, 0xAE, "fi"}, GlyphCase{StandardFont::Courier, '\'', "quoteright"},
                    GlyphCase{StandardFont::HelveticaBold, 0xE9, "Oslash"}, GlyphCase{StandardFont::Helvetica, 0x80, nullptr}));

struct WidthCase {
    StandardFont font;
    const char* glyph;
    std::optional<double> width;
};

class StandardWidths : public testing::TestWithParam<WidthCase> {};

TEST_P(StandardWidths, AreTheFontMetrics) {
    const WidthCase& c = GetParam();
    EXPECT_EQ(standard_font_width(c.font, c.glyph), c.width) << c.glyph;
}

INSTANTIATE_TEST_SUITE_P(
    Widths, StandardWidths,
    testing::Values(WidthCase{StandardFont::Helvetica, "space", 278}, WidthCase{StandardFont::Helvetica, "W", 944},
                    WidthCase{StandardFont::HelveticaBold, "W", 944}, WidthCase{StandardFont::Helvetica, "i", 222},
                    WidthCase{StandardFont::HelveticaBold, "i", 278}, WidthCase{StandardFont::TimesRoman, "m", 778},
                    WidthCase{StandardFont::TimesItalic, "m", 722}, WidthCase{StandardFont::Courier, "i", 600},
                    WidthCase{StandardFont::CourierBoldOblique, "W", 600},
                    // Glyphs outside the standard encoding have widths too.
                    WidthCase{StandardFont::Helvetica, "eacute", 556}, WidthCase{StandardFont::TimesRoman, "Euro", 500},
                    WidthCase{StandardFont::Symbol, "alpha", 631}, WidthCase{StandardFont::ZapfDingbats, "a1", 974},
                    WidthCase{StandardFont::ZapfDingbats, "alpha", std::nullopt},
                    WidthCase{StandardFont::Helvetica, "a1", std::nullopt}, WidthCase{StandardFont::Helvetica, "", std::nullopt}));

}  // namespace
}  // namespace tolvo::pdftext
