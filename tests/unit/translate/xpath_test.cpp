#include "translate/xpath/lexer.h"
#include "translate/xpath/translate_xpath.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvo::xpath_test {
namespace {

constexpr const char* text_note =
    "text(): XPath splits an element's text into several text nodes at a comment or processing instruction inside "
    "it; Tolvo reads the element's text as one";

struct NotesCase {
    const char* source;
    std::vector<std::string> notes;
};

class XpathNotes : public ::testing::TestWithParam<NotesCase> {};

TEST_P(XpathNotes, AreListedInOrderWithNeighboursOnce) {
    auto translated = translate_xpath(GetParam().source);
    ASSERT_TRUE(translated.has_value()) << translated.error().display("XPath");
    EXPECT_EQ(translated->notes, GetParam().notes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, XpathNotes,
    ::testing::Values(NotesCase{"//*[1]", {}}, NotesCase{"//*[@x = 1]/@x | /*/@y", {}}, NotesCase{"//p[1]", {}},
                      NotesCase{"/*[b = 1]", {}}, NotesCase{"/*/ancestor::b", {}},
                      NotesCase{"/doc//section/text()", {text_note}},
                      NotesCase{"//*[text() = 'x']", {text_note}},
                      NotesCase{"//a[1]/text() | /b/text()", {text_note}},
                      NotesCase{"/*/text() | //*[2]/@x | //*/text()", {text_note}}));

struct TokenCase {
    const char* source;
    std::vector<std::string> shown;  // each token's text form
};

class XpathTokens : public ::testing::TestWithParam<TokenCase> {};

TEST_P(XpathTokens, SplitAsWritten) {
    auto tokens = tokenize_xpath(GetParam().source);
    ASSERT_TRUE(tokens.has_value()) << tokens.error().display("XPath");
    std::vector<std::string> shown;
    for (const XpathToken& token : *tokens) shown.push_back(token.display());
    EXPECT_EQ(shown, GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, XpathTokens,
    ::testing::Values(TokenCase{".5", {"0.5"}}, TokenCase{"5.", {"5."}}, TokenCase{"1.2.3", {"1.2", "0.3"}},
                      TokenCase{"/dc:title", {"/", "dc:title"}}, TokenCase{"/a::b", {"/", "a::", "b"}},
                      TokenCase{"\"it's\"", {"'it's'"}}, TokenCase{"''", {"''"}},
                      TokenCase{"//a[@x!=1]", {"//", "a", "[", "@", "x", "!=", "1", "]"}},
                      TokenCase{"a<=b>c", {"a", "<=", "b", ">", "c"}}, TokenCase{"..|.", {"..", "|", "."}},
                      TokenCase{"text ()", {"text", "(", ")"}}, TokenCase{" \u3000\u2028", {}}));

TEST(XpathTokens, CallIsSetOnlyWithoutABlank) {
    auto call = tokenize_xpath("text()");
    auto name = tokenize_xpath("text ()");
    ASSERT_TRUE(call.has_value() && name.has_value());
    EXPECT_TRUE(call->front().call);
    EXPECT_FALSE(name->front().call);
}

TEST(XpathErrors, SyntaxOffsetsCountCharacters) {
    auto translated = translate_xpath("/\xC3\xA9\xC3\xA9'b");
    ASSERT_FALSE(translated.has_value());
    EXPECT_EQ(translated.error().kind, TranslateError::Kind::Syntax);
    EXPECT_EQ(translated.error().offset, 3u);
    EXPECT_EQ(translated.error().display("XPath"), "XPath syntax error at offset 3: unterminated string literal");
}

TEST(XpathErrors, UnsupportedNamesTheOffsetInCharacters) {
    auto translated = translate_xpath("/\xC3\xA9\xC3\xA9/following::b");
    ASSERT_FALSE(translated.has_value());
    EXPECT_EQ(translated.error().kind, TranslateError::Kind::Unsupported);
    EXPECT_EQ(translated.error().offset, 4u);
    EXPECT_EQ(translated.error().display("XPath"),
              "unsupported XPath construct at offset 4: the following:: axis (no Tolvo equivalent)");
}

}  // namespace
}  // namespace tolvo::xpath_test
