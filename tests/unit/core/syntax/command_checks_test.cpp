// Commands: operand lists, the option segment, bare words, and the checks
// of each call against the built-in catalogue, with their messages.
#include <gtest/gtest.h>

#include <string>

#include "core/syntax/parse/parser.h"
#include "core/syntax/unparse.h"
#include "support/refusal_text.h"

namespace tolvo {
namespace {

// The canonical text, or the refusal (kind, message and hint) without its
// position.
std::string outcome(const std::string& text) {
  auto q = parse_query_text(text);
  if (!q) return refusal_text(q.error());
  return unparse_query(*q);
}

struct Case {
  const char* query;
  const char* expected;  // nullptr: accepted and printed as written
};

class CommandChecks : public ::testing::TestWithParam<Case> {};

TEST_P(CommandChecks, AcceptOrExplain) {
  const Case& c = GetParam();
  EXPECT_EQ(outcome(c.query), c.expected ? c.expected : c.query) << c.query;
}

const Case kCommands[] = {
    // reading calls
    {"/a | sort()", "/a | sort"},
    {"/a | first(3, ::x)", "/a | first(3; ::x)"},
    {"/a | melt(id; --name=attr --value=val)", "/a | melt(\"id\"; --name=attr --value=val)"},
    {"/a | melt(--name=a; id)", "parse error: the options of 'melt' stand last: write the operands before the option segment, 'melt(operand; \u2026; -opt --opt=value)'"},
    {"/a | melt(--name=a -)", "parse error: a lone '-' in the option segment of 'melt' is the void option and is written '-='; a numeric flag follows it ('-= -9')"},
    {"/a | melt(-=x)", "parse error: the void option '-=' of 'melt' takes no value; it opens the segment for a numeric flag ('-= -9')"},
    {"/a | melt(--name=a \"x\")", "parse error: in the option segment of 'melt' every token is an option spelled as in the shell ('-i', '--name=value'); an operand stands before the segment"},
    {"/a | melt(--name=a", "parse error: in the option segment of 'melt' every token is an option spelled as in the shell ('-i', '--name=value'); an operand stands before the segment"},
    {"/a | csv(\"tab\")", nullptr},
    {"/a | csv(\"ab\")", "parse error: csv takes one delimiter first: csv(\";\"), csv(\"tab\") \u2014 not \"ab\""},
    {"/a | csv(x)", nullptr},
    {"/a | csv(x; \"y\")", nullptr},
    {"/a | chars", "parse error: 'chars' is retired: write 'cc'"},
    {"/a | rec(::a)", "parse error: 'rec(\u2026)' is retired: the record is '%(\u2026)'"},
    {"/a | record(::a)", "parse error: 'record(\u2026)' is retired: the record is '%(\u2026)'"},
    {"/a | ngrams(2", "parse error: expected ')' to close the command's operands"},
    {"/a[(upperr) = 1]", "parse error: 'upperr' is not a command; a bare word in a body names one: quote a string \"upperr\""},
    {"/a[(upper) = \"A\"]", "/a[(upper) = \"A\"]"},
    {"/a | env:prog(x; --flag -n=3)", "/a | env:prog(\"x\"; --flag -n=3)"},
    {"/a | env:prog(1..2)", "parse error: 'env:prog' takes no range argument ('window(a..b)' does)"},
    // A: every call
    {"/a | melt(id; --name=k)", "/a | melt(\"id\"; --name=k)"},
    {"/a | melt(id; --key=k)", "parse error: 'melt' has no option '--key' (its options: --name --value)"},
    {"/a | upper(-i)", "parse error: 'upper' takes no options; its parentheses hold operands ('-i' given)"},
    {"/a | substr(1..3)", nullptr},
    {"/a | round(1..3)", "parse error: 'round' takes no range argument ('window(a..b)' does)"},
    {"/a @| std(::x; sample)", "/a @| std(::x; \"sample\")"},
    {"/a @| std(sample)", "/a @| std(\"sample\")"},
    {"/a @| std(1)", "parse error: std takes only the word sample: std, std(sample)"},
    {"/a @| corr(::a)", "parse error: corr needs two value-expression keys: corr(:a; :b), corr(::x; ::y)"},
    {"/a @| encoding(koi8-r)", "/a @| encoding(\"koi8-r\")"},
    {"/a @| encoding(x1)", "parse error: encoding: unknown label \"x1\" (labels are the Encoding Standard's: utf-8, windows-1251, koi8-r, iso-8859-2, \u2026)"},
    {"/a @| encoding", "parse error: encoding takes one label: encoding(windows-1251)"},
    // B: after '|'
    {"/a | encoding(koi8-r)", "not yet supported: pipeline command 'encoding' ('encoding' uses '@|')"},
    {"/a | window(3)", "not yet supported: pipeline command 'window' ('window' uses '@|')"},
    {"/a | nosuch", "not yet supported: pipeline command 'nosuch'"},
    {"/a | ngrams(0)", nullptr},
    {"/a | sort(ru-RU; atergo)", "/a | sort(\"ru-RU\"; \"atergo\")"},
    {"/a | sort(atergo)", "/a | sort(\"atergo\")"},
    {"/a | sort(atergo; ru-RU)", "parse error: sort takes a locale identifier, the word atergo, or both with the locale first: sort, sort(ru-RU), sort(atergo), sort(ru-RU; atergo); keyed sorting is sort_by"},
    {"/a | sort(atergo; atergo)", "parse error: sort takes a locale identifier, the word atergo, or both with the locale first: sort, sort(ru-RU), sort(atergo), sort(ru-RU; atergo); keyed sorting is sort_by"},
    {"/a | sort(ru_RU)", "parse error: sort: 'ru_RU' is not a Unicode locale identifier (try ru-RU, de-DE, zh-Hant, ...)"},
    {"/a | sort(ru-)", "parse error: sort: 'ru-' is not a Unicode locale identifier (try ru-RU, de-DE, zh-Hant, ...)"},
    {"/a | sort(zh-Hant)", "/a | sort(\"zh-Hant\")"},
    {"/a | sort(de-DE-1996)", "/a | sort(\"de-DE-1996\")"},
    {"/a | decode(base64)", "/a | decode(\"base64\")"},
    {"/a | decode(rot13)", "parse error: decode: 'rot13' is not a decodable format (base64, base64url, base32, crockford32, hex, json, yaml, toml, xml)"},
    {"/a | dec(a; b)", "parse error: decode takes one scheme name, e.g. decode(base64)"},
    {"/a | %(::a; ::a)", "parse error: record names the field 'a' twice \u2014 name one explicitly: other-a = \u2026"},
    {"/a | %(::a + 1)", "parse error: a record field needs a name: give a computed value a key, e.g. %(total = ::price * ::qty)"},
    {"/a @| group(::a + 1)", "parse error: a group field needs a name: give a computed value a key, e.g. group(total = ::price * ::qty)"},
    // C: after '@|'
    {"/a @| upper", "not yet supported: aggregate command 'upper'"},
    {"/a @| nosuch", "not yet supported: aggregate command 'nosuch'"},
    {"/a @| ungroup(1)", "parse error: 'ungroup' takes no arguments"},
    {"/a @| window(2..1)", "parse error: window(2..1) is empty: the range needs start <= end"},
    {"/a @| window(..1)", nullptr},
    {"/a @| window(0)", "parse error: window takes an offset range or a count, then an optional partition key: window(-2..0), window(3, ::group)"},
    {"/a @| window(3; ::g)", nullptr},
    {"/a @| ngrams(0)", "parse error: ngrams takes the size of the window: ngrams(2)"},
    {"/a @| bigrams(2)", "parse error: 'bigrams' takes no arguments; a window of another size is ngrams(n)"},
    {"/a @| pairs(2)", "parse error: 'pairs' takes no arguments; a subset of another size is combinations(n)"},
    {"/a @| combinations(0)", "parse error: combinations takes the size of the subset: combinations(2)"},
    {"/a @| skipgrams(2; -1)", "parse error: skipgrams takes the window size and the skips allowed: skipgrams(2; 1)"},
    {"/a @| skipgrams(2; 0)", nullptr},
    {"/a @| frequencies(0)", "parse error: frequencies takes nothing, how many to keep, or a rank range: frequencies(10), frequencies(11..20), frequencies(-10)"},
    {"/a @| frequencies(-10)", nullptr},
    {"/a @| shift(x)", "parse error: shift takes an integer distance, then an optional partition key: shift(1), shift(1, ::group)"},
    {"/a @| shift(-1; ::g)", nullptr},
    {"/a @| csv(1)", "parse error: csv takes column names: csv, csv(year; title)"},
    {"/a @| table(year; title)", "/a @| table(\"year\"; \"title\")"},
    {"/a @| number(1)", "parse error: number takes an optional level expression: number, number(:::depth)"},
    {"/a @| zscore(sample; $.w)", "/a @| zscore(\"sample\"; $.w)"},
    {"/a @| zscore($.w; sample)", "parse error: zscore takes the word sample and/or a partition key: zscore, zscore(sample), zscore($.w), zscore(sample; $.w)"},
    {"/a @| outline(:::depth; ::lemma; \"1.\")", nullptr},
    {"/a @| outline(:::depth)", "parse error: outline takes a level and a text, then an optional numbering style: outline(:::depth; ::lemma), outline(:::depth; ::lemma; \"1.\")"},
    {"/a @| timeline($_; $.d; forward)", "/a @| timeline($_; $.d; \"forward\")"},
    {"/a @| timeline(forward)", "/a @| timeline(\"forward\")"},
    {"/a @| timeline(1..2)", "parse error: 'timeline' takes no range argument ('window(a..b)' does)"},
    {"/a @| timeline($_; $.d; $.e)", "parse error: timeline takes the time expression, an optional anchor, and the optional word forward: timeline($_), timeline($_; $.d), timeline($_; $.d; forward)"},
    // D: ordering
    {"/a @| top(3; ::k)", nullptr},
    {"/a @| top(::k)", "parse error: top takes a count or a rank range first: top(3; ::key), top(11..20; ::key), top(-10; ::key)"},
    {"/a @| top(3)", "parse error: top needs value-expression keys, e.g. top(::age)"},
    {"/a @| sort_by", "parse error: sort_by needs value-expression keys, e.g. sort_by(::age)"},
    {"/a @| sort_by(\"k\")", "parse error: sort_by needs value-expression keys, e.g. sort_by(::age)"},
    {"/a @| group(::a; ::a)", "parse error: group names the field 'a' twice \u2014 name one explicitly: other-a = \u2026"},
    {"/a @| group", "parse error: group needs at least one key, e.g. group(::name)"},
    {"/a @| group(::a; b = ::a)", nullptr},
    {"/a @| group(::a; \"b\")", "parse error: group has a trailing field name with no value"},
};

INSTANTIATE_TEST_SUITE_P(Commands, CommandChecks, ::testing::ValuesIn(kCommands));

TEST(Commands, WordsInsideOperandsAreValues) {
  auto q = parse_query_text("/a | env:p(2; 2,5; 1_000; ru-RU; base64; \"7\"; +5; 1e3; .5; inf)");
  ASSERT_TRUE(q.has_value()) << q.error().display();
  const auto& args = q->stages[0].as<CmdStage>()->command.args;
  ASSERT_EQ(args.size(), 10u);
  const char* const kShown[] = {"2", "2.5", "1000", "\"ru-RU\"", "\"base64\"", "\"7\"",
                                "5", "1000.0", "0.5", "\"inf\""};
  for (std::size_t i = 0; i < args.size(); ++i) {
    ASSERT_TRUE(args[i].is<ArgLiteral>()) << i;
    EXPECT_EQ(unparse_value(args[i].as<ArgLiteral>()->value), kShown[i]) << i;
  }
  EXPECT_TRUE(args[2].as<ArgLiteral>()->value.is_int());
  EXPECT_TRUE(args[7].as<ArgLiteral>()->value.is_float());
}

}  // namespace
}  // namespace tolvo
