// The text form of query errors, as every caller shows it: kind word, message, hint appended
// directly, the wrapped error, then the 1-based character position.
#include "core/syntax/error.h"

#include <gtest/gtest.h>

#include "core/syntax/parse/parser.h"

namespace tolvo {
namespace {

struct DisplayCase {
    const char* label;
    TolvoError error;
    std::string expected;
};

TolvoError make(ErrorKind kind, std::string message, std::optional<std::string> hint = std::nullopt,
                std::optional<std::size_t> at = std::nullopt) {
    TolvoError e(kind, std::move(message));
    e.hint = std::move(hint);
    e.at = at;
    return e;
}

std::vector<DisplayCase> cases() {
    std::vector<DisplayCase> out;
    out.push_back({"parse plain", make(ErrorKind::Parse, "m"), "parse error: m"});
    out.push_back({"lex at 4", make(ErrorKind::Lex, "m", std::nullopt, 4), "lex error: m (at character 5)"});
    out.push_back({"position 0", make(ErrorKind::Lex, "m", std::nullopt, 0), "lex error: m (at character 1)"});
    out.push_back({"unsupported word", make(ErrorKind::Unsupported, "x"), "not yet supported: x"});
    out.push_back({"expansion word", make(ErrorKind::Expansion, "x"), "expansion error: x"});
    out.push_back({"refused hint", make(ErrorKind::Refused, "m", "h"), "refused: mh"});
    out.push_back({"empty message", make(ErrorKind::Parse, ""), "parse error: "});
    out.push_back({"hint then position", make(ErrorKind::Parse, "m", " (try '@|')", 2),
                   "parse error: m (try '@|') (at character 3)"});
    TolvoError chain = make(ErrorKind::Expansion, "m1", std::nullopt, 9);
    chain.source = std::make_unique<TolvoError>(make(ErrorKind::Parse, "m2", std::nullopt, 2));
    out.push_back({"chain", std::move(chain),
                   "expansion error: m1: parse error: m2 (at character 3) (at character 10)"});
    TolvoError deep = make(ErrorKind::Refused, "a", "!");
    TolvoError mid = make(ErrorKind::Expansion, "b");
    mid.source = std::make_unique<TolvoError>(make(ErrorKind::Lex, "c", std::nullopt, 0));
    deep.source = std::make_unique<TolvoError>(std::move(mid));
    out.push_back({"three deep with hint", std::move(deep),
                   "refused: a!: expansion error: b: lex error: c (at character 1)"});
    return out;
}

TEST(ErrorDisplay, MatchesTheFixedForms) {
    for (const DisplayCase& c : cases()) EXPECT_EQ(c.error.display(), c.expected) << c.label;
}

// Positions count characters of the query, so a two-byte letter before the error counts once.
TEST(ErrorDisplay, PositionCountsCharactersNotBytes) {
    const std::string suffix = " (at character 5)";
    for (const char* text : {"/ab/]", "/\xc3\xa9\xc3\xa9/]", "/\xe6\x97\xa5\xe6\x9c\xac/]"}) {
        auto query = parse_query_text(text);
        ASSERT_FALSE(query) << text;
        const std::string shown = query.error().display();
        ASSERT_GE(shown.size(), suffix.size());
        EXPECT_EQ(shown.substr(shown.size() - suffix.size()), suffix) << shown;
    }
    // The error stands at the last slash: character 2, byte 3.
    auto trailing = parse_query_text("/\xc3\xa9/");
    ASSERT_FALSE(trailing);
    EXPECT_EQ(trailing.error().at, 2u) << trailing.error().display();
}

TEST(ErrorDisplay, RunFailureShowsAsRefused) {
    EXPECT_EQ(refused_error("request failed: 503").display(), "refused: request failed: 503");
}

}  // namespace
}  // namespace tolvo
