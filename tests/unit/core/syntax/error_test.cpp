#include <gtest/gtest.h>

#include <string>

#include "core/syntax/error.h"
#include "core/syntax/lexer.h"

namespace tolvo {
namespace {

struct DisplayCase {
    TolvoError error;
    std::string display;
};

TolvoError at(TolvoError e, std::size_t pos) { return std::move(e).with_at(pos); }

TEST(TolvoError, DisplayForms) {
    const DisplayCase cases[] = {
        {lex_error("'==' is an operator"), "lex error: '==' is an operator"},
        {at(parse_error("expected a step"), 0), "parse error: expected a step (at character 1)"},
        {at(parse_error("x"), 41), "parse error: x (at character 42)"},
        {unsupported_error("operator '}' is not implemented yet"),
         "not yet supported: operator '}' is not implemented yet"},
        {unsupported_error("'top' cannot stand here").with_hint(" ('top' uses '@|')"),
         "not yet supported: 'top' cannot stand here ('top' uses '@|')"},
        {TolvoError(ErrorKind::Expansion, "macro gave nothing"), "expansion error: macro gave nothing"},
        {refused_error("the plan exceeds the budget"), "refused: the plan exceeds the budget"},
        // hint, then source, then the position last
        {expansion_error("m", "a==b", at(parse_error("inner"), 4)),
         "expansion error: in expansion of '&m' ('a==b'): parse error: inner (at character 5)"},
        {at(expansion_error("m", "x", at(parse_error("inner"), 4)), 9),
         "expansion error: in expansion of '&m' ('x'): parse error: inner (at character 5) (at "
         "character 10)"},
        {TolvoError(ErrorKind::Expansion, "outer")
             .with_hint(" (h)")
             .with_source(expansion_error("n", "y", lex_error("deep"))),
         "expansion error: outer (h): expansion error: in expansion of '&n' ('y'): lex error: deep"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.error.display(), c.display);
}

TEST(TolvoError, KindWords) {
    EXPECT_EQ(error_kind_word(ErrorKind::Lex), "lex error");
    EXPECT_EQ(error_kind_word(ErrorKind::Parse), "parse error");
    EXPECT_EQ(error_kind_word(ErrorKind::Unsupported), "not yet supported");
    EXPECT_EQ(error_kind_word(ErrorKind::Expansion), "expansion error");
    EXPECT_EQ(error_kind_word(ErrorKind::Refused), "refused");
}

TEST(TolvoError, LexerErrorsCarryNoPosition) {
    auto r = tokenize("a==b");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().display(),
              "lex error: '==' is an operator and takes a space on both sides: write ' == '");
    auto u = tokenize("}");
    ASSERT_FALSE(u.has_value());
    EXPECT_EQ(u.error().display(), "not yet supported: operator '}' is not implemented yet");
}

TEST(TolvoError, CopiesOwnTheirChain) {
    TolvoError e = expansion_error("a", "t", expansion_error("b", "u", at(parse_error("p"), 2)));
    TolvoError copy = e;
    EXPECT_EQ(copy, e);
    EXPECT_EQ(copy.display(), e.display());
    ASSERT_NE(copy.source, nullptr);
    EXPECT_NE(copy.source.get(), e.source.get());
    copy.source->source->message = "changed";
    EXPECT_NE(copy, e);
    EXPECT_EQ(e.source->source->message, "p");
    TolvoError assigned = lex_error("x");
    assigned = e;
    EXPECT_EQ(assigned.display(), e.display());
}

TEST(TolvoError, LongChainsCopyAndDropWithoutRecursion) {
    TolvoError e = lex_error("root");
    for (int i = 0; i < 200'000; ++i) e = TolvoError(ErrorKind::Expansion, "w").with_source(std::move(e));
    TolvoError copy = e;
    EXPECT_EQ(copy, e);
    EXPECT_EQ(e.display().size(), 200'000 * std::string("expansion error: w: ").size() +
                                      std::string("lex error: root").size());
}

}  // namespace
}  // namespace tolvo
