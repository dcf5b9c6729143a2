#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/syntax/highlight.h"

namespace tolvo {
namespace {

using C = HighlightClass;

// A span written as its class and its text.
struct Expected {
    C cls;
    std::string text;
    bool operator==(const Expected&) const = default;
};

std::vector<Expected> spans_of(std::string_view query) {
    std::vector<Expected> out;
    for (const HighlightSpan& s : highlight_spans(query)) out.push_back({s.cls, std::string(s.text)});
    return out;
}

void PrintTo(const Expected& e, std::ostream* os) { *os << static_cast<int>(e.cls) << ":'" << e.text << "'"; }

struct SpanCase {
    const char* name;
    const char* query;
    std::vector<Expected> spans;
};

void PrintTo(const SpanCase& c, std::ostream* os) { *os << c.name; }

class HighlightSpans : public testing::TestWithParam<SpanCase> {};

TEST_P(HighlightSpans, SplitsTheText) { EXPECT_EQ(spans_of(GetParam().query), GetParam().spans); }

INSTANTIATE_TEST_SUITE_P(
    Cases, HighlightSpans,
    testing::Values(
        SpanCase{"Empty", "", {}},
        SpanCase{"PathWithUnitNumber",
                 "/items[price >= 10kg]",
                 {{C::Separator, "/"}, {C::Plain, "items"}, {C::Operator, "["}, {C::Plain, "price"}, {C::Plain, " "},
                  {C::Operator, ">="}, {C::Plain, " "}, {C::Numeral, "10kg"}, {C::Operator, "]"}}},
        SpanCase{"BuiltinsAreKeywordsCapitalisedIsNot",
                 "upper count Upper and",
                 {{C::Keyword, "upper"}, {C::Plain, " "}, {C::Keyword, "count"}, {C::Plain, " "}, {C::Plain, "Upper"},
                  {C::Plain, " "}, {C::Keyword, "and"}}},
        SpanCase{"EscapedQuote", "'it\\'s'x", {{C::Quoted, "'it\\'s'"}, {C::Plain, "x"}}},
        SpanCase{"UnterminatedQuoteRunsToTheEnd", "\"ab\\", {{C::Quoted, "\"ab\\"}}},
        SpanCase{"DecimalAndTrailingDot", "1.5 1.", {{C::Numeral, "1.5"}, {C::Plain, " "}, {C::Numeral, "1"},
                                                    {C::Plain, "."}}},
        SpanCase{"DottedWordOperator", ".τουλάχιστον.", {{C::Operator, ".τουλάχιστον."}}},
        SpanCase{"FieldAccessor", ".name-x", {{C::Accessor, ".name-x"}}},
        SpanCase{"ColonRuns", ":: ::: ::;",
                 {{C::Operator, "::"}, {C::Plain, " "}, {C::Operator, ":::"}, {C::Plain, " "}, {C::Operator, "::;"}}},
        SpanCase{"HyphenInWordAndArrow", "a-b a->b",
                 {{C::Plain, "a-b"}, {C::Plain, " "}, {C::Plain, "a"}, {C::Operator, "->"}, {C::Plain, "b"}}},
        SpanCase{"HyphenBeforeSingleColonEndsTheWord", "a-:b a-::b",
                 {{C::Plain, "a"}, {C::Operator, "-:"}, {C::Plain, "b"}, {C::Plain, " "}, {C::Plain, "a-"}, {C::Operator, "::"},
                  {C::Plain, "b"}}},
        SpanCase{"AggregatePipeIsAnOperatorNotAnAccessor", "@| @x $.y %+",
                 {{C::Operator, "@|"}, {C::Plain, " "}, {C::Accessor, "@x"}, {C::Plain, " "}, {C::Accessor, "$.y"},
                  {C::Plain, " "}, {C::Accessor, "%"}, {C::Operator, "+"}}},
        SpanCase{"DoubleUnderscoreIsAnOperator", "__ ,__", {{C::Operator, "__"}, {C::Plain, " "}, {C::Operator, ",__"}}},
        SpanCase{"Separators", "..//a//b/../c",
                 {{C::Separator, "..//"}, {C::Plain, "a"}, {C::Separator, "//"}, {C::Plain, "b"}, {C::Separator, "/"},
                  {C::Separator, "../"}, {C::Plain, "c"}}},
        SpanCase{"LongestOperatorWins", "<=>? <--",
                 {{C::Operator, "<=>?"}, {C::Plain, " "}, {C::Operator, "<--"}}},
        SpanCase{"OtherCharactersStayPlainWhole", "#é&",
                 {{C::Plain, "#"}, {C::Plain, "é"}, {C::Plain, "&"}}}),
    [](const testing::TestParamInfo<SpanCase>& info) { return std::string(info.param.name); });

TEST(HighlightQuery, WrapsColouredSpansAndKeepsEveryByte) {
    EXPECT_EQ(highlight_query(""), "");
    EXPECT_EQ(highlight_query("/a @| count"),
              "\x1b[34m/\x1b[0ma \x1b[33m@|\x1b[0m \x1b[1;36mcount\x1b[0m");
    // A broken byte sequence is passed on unchanged.
    const std::string broken = "\xC3 \xE2\x82";
    EXPECT_EQ(highlight_query(broken), broken);
}

}  // namespace
}  // namespace tolvo
