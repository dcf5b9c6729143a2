// Canonical text: every construct prints as text that reads back as the
// same tree, and the tricky spellings print as they must.
#include <gtest/gtest.h>

#include <string>

#include "core/syntax/parse/parser.h"
#include "core/syntax/unparse.h"

namespace tolvo {
namespace {

// ---- parse, print, parse again: the two trees are equal ------------------------

class RoundTrip : public ::testing::TestWithParam<const char*> {};

// Parses, prints and parses again; the two trees must be equal and the
// canonical text stable.
void expect_reads_back(const std::string& query) {
  auto first = parse_query_text(query);
  ASSERT_TRUE(first.has_value()) << query << ": " << first.error().display();
  const std::string text = unparse_query(*first);
  auto second = parse_query_text(text);
  ASSERT_TRUE(second.has_value()) << query << " printed as " << text << ": "
                                  << second.error().display();
  EXPECT_TRUE(*first == *second) << query << " printed as " << text << ", which reads as "
                                 << unparse_query(*second);
  EXPECT_EQ(unparse_query(*second), text) << query << ": the canonical text is not stable";
}

TEST_P(RoundTrip, ReadsBackAsTheSameTree) { expect_reads_back(GetParam()); }

const char* const kCorpus[] = {
    // branches, anchors, axes, steps
    "/a/b", "//a", "/a//?b", "/a//!b", "*//name", "^", "::name", "/a\\b", "/a\\\\?x", "/a>b",
    "/a<b", "/a>>b", "/a<<?b", "/a->b", "/a<-b", "/a--b", "/a::ref-->", "/a::ref-->person",
    "/a-->person", "/a<--", "/a<--book", "/a<--(/shelf//*::ref)", "/a<--(/x/*::*)",
    "/a::author=>(/people/*::id)", "/a[::x = 1][2][2..5][..3]", "/a<doc>", "/a<(a || b) && !c>",
    "/a$", "/a .m /b", "/a .m", "((@))/a", "((@name))/a", "$$.m/a", "((!\"id\"))/a",
    // groups, quantifiers, pattern pushes, unions
    "(/a|/b)*", "(/a|/b){2}", "(/a|/b){2;5}", "(/a|/b){2;}", "(/a){0;1}", "/a{2}", "/(a|b)",
    "(/a .x(/b) /c)+", "/a || /b", "/a .or. /b",
    // pipelines: plain, aggregation, pushes and register views
    "/a | count", "/a | count | first", "/a @| count", "/a @| sort_by(::n)", "/a | .", "/a | .x",
    "/a | .\"a b\"", "/a | .x(/b | count)", "/a | .x(::a + 1)", "/a | .x(::a | upper)", "/a | .%",
    "/a | .x%(a = 1)", "/a | .x%%(a = 1)", "/a | .%(a = 1)", "/a | %(a = 1; b = ::c)",
    "/a | %%(a = 1)", "/a | %.", "/a | %%.", "/a | @.", "/a | %", "/a | @", "/a | #",
    "/a | #(3)", "/a | #(@(a; b))", "/a | #(@(a; b); %(a = 1; b = 2))", "/a @| #(3)",
    "/a @| .total(count)", "/a @| %(a = 1)", "/a @| %%(a = 1)", "/a @| %.", "/a @| %%.",
    "/a @| @.", "/a @| $.n", "/a @| %", "/a @| [2]", "/a @| [2..]",
    // filters, brackets, substitutions, shell literals, spreads
    "/a | [::a = 1]", "/a | [::a = 1][::b = 2]", "/a | [2]", "/a | [2..4]", "/a | [..3]",
    "/a | s/a+/b/i", "/a | s/a\\/b/c/g", "/a | `echo hi`", "/a | `echo ${::name}`",
    "/a | `echo ${::name:-untitled} ${::a:?need it}`", "/a | `echo \\(,x) ${::n}`",
    "/a | ...", "/a | ...?",
    // appends, the map pipe, repeats, arithmetic, expressions after a pipe
    "/a | upper +| 5", "/a | upper +| -3", "/a | upper +| \"x\"", "/a | upper +|! %(a = 1)",
    "/a | upper +| upper", "/a | upper +| ($.a + 1)", "/a $| upper", "/a $| [::n > 1]",
    "/a $| [1]", "/a | .x{2;5}", "/a | .x{3;}", "/a | .x{2}", "/a | + 2 * 3", "/a | * 2 + 1",
    "/a | x 3", "/a | - 1", "/a | $.x", "/a | \"a\"", "/a | (1 + 2)", "/a | ::name",
    "/a | /b", "/a | upper | .x | /b", "/a | ::ref-->", "/a | (/b)",
    // expression heads and joins
    "= 1 + 2 | round", "= 1", "/a <=> /b", "/a <=> /b <=> /c | sort", "/a | count <=> /b",
    "/a <=> ? /b", "/a <=> /b[::x = _::x]",
    // commands with operands and options
    "/a | melt(id; --name=attr --value=val)", "/a | csv(\"tab\")", "/a @| csv(\"tab\"; a)",
    "/a @| csv(\";\")", "/a | sort(ru-RU; atergo)", "/a @| top(3; ::k)",
    "/a @| group(::a; b = ::c)", "/a @| window(-2..0)", "/a @| frequencies(11..20)",
    "/a | substr(1..3)", "/a | decode(base64)", "/a @| encoding(koi8-r)",
    "/a @| std(::x; sample)", "/a @| corr(::a; ::b)", "/a | env:prog(x; --flag -n=3)",
    "/a @| env:prog", "/a | date",
    // operands
    "/a[::x = \"a\\\"b${$.x:-0}!\"]", "/a[::x = \"\\(,y ${::n}\"]", "/a[::x = @(1; 2; \"c\")]",
    "/a[::x = %(a = 1)]", "/a[(::a > 1 ? \"big\" : \"small\") = \"big\"]",
    "/a[(::a ?= 1 ? \"one\" : (/^t/i) ? \"t\" : \"other\") = \"t\"]", "/a[::a == *\"x\"*]",
    "/a[::a == (/^x/i)]", "/a[!(::a = 1)]", "/a[(::a = 1 && ::b = 2) || ::c = 3]",
    "/a[$.x:name = 1]", "/a[::x = 1..(2 + 1)]", "/a[$ord > 1]", "/a[$1 = \"x\"]",
    "/a[$- = \"x\"]", "/a[@- = \"x\"]", "/a[@* = \"x\"]", "/a[$* = \"x\"]", "/a[now() > 1]",
    "/a[- (::a + 1) > 0]", "/a[(::a | upper) = \"X\"]", "/a[(::a | upper | lower) = \"x\"]",
    "/a[(::a @| count) = 1]", "/a[(::a $| upper) = \"X\"]",
    "/a[::x = #(@(a; b); %(a = 1; b = 2))]", "/a[::x = @%(@(a; b); %(a = 1; b = 2))]",
    "/a[::x = :::depth]", "/a[::x = ::::meta]", "/a[:name = 1]", "/a | :name",
    "/a[$.x:::unit = \"m\"]", "/a[<-link:.name = 1]", "/a[\\/*:@. = 1]", "/a[%+ = 1]",
    "/a[$.x[1] = 2]", "/a[$.x[\"k\"] = 2]", "/a[$.x[1..3] = 2]", "/a[::x = 1..10..2]",
    "/a[$*::x = 1]", "/a[::x = 2 x 3]", "/a[::x = 7 idiv 2 mod 3]", "/a[- - ::x = 1]",
    "/a[::x = (1 - 2) - 3]", "/a[::x = 1 - (2 - 3)]", "/a[!!$.ok]", "/a[::x != \"y*\"]",
    "/a[::x !== *\"y\"]", "/a[::x *= ::y]", "/a[::x = \"\"]", "/a[$. = 1]", "/a[$.2 = 1]",
    "/a[::x = _/b]", "/a | .x(/b$)", "/a[((/b$) | count) = 1]", "/a[::x = 1.5e3]",
    "/a[::x = -0.0]", "/a[::x = 1e-7]", "/a[::x = (::a ?? 1)]", "/a[(::a ?? 1) + 2 = 3]",
    "/a | .x(::a ?? ::b ?? 2)", "/a | .x((::a ?? ::b) ?? 2)", "/a @| .x(::a ?? 1)",
    "/a[::t = \"${(::a ?? 1)}\"]", "/a[::x = @((::a ?? 1); 2)]",
    // step matchers, label selections, traits, axes with reach
    "/(/^a/)", "/(/(?i)a\\/b/)", "/a*", "/a*b", "/a->(a || b)", "/a->(a && !b)", "/a<!c>",
    "/a<a><b>", "/a<<b", "/a>>?b", "/a . /b", "/a-->a-/b", "/a<--a-(::p)", "/.. /...", "/a\\\\\\b", "/a | csv(x)", "/a @| csv(x; y)",
    // names that do not stand bare
    "/\"a--b\"", "/\"--tolvo-fg\"", "/\"a.\"(/b|/c)", "/\"_\"", "<-\"-a\"", "->\"-a\"",
    "<\"-x\"", "--\"-x\"", "<-\"5\"", "/a::\"or\"", "/\"a b\"",
    // definitions spliced at every position
    "def &f: /x/y; /a&f/b", "def &p: [::a = 1]; /a&p[::b = 2]", "def &u: /a || /b; /r&u*",
    "def &q: | upper | .x; /a | &q", "def &s($n): /x[::k = $n]; &s(3) | count",
    "def &c: [::n > 1]; /a[&c] | &c", "def &j: /x <=> /y; &j | sort",
    "def &f($n): | $n; /a | &f(5)", "/x || (/a/b$) | count",
};

INSTANTIATE_TEST_SUITE_P(Corpus, RoundTrip, ::testing::ValuesIn(kCorpus));

// ---- every name the unparser may have to quote, in every place a name stands -----

std::string quoted(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

class NameRoundTrip : public ::testing::TestWithParam<const char*> {};

TEST_P(NameRoundTrip, ReadsBackInEveryPlace) {
  const std::string n = quoted(GetParam());
  const std::string places[] = {
      "/" + n, "/" + n + "(/b|/c)", "/" + n + "/c", "/a>" + n, "/a<" + n, "/a<-" + n,
      "/a--" + n, "/a->" + n, "/a::" + n, "/a::" + n + "-->",
      "/a::p=>(/x::" + n + ")", "/a<" + n + ">", "/a<!" + n + ">", "/a | ." + n,
      "/a | ." + n + "(::b)", "/a @| ." + n + "(count)", "/a | %(" + n + " = 1)",
      "/a @| group(" + n + " = ::c)", "/a | melt(--name=" + n + ")", "/a | #(@(" + n + "; b))",
      "/a[::x = #(@(" + n + "; b))]", "/a[::x = @%(@(" + n + "; b); %(a = 1))]",
      "/a[::x = #(@(k); %(" + n + " = 1))]", "/a[::x = %(" + n + " = 1)]",
  };
  for (const std::string& query : places) expect_reads_back(query);
}

const char* const kNames[] = {
    "a",   "a-b", "a--b", "--tolvo-fg", "a-",  "-",   "-a",  "a.",  ".a",   "a.b", "_",
    "__",  "_x",  "+__",  "*__",        "+1",  "1e3", "-.1", ".11", "1",    "a b", "\u00e9-",
    "x",   "div", "true", "or",         "a*b", "a,b", "a\"b", "",
};

INSTANTIATE_TEST_SUITE_P(Names, NameRoundTrip, ::testing::ValuesIn(kNames));

// ---- canonical texts of the cases that need care ---------------------------------

struct TextCase {
  const char* query;
  const char* canonical;
};

class CanonicalStageText : public ::testing::TestWithParam<TextCase> {};

TEST_P(CanonicalStageText, PrintsThisText) {
  const TextCase& c = GetParam();
  auto q = parse_query_text(c.query);
  ASSERT_TRUE(q.has_value()) << c.query << ": " << q.error().display();
  EXPECT_EQ(unparse_query(*q), c.canonical) << c.query;
}

const TextCase kCanonicalStages[] = {
    // names quoted where their bare form would lex as something else
    {"/\"a--b\"", "/\"a--b\""},
    {"/\"--tolvo-fg\"", "/\"--tolvo-fg\""},
    // A group that starts with a path keeps its "(" apart: "(/" glued opens a
    // regular expression where a "/)" follows on the line.
    {"/\"a.\"(/b|/c)", "/\"a.\"( /b|/c)"},
    {"/\"_\"", "/\"_\""},
    {"/\"a-b\"", "/a-b"},
    {"/\"a.b\"", "/a.b"},
    {"<-\"-a\"", "<- -a"},
    {"<-\"5\"", "<- 5"},
    {"/\"a-\"", "/\"a-\""},
    {"/\"__\"", "/\"__\""},
    {"/a<\"-a\" || b>", "/a<\"-a\" || b>"},
    {"/a<\"a-\">", "/a<\"a-\">"},
    {"/a | .\"a--b\"", "/a | .\"a--b\""},
    {"/a | .a-b", "/a | .a-b"},
    {"/a | %(\"_\" = 1; _x = 2)", "/a | %(\"_\" = 1; _x = 2)"},
    {"/a | #(@(\"+1\"; \"1\"; b))", "/a | #(@(\"+1\"; 1; b))"},
    {"/a[::x = #(@(\".5\"; \"_\"); %(a = 1))]", "/a[::x = #(@(\".5\"; \"_\"); %(a = 1))]"},
    {"/a | melt(--name=\"a--b\")", "/a | melt(--name=\"a--b\")"},
    // a float keeps its fraction, so it does not read back as an integer
    {"/a[::x = 1.5e3]", "/a[::x = 1500.0]"},
    {"/a[::x = -0.0]", "/a[::x = -0.0]"},
    {"/a[::x = 2.5]", "/a[::x = 2.5]"},
    // '??' stands only at a condition-level reading
    {"/a[::x = (::a ?? 1)]", "/a[::x = (::a ?? 1)]"},
    {"/a | .x(::a ?? ::b ?? 2)", "/a | .x(::a ?? ::b ?? 2)"},
    {"/a | csv(\"\\\\\")", "/a | csv(\"\\\\\")"},
    {"/a | csv('\"')", "/a | csv('\"')"},
    // '(' before ',' stays text in interpolated strings and shell literals
    {"/a[::x = \"\\(,y ${::n}\"]", "/a[::x = \"\\(,y ${::n}\"]"},
    {"/a | `echo \\(,x) ${::n}`", "/a | `echo \\(,x) ${::n}`"},
    {"/a | (;echo $HOME)", "/a | `echo \\$HOME`"},
    // stages
    {"/a | [2]", "/a | [2]"},
    {"/a | [2..4]", "/a | [2..4]"},
    {"/a | [::a = 1][::b = 2]", "/a | [::a = 1 && ::b = 2]"},
    {"def &f($n): | $n; /a | &f(5)", "/a | ( 5)"},
    {"def &f($n): | $n; /a | &f(-1)", "/a | (-1)"},
    {"/a | upper +| 5", "/a | upper +| 5"},
    {"/a | upper +| -1", "/a | upper +| -1"},
    {"/a | upper +|! sort", "/a | upper +|! sort"},
    {"/a | .x{2;2}", "/a | .x{2}"},
    {"/a | s/a/b\\/c/g", "/a | s/a/b\\/c/g"},
    {"/a | csv(\"tab\")", "/a | csv(\"tab\")"},
    {"/a | csv(\"pipe\")", "/a | csv(\"|\")"},
    {"/a | csv(x)", "/a | csv(x)"},
    {"/.. /...", "\\*\\\\"},
    {"/a @| sort_by(::n)", "/a @| sort_by(::n)"},
    {"/a | %(name = $.n; \"full name\" = $.f)", "/a | %(name = $.n; \"full name\" = $.f)"},
    {"/x || (/a/b$) | count", "/x || ( /a/b$) | count"},
    {"/a[::x == (/b/)][( /c)]", "/a[::x == (/b/)][( /c)]"},
    {"/x || /a/b$ @| count", "/x || /a/b$ @| count"},
    {"= 1 + 2 | round", "= 1 + 2 | round"},
    {"/a <=>? /b", "/a <=>? /b"},
    {"/a | count <=> /b | sort", "/a | count <=> /b | sort"},
};

INSTANTIATE_TEST_SUITE_P(Unparser, CanonicalStageText, ::testing::ValuesIn(kCanonicalStages));

}  // namespace
}  // namespace tolvo
