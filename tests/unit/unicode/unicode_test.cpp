// The unicode unit: UTF-8 walks, properties, case mappings, normalisation and segmentation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "unicode/bidi.h"
#include "unicode/case.h"
#include "unicode/normalize.h"
#include "unicode/properties.h"
#include "unicode/segments.h"
#include "unicode/utf8_text.h"

namespace tolvo {
namespace {

TEST(Utf8Walk, IllFormedBytesReadAsReplacementOneByteEach) {
    // A lone continuation byte, an overlong "/", a surrogate, a truncated sequence.
    const std::string text = "a\x80" "\xC0\xAF" "\xED\xA0\x80" "\xE2\x82";
    const std::u32string cps = code_points(text);
    ASSERT_EQ(cps.size(), 9u);
    EXPECT_EQ(cps[0], U'a');
    for (std::size_t i = 1; i < cps.size(); ++i) EXPECT_EQ(cps[i], 0xFFFDu) << i;
    EXPECT_EQ(code_point_count("añ😀"), 3u);
    EXPECT_EQ(utf8_text(code_points("añ😀")), "añ😀");
}

TEST(Utf8Walk, WritesCodePointsBackExactly) {
    // Longer than a string holds in place, ASCII first, then wider characters.
    for (const std::string text :
         {"Literate Programming", "Literate Programming: añ😀 and more", "ñ😀 at the start"}) {
        EXPECT_EQ(utf8_text(code_points(text)), text);
        std::string out = "before ";
        append_utf8_text(out, code_points(text));
        EXPECT_EQ(out, "before " + text);
    }
}

struct PropertyCase {
    char32_t c;
    bool white, alpha, numeric, upper;
    bool lower = false;
};

class Properties : public ::testing::TestWithParam<PropertyCase> {};

TEST_P(Properties, FollowUnicode) {
    const PropertyCase& p = GetParam();
    EXPECT_EQ(is_white_space(p.c), p.white) << std::hex << static_cast<unsigned>(p.c);
    EXPECT_EQ(is_alphabetic(p.c), p.alpha) << std::hex << static_cast<unsigned>(p.c);
    EXPECT_EQ(is_numeric(p.c), p.numeric) << std::hex << static_cast<unsigned>(p.c);
    EXPECT_EQ(is_uppercase(p.c), p.upper) << std::hex << static_cast<unsigned>(p.c);
    EXPECT_EQ(is_lowercase(p.c), p.lower) << std::hex << static_cast<unsigned>(p.c);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Properties,
    ::testing::Values(PropertyCase{U' ', true, false, false, false}, PropertyCase{0x85, true, false, false, false},
                      PropertyCase{0xA0, true, false, false, false}, PropertyCase{0x3000, true, false, false, false},
                      PropertyCase{0x200B, false, false, false, false}, PropertyCase{0xFEFF, false, false, false, false},
                      PropertyCase{U'A', false, true, false, true}, PropertyCase{0xAA, false, true, false, false, true},
                      PropertyCase{0x416, false, true, false, true}, PropertyCase{0x4E2D, false, true, false, false},
                      PropertyCase{U'7', false, false, true, false}, PropertyCase{0xB2, false, false, true, false},
                      PropertyCase{0xFF12, false, false, true, false}, PropertyCase{0x2167, false, true, true, true},
                      PropertyCase{U'_', false, false, false, false}, PropertyCase{0x301, false, false, false, false},
                      PropertyCase{U'a', false, true, false, false, true}, PropertyCase{0x436, false, true, false, false, true},
                      PropertyCase{0x2177, false, true, true, false, true}));

TEST(CaseMappings, WholeTextsUseFullMappingsAndFinalSigma) {
    EXPECT_EQ(upper_text("straße"), "STRASSE");
    EXPECT_EQ(upper_text("i"), "I");
    EXPECT_EQ(lower_text("ΣΑΣ"), "σας");
    EXPECT_EQ(lower_text("İ"), "i\u0307");
    EXPECT_EQ(lower_text("ABC"), "abc");
}

TEST(CaseMappings, OneCodePointHasNoContext) {
    std::string out;
    append_lower_mapping(0x3A3, out);
    EXPECT_EQ(out, "σ");
    out.clear();
    append_upper_mapping(0xDF, out);
    EXPECT_EQ(out, "SS");
    out.clear();
    append_upper_mapping(0x1C6, out);  // ǆ takes its upper case, not its title case
    EXPECT_EQ(out, "\u01C4");
}

TEST(Normalisation, ComposesAndDecomposes) {
    EXPECT_EQ(nfc_text("e\u0301"), "\u00E9");
    EXPECT_EQ(nfd_text("\u00E9"), "e\u0301");
    EXPECT_EQ(nfd_text("\uAC00"), "\u1100\u1161");
    EXPECT_EQ(nfc_text("plain"), "plain");
    std::string out;
    append_canonical_decomposition(0x1E69, out);  // ṩ: s, dot below, dot above
    EXPECT_EQ(out, "s\u0323\u0307");
}

std::vector<std::string> segments(std::string_view text, SegmentKind kind) {
    const std::vector<std::size_t> b = segment_boundaries(text, kind);
    std::vector<std::string> out;
    for (std::size_t k = 0; k + 1 < b.size(); ++k) out.emplace_back(text.substr(b[k], b[k + 1] - b[k]));
    return out;
}

TEST(Segmentation, OffsetsAreBytesOfTheUtf8Text) {
    EXPECT_EQ(grapheme_count("e\u0301"), 1u);
    EXPECT_EQ(grapheme_count("a\r\nb"), 3u);
    EXPECT_EQ(grapheme_count(""), 0u);
    EXPECT_EQ(segments("Héllo, world 42!", SegmentKind::Word),
              (std::vector<std::string>{"Héllo", ",", " ", "world", " ", "42", "!"}));
    EXPECT_EQ(segments("Один. Два? Три", SegmentKind::Sentence),
              (std::vector<std::string>{"Один. ", "Два? ", "Три"}));
    EXPECT_EQ(segment_boundaries("", SegmentKind::Word), (std::vector<std::size_t>{0}));
}

TEST(Segmentation, ThaiWordsComeFromTheDictionary) {
    // "สวัสดีครับ": two dictionary words, not one run and not single letters.
    EXPECT_EQ(segments("\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35\u0E04\u0E23\u0E31\u0E1A", SegmentKind::Word).size(), 2u);
}

struct BidiCase {
    std::string visual;   // as the glyphs stand on the line, left to right
    std::string logical;  // as the line is read and was typed
};

class LogicalOrder : public ::testing::TestWithParam<BidiCase> {};

TEST_P(LogicalOrder, ReadsTheLineAsTyped) { EXPECT_EQ(logical_order(GetParam().visual), GetParam().logical); }

INSTANTIATE_TEST_SUITE_P(
    Lines, LogicalOrder,
    ::testing::Values(
        // Left-to-right text, with or without other scripts, stays as it is.
        BidiCase{"Hello, world 1 2 3", "Hello, world 1 2 3"}, BidiCase{"Grüße ✓ 日本語", "Grüße ✓ 日本語"},
        BidiCase{"", ""},
        // Arabic and Hebrew words drawn backwards.
        BidiCase{"ملاعلاب ابحرم", "مرحبا بالعالم"}, BidiCase{"םלוע םולש", "שלום עולם"},
        // A right-to-left line keeps its numbers and Latin words as they read.
        BidiCase{"انه 123 ددعلا", "العدد 123 هنا"}, BidiCase{"رثكأو 1,234.5 :صن", "نص: 1,234.5 وأكثر"},
        BidiCase{"ملاعلاب Hello World ابحرم", "مرحبا Hello World بالعالم"},
        // A bracket drawn mirrored is the one typed.
        BidiCase{"2024 (םלוע) םולש", "שלום (עולם) 2024"},
        // A left-to-right line with a right-to-left word: only the word turns.
        BidiCase{"Hello ابحرم world", "Hello مرحبا world"}, BidiCase{"price 12.5 ₪ לקש", "price 12.5 ₪ שקל"},
        // Brackets, digits and Latin words mixed in a right-to-left line.
        BidiCase{"5 (x) רפס", "ספר (x) 5"}, BidiCase{"12 דומע [Python 3] קרפ", "פרק [Python 3] עמוד 12"},
        BidiCase{"Python 3.11 (ةسمخ) 5 ددعلا", "العدد 5 (خمسة) Python 3.11"},
        BidiCase{"لصف ۱۲ رد «CSS و HTML5» باتک", "کتاب «HTML5 و CSS» در ۱۲ فصل"}));

}  // namespace
}  // namespace tolvo
