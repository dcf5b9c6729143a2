// Tiers: tokens by word boundaries with their classes and sentences, the
// sentence spans of a text, given sentences and character positions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/plexadon/bond_file.h"
#include "text/tier/sentence_spans.h"
#include "text/tier/tier.h"

namespace tolvo {
namespace {

struct Tok {
    std::string text;
    TokenClass cls;
    std::uint32_t sentence;
    bool operator==(const Tok&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Tok& t) {
    return os << "{" << t.text << " " << token_class_name(t.cls) << " " << t.sentence << "}";
}

std::vector<Tok> tokens_of(std::string_view text, const Tier& tier) {
    std::vector<Tok> out;
    for (const TierToken& t : tier.tokens)
        out.push_back(Tok{std::string(text.substr(t.start, t.end - t.start)), t.token_class, t.sentence});
    return out;
}

constexpr TokenClass W = TokenClass::Word;
constexpr TokenClass N = TokenClass::Number;
constexpr TokenClass P = TokenClass::Punct;

struct TokenizeCase {
    const char* text;
    SentenceSpans spans;
    std::vector<Tok> tokens;
    std::vector<std::uint32_t> starts;
};

class Tokenize : public ::testing::TestWithParam<TokenizeCase> {};

TEST_P(Tokenize, GivesTokensSentencesAndFirstTokens) {
    const TokenizeCase& c = GetParam();
    const Tier tier = tokenize_words(c.text, c.spans);
    EXPECT_EQ(tokens_of(c.text, tier), c.tokens);
    EXPECT_EQ(tier.sentence_token_starts, c.starts);
    EXPECT_EQ(tier.sentences.size(), c.spans.empty() ? 1 : c.spans.size());
}

INSTANTIATE_TEST_SUITE_P(
    Table, Tokenize,
    ::testing::Values(
        TokenizeCase{"Hello, world!", {{0, 13}}, {{"Hello", W, 0}, {",", P, 0}, {"world", W, 0}, {"!", P, 0}}, {0, 4}},
        TokenizeCase{"3.14 42nd \xE2\x80\x94", {}, {{"3.14", N, 0}, {"42nd", W, 0}, {"\xE2\x80\x94", P, 0}}, {0, 3}},
        TokenizeCase{"  \n\t ", {}, {}, {0, 0}},
        TokenizeCase{"Hi yo. Ok go.",
                     {{0, 6}, {7, 13}},
                     {{"Hi", W, 0}, {"yo", W, 0}, {".", P, 0}, {"Ok", W, 1}, {"go", W, 1}, {".", P, 1}},
                     {0, 3, 6}},
        // In a gap between sentences a token takes the later one; past the last, the last.
        TokenizeCase{"ab cd ef", {{0, 2}, {4, 5}}, {{"ab", W, 0}, {"cd", W, 1}, {"ef", W, 1}}, {0, 1, 3}},
        // A sentence without tokens starts where the next one does.
        TokenizeCase{"ab  cd", {{0, 3}, {3, 4}, {4, 6}}, {{"ab", W, 0}, {"cd", W, 2}}, {0, 1, 1, 2}},
        // Thai and Han without a dictionary: one token a character.
        TokenizeCase{"\xE0\xB8\xA0\xE0\xB8\xB2 \xE4\xB8\xAD\xE6\x96\x87", {},
                     {{"\xE0\xB8\xA0", W, 0}, {"\xE0\xB8\xB2", W, 0}, {"\xE4\xB8\xAD", W, 0}, {"\xE6\x96\x87", W, 0}},
                     {0, 4}}));

TEST(Tokenize, StopsAtTheNumberingsReach) {
    std::string text;
    const std::size_t words = kMaxTierItems + 10;
    text.reserve(words * 2);
    for (std::size_t i = 0; i < words; ++i) text += "a ";
    const Tier tier = tokenize_words(text, {});
    ASSERT_EQ(tier.tokens.size(), kMaxTierItems);
    EXPECT_EQ(tier.tokens.back().start, (kMaxTierItems - 1) * 2);
    EXPECT_EQ(tier.sentence_token_starts, (std::vector<std::uint32_t>{0, static_cast<std::uint32_t>(kMaxTierItems)}));

    SentenceSpans spans;
    for (std::size_t i = 0; i < words; ++i) spans.emplace_back(i * 2, i * 2 + 2);
    const Tier many = tokenize_words(text, spans);
    ASSERT_EQ(many.sentences.size(), kMaxTierItems);
    EXPECT_EQ(many.sentences.back().second, text.size());
    EXPECT_EQ(many.tokens.back().sentence, kMaxTierItems - 1);
}

TEST(CharIndex, CountsCharactersBeforeAnOffset) {
    std::string text = "\xC3\x84rger ";
    for (int i = 0; i < 50; ++i) text += "\xC3\xA4x";
    const CharIndex index(text);
    EXPECT_EQ(index.position(text, 0), 0u);
    EXPECT_EQ(index.position(text, 2), 1u);   // after Ä
    EXPECT_EQ(index.position(text, 1), 0u);   // inside Ä
    EXPECT_EQ(index.position(text, 7), 6u);
    EXPECT_EQ(index.position(text, text.size()), 106u);
    EXPECT_EQ(index.position(text, text.size() - 1), 105u);
    EXPECT_EQ(index.position(text, text.size() + 1), 0u);
}

TEST(SentenceSpans, KeepTrailingSpaceAndDropBlankSegments) {
    const std::string text = "One two. Three!  \n\n";
    // The last line break is a segment of its own, blank, so dropped.
    EXPECT_EQ(sentence_spans(text, nullptr), (SentenceSpans{{0, 9}, {9, text.size() - 1}}));
    EXPECT_TRUE(sentence_spans("   ", nullptr).empty());
    plexadon::IncludeContext context;
    auto bonds = plexadon::parse_bond_file("#!cldr en", context);
    ASSERT_TRUE(bonds);
    EXPECT_EQ(sentence_spans("Mr. Smith left. Bye.", &*bonds), (SentenceSpans{{0, 16}, {16, 20}}));
}

TEST(SentenceSpans, TitlesAreOneSentence) {
    EXPECT_EQ(title_span("  Chapter 1 "), (std::pair<std::size_t, std::size_t>{2, 11}));
    EXPECT_EQ(title_span("   "), (std::pair<std::size_t, std::size_t>{3, 3}));
}

struct MatchCase {
    const char* text;
    std::size_t at;
    const char* given;
    std::optional<std::size_t> end;
};

class MatchIgnoringSpace : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MatchIgnoringSpace, ComparesAllButWhiteSpace) {
    const MatchCase& c = GetParam();
    EXPECT_EQ(match_ignoring_space(c.text, c.at, c.given), c.end) << c.given;
}

INSTANTIATE_TEST_SUITE_P(Table, MatchIgnoringSpace,
                         ::testing::Values(MatchCase{"Hello, world.", 0, "Hello , world", 12},
                                           MatchCase{"Hello, world.", 12, ".", 13},
                                           MatchCase{"  a b", 0, "ab", 5},
                                           MatchCase{"abc", 1, "  ", 1},
                                           MatchCase{"abc", 0, "abd", std::nullopt},
                                           MatchCase{"ab", 0, "abc", std::nullopt},
                                           MatchCase{"\xC3\xA4 x", 0, "\xC3\xA4x", 4}));

TEST(GivenSentences, LinesTrimmedBlankOnesCounted) {
    const auto got = given_sentences("One.\r\n\r\n  Two. \nThree.");
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].text, "One.");
    EXPECT_EQ(got[1].line, 3u);
    EXPECT_EQ(got[1].text, "Two.");
    EXPECT_EQ(got[2].line, 4u);
    EXPECT_EQ(leading_chars("\xC3\x84" "bcdefghijklmnopqrstuvwxyz", 0), "\xC3\x84" "bcdefghijklmnopqrstuvwx");
    EXPECT_EQ(leading_chars("abc", 5), "");
}

}  // namespace
}  // namespace tolvo
