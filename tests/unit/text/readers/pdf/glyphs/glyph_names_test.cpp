#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "text/readers/pdf/glyphs/encodings.h"
#include "text/readers/pdf/glyphs/glyph_names.h"

namespace tolvo::pdftext {
namespace {

using namespace std::string_literals;

struct NameCase {
    const char* name;
    bool dingbats;
    std::optional<std::string> text;
};

class GlyphNames : public testing::TestWithParam<NameCase> {};

TEST_P(GlyphNames, ReadAsTheGlyphListSays) {
    const NameCase& c = GetParam();
    EXPECT_EQ(glyph_name_text(c.name, c.dingbats), c.text) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    GlyphList, GlyphNames,
    testing::Values(NameCase{"A", false, "A"}, NameCase{"eacute", false, "\u00e9"},
                    NameCase{"quotedblleft", false, "\u201c"}, NameCase{"afii10017", false, "\u0410"},
                    // Full-list names of several characters.
                    NameCase{"dalethatafpatah", false, "\u05d3\u05b2"},
                    // The Latin ligatures read as their letters, others as they are.
                    NameCase{"fi", false, "fi"}, NameCase{"ffl", false, "ffl"}, NameCase{"ff", false, "ff"},
                    NameCase{"uniFB01", false, "fi"}, NameCase{"uniFB06", false, "\ufb06"},
                    NameCase{"f_f_i", false, "ffi"}, NameCase{"T_h", false, "Th"},
                    // Suffixes and the uni and u forms.
                    NameCase{"a.sc", false, "a"}, NameCase{"e.alt.1", false, "e"}, NameCase{"uni00E9", false, "\u00e9"},
                    NameCase{"uni00410042", false, "AB"}, NameCase{"u1F600", false, "\U0001F600"},
                    NameCase{"u00E9", false, "\u00e9"}, NameCase{"uni00e9", false, std::nullopt},
                    NameCase{"uniD800", false, std::nullopt}, NameCase{"uni00E", false, std::nullopt},
                    NameCase{"u110000", false, std::nullopt}, NameCase{"u1234567", false, std::nullopt},
                    // Components that read as nothing add nothing.
                    NameCase{"f_unknown", false, "f"}, NameCase{"unknown", false, std::nullopt},
                    NameCase{".notdef", false, std::nullopt}, NameCase{"", false, std::nullopt},
                    // The Zapf Dingbats names, only in that font.
                    NameCase{"a1", true, "\u2701"}, NameCase{"a1", false, std::nullopt},
                    NameCase{"A", true, "A"}, NameCase{"a9999", true, std::nullopt}));

struct EncodingCase {
    SimpleEncoding encoding;
    unsigned char code;
    const char* name;  // nullptr for an unused code
};

class Encodings : public testing::TestWithParam<EncodingCase> {};

TEST_P(Encodings, NameTheirGlyphs) {
    const EncodingCase& c = GetParam();
    const char* name = encoding_glyph_name(c.encoding, c.code);
    if (!c.name) {
        EXPECT_EQ(name, nullptr);
    } else {
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name, c.name);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Simple, Encodings,
    testing::Values(EncodingCase{SimpleEncoding::Standard, 0x27, "quoteright"},
                    EncodingCase{SimpleEncoding::Standard, 0xAE, "fi"},
                    EncodingCase{SimpleEncoding::Standard, 0xE9, "Oslash"},
                    EncodingCase{SimpleEncoding::Standard, 0x01, nullptr},
                    EncodingCase{SimpleEncoding::WinAnsi, 0x80, "Euro"},
                    EncodingCase{SimpleEncoding::WinAnsi, 0x81, "bullet"},
                    EncodingCase{SimpleEncoding::WinAnsi, 0xA0, "space"},
                    EncodingCase{SimpleEncoding::WinAnsi, 0xAD, "hyphen"},
                    EncodingCase{SimpleEncoding::WinAnsi, 0xE9, "eacute"},
                    EncodingCase{SimpleEncoding::WinAnsi, 0x1F, nullptr},
                    EncodingCase{SimpleEncoding::MacRoman, 0x8E, "eacute"},
                    EncodingCase{SimpleEncoding::MacRoman, 0xDE, "fi"},
                    EncodingCase{SimpleEncoding::PdfDoc, 0x18, "breve"},
                    EncodingCase{SimpleEncoding::PdfDoc, 0x92, "trademark"},
                    EncodingCase{SimpleEncoding::PdfDoc, 0xA0, "Euro"},
                    EncodingCase{SimpleEncoding::PdfDoc, 0xAD, nullptr},
                    EncodingCase{SimpleEncoding::PdfDoc, 0xE9, "eacute"}));

TEST(SimpleEncodings, AreKnownByTheirNames) {
    EXPECT_EQ(simple_encoding_named("/WinAnsiEncoding"), SimpleEncoding::WinAnsi);
    EXPECT_EQ(simple_encoding_named("/MacRomanEncoding"), SimpleEncoding::MacRoman);
    EXPECT_EQ(simple_encoding_named("/StandardEncoding"), SimpleEncoding::Standard);
    EXPECT_EQ(simple_encoding_named("/PDFDocEncoding"), SimpleEncoding::PdfDoc);
    EXPECT_EQ(simple_encoding_named("/MacExpertEncoding"), std::nullopt);
}

struct TextStringCase {
    std::string bytes;
    std::string text;
};

class TextStrings : public testing::TestWithParam<TextStringCase> {};

TEST_P(TextStrings, ReadByTheirMark) { EXPECT_EQ(pdf_text_string(GetParam().bytes), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(
    Pdf, TextStrings,
    testing::Values(TextStringCase{"\xFE\xFF\x00\xE9\xD8\x3D\xDE\x00"s, "\u00e9\U0001F600"},
                    TextStringCase{"\xEF\xBB\xBF" "caf\xC3\xA9", "caf\u00e9"},
                    TextStringCase{"caf\xE9 \x84 \x8D\x8E \xA0", "caf\u00e9 \u2014 \u201c\u201d \u20ac"},
                    TextStringCase{"a\x09" "b\xAD", "a\tb\ufffd"}, TextStringCase{"", ""}));

}  // namespace
}  // namespace tolvo::pdftext
