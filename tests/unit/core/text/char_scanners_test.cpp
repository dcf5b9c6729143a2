// The character scanners and the quote-mark and trailing-slash helpers.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/text/char_scanners.h"
#include "core/text/quote_marks.h"

namespace tolvo {
namespace {

struct ScanCase {
    const char* name;
    std::function<std::string(std::string_view)> scan;
    std::string input;
    std::string expected;
};

class Scanners : public ::testing::TestWithParam<ScanCase> {};

TEST_P(Scanners, Take) { EXPECT_EQ(GetParam().scan(GetParam().input), GetParam().expected) << GetParam().name; }

const auto digits = [](std::string_view t) { return take_digits(t); };
const auto number = [](std::string_view t) { return take_number_chars(t); };
const auto word = [](std::string_view t) { return take_until_space(t); };
const auto doi = [](std::string_view t) { return take_until_space_or_paren(t); };
const auto url = [](std::string_view t) { return take_until_space_or_bracket(t); };

INSTANTIATE_TEST_SUITE_P(
    Table, Scanners,
    ::testing::Values(ScanCase{"full-width digits", digits, "\uFF12\uFF13", ""},
                      ScanCase{"digits", digits, "12a3", "12"},
                      ScanCase{"spaces then number", number, "  -3.5 kg", "-3.5"},
                      ScanCase{"no-break space", number, "\u00A012", "12"},
                      ScanCase{"letter first", number, "x12", ""},
                      ScanCase{"malformed run", number, "1-2.3-- x", "1-2.3--"},
                      ScanCase{"only spaces", number, " \t ", ""},
                      ScanCase{"word", word, "Smith, J.", "Smith,"},
                      ScanCase{"tab stops", word, "a\tb", "a"},
                      ScanCase{"zero-width space is no space", word, "a\u200Bb c", "a\u200Bb"},
                      ScanCase{"doi", doi, "10.1000/xyz).", "10.1000/xyz"},
                      ScanCase{"doi before no-break space", doi, "10.1/a\u00A0b", "10.1/a"},
                      ScanCase{"url", url, "https://x.org/a]", "https://x.org/a"},
                      ScanCase{"url before ideographic space", url, "h://a\u3000b", "h://a"},
                      ScanCase{"stopper first", doi, "(x", ""}));

TEST(TakeCharsFrom, CountsCharactersNotBytes) {
    EXPECT_EQ(take_chars_from("añb", 1, 2), "ñb");
    EXPECT_EQ(take_chars_from("añb", 5, 2), "");
    EXPECT_EQ(take_chars_from("añb", 0, 0), "");
    EXPECT_EQ(take_chars_from("añb", 2, 100), "b");
}

TEST(CycleFill, RepeatsTheFillCharacterByCharacter) {
    EXPECT_EQ(cycle_fill("ab", 5), "ababa");
    EXPECT_EQ(cycle_fill("ab", 0), "");
    EXPECT_EQ(cycle_fill("", 5), "");
    EXPECT_EQ(cycle_fill("ñ·", 3), "ñ·ñ");
    std::size_t bytes = 0;
    ASSERT_TRUE(cycle_fill_size("ñ·", 3, bytes));
    EXPECT_EQ(bytes, 6u);
    EXPECT_FALSE(cycle_fill_size("ñ", static_cast<std::size_t>(-1), bytes));
}

TEST(StripStressMarks, DropsOnlyFreeGraveAndAcute) {
    EXPECT_EQ(strip_stress_marks("\u0430\u0301"), "\u0430");
    EXPECT_EQ(strip_stress_marks("e\u0301"), "\u00E9");
    EXPECT_EQ(strip_stress_marks("\u0451"), "\u0451");
    EXPECT_EQ(strip_stress_marks("\u0430\u0300\u0308"), "\u0430\u0308");  // other marks stay
    EXPECT_EQ(strip_stress_marks("\u043C\u043E\u043B\u043E\u0301\u043A\u043E"), "\u043C\u043E\u043B\u043E\u043A\u043E");
}

TEST(TrimQuoteMarks, StripsStraightAndCurlyDoubleQuotesAtBothEnds) {
    EXPECT_EQ(trim_quote_marks("\"\u201CTitle \"x\"\u201D\""), "Title \"x");
    EXPECT_EQ(trim_quote_marks("\u00ABTitle\u00BB"), "\u00ABTitle\u00BB");
    EXPECT_EQ(trim_quote_marks("'Title'"), "'Title'");
    EXPECT_EQ(trim_quote_marks("\"\"\""), "");
}

TEST(WithTrailingSlash, AddsOneSlashOrGivesTheFallback) {
    EXPECT_EQ(with_trailing_slash("a/b", "x"), "a/b/");
    EXPECT_EQ(with_trailing_slash("a/", "x"), "a//");
    EXPECT_EQ(with_trailing_slash(std::nullopt, "fallback"), "fallback");
}

}  // namespace
}  // namespace tolvo
