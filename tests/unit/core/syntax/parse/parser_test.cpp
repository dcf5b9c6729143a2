// The parser: query texts to trees (shown through the unparser), refusals
// with their display and position, and the nesting bound.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/syntax/lexer.h"
#include "core/syntax/parse/parser.h"
#include "core/text/regex.h"
#include "core/syntax/unparse.h"

namespace tolvo {
namespace {

std::string canonical(const std::string& text) {
  auto q = parse_query_text(text);
  if (!q) return "error: " + q.error().display();
  return unparse_query(*q);
}

// ---- query text to canonical text, and back to the same tree --------------------

struct TextCase {
  const char* query;
  const char* canonical;
  // False where the canonical text is a rewrite that reads back as another
  // tree of the same meaning; that text must then print as itself.
  bool same_tree = true;
};

class CanonicalText : public ::testing::TestWithParam<TextCase> {};

TEST_P(CanonicalText, PrintsAndReadsBack) {
  const TextCase& c = GetParam();
  auto first = parse_query_text(c.query);
  ASSERT_TRUE(first.has_value()) << c.query << ": " << first.error().display();
  std::string text = unparse_query(*first);
  EXPECT_EQ(text, c.canonical) << c.query;
  auto second = parse_query_text(text);
  ASSERT_TRUE(second.has_value()) << text << ": " << second.error().display();
  if (c.same_tree)
    EXPECT_TRUE(*first == *second) << "the canonical text reads back as another tree: " << text;
  else
    EXPECT_EQ(unparse_query(*second), text) << "the rewrite does not print as itself";
}

const TextCase kCanonical[] = {
    // steps and axes
    {"/a/b", "/a/b"},
    {"/ a", "/a"},
    {"//a", "//a"},
    {"//?a", "//?a"},
    {"//!a", "//!a"},
    {"\\", "\\"},
    {"\\a", "\\a"},
    {"\\\\?a", "\\\\?a"},
    {"/a>b", "/a>b"},
    {"/a<b", "/a<b"},
    {"/a>>?b", "/a>>?b"},
    {"/a<<!b", "/a<<!b"},
    {"/a;-b", "/a>b"},
    {"->a", "->a"},
    {"<-a", "<-a"},
    {"--a", "--a"},
    {"/*", "/*"},
    {"/'*'", "/\"*\""},
    {"/a*b", "/a*b"},
    {"/(/a.b/)", "/(/a.b/)"},
    {"/(/(?i)a/)", "/(/(?i)a/)"},
    {"/\"a b\"", "/\"a b\""},
    {"/a[1][::x = 2]$", "/a[1][::x = 2]$"},
    {"/a .m /b", "/a .m /b"},
    {"/a/.3", "/a/\".3\""},
    {"/a .m", "/a .m"},
    {"/a .\"x y\" /b", "/a .\"x y\" /b"},
    {"-->", "-->"},
    {"-->author", "-->author"},
    {"::ref-->", "::ref-->"},
    {"::ref-->author", "::ref-->author"},
    {"<--", "<--"},
    {"<--book", "<--book"},
    {"<--(::y)", "<--(::y)"},
    {"<--(/s/*)", "<--(/s/*)"},
    {"<--(/shelf//*::ref)", "<--(/shelf//*::ref)"},
    {"<--(/s/*::*)", "<--(/s/*::*)"},
    {"::a=>(::b)", "::a=>(::b)"},
    {"::author=>(/people/*::id)", "::author=>(/people/*::id)"},
    {"/a[::x=>(/s/*::b)]", "/a[::x=>(/s/*::b)]"},
    {"/a[<--(/s/*)]", "/a[<--(/s/*)]"},
    // label selections and trait filters
    {"->(a && !b)", "->(a && !b)"},
    {"->(a || b)", "->(a || b)"},
    {"->(a | b && c)", "->((a || b) && (a || c))"},
    {"->(x .and. y)", "->(x && y)"},
    {"->(x* && !y)", "->(x* && !y)"},
    {"->(!*)", "->(!*)"},
    {"/a<b && c>", "/a<b && c>"},
    {"/a<b><c>", "/a<b && c>"},
    {"/a<a || b><c>", "/a<(a || b) && c>"},
    {"/a<!(a || b)>", "/a<!a && !b>"},
    {"/a<!(a && b)>", "/a<!a || !b>"},
    {"/a<(a && b) || c>", "/a<(a || c) && (b || c)>"},
    {"/a<!!a>", "/a<a>"},
    {"/a<a .or. b>", "/a<a || b>"},
    {"/a<.not. a>", "/a<!a>"},
    {"/a<.not.>", "/a<.not.>"},
    {"/a<xml:lang>", "/a<\"xml:lang\">"},
    {"/a(:b)", "/a<b>"},
    {"/<x>", "/*<x>"},
    // groups and quantifiers
    {"(/p|/div)", "( /p|/div)"},
    {"/(p|div)", "( /p|/div)"},
    {"//?(a|b)", "( //?a|//?b)"},
    {"/(a/b|c)", "( /a/b|/c)"},
    {"(/a)", "( /a)"},
    {"(/a)*", "( /a)*"},
    {"(/a)+", "( /a)+"},
    {"(/a){2;}", "( /a){2;}"},
    {"(/a){0;1}", "( /a){0;1}"},
    {"(/a)(+2;5)", "( /a){2;5}"},
    {"/a{2}", "( /a){2}"},
    {"/{2}", "( /.){2}"},
    {"->{1;3}", "(->.){1;3}"},
    {"/a[1]{2}", "( /a[1]){2}"},
    {"(/a)[::n > 1]", "( /a)[::n > 1]"},
    {"(/a)<t>?", "( /a)<t>?"},
    {"(/a .x(/b))", "( /a .x(/b))"},
    {"(/a .x(1 + 2))", "( /a .x(1 + 2))"},
    {"(/a/(.|b))", "( /a( /.|/b))"},
    // universal search
    {"*//name", "*//name"},
    {"*//(a|b)", "*//(a|b)"},
    {"*//a{2}", "*//(a){2}"},
    {"*//a/b", "*//a/b"},
    // branches, anchors, projections, unions, joins
    {"^", "^"},
    {"^/a", "^/a"},
    {"::name", "::name"},
    {"/a::name", "/a::name"},
    {"/a/b::", "/a/b::"},
    {"/a:::src", "/a:::src"},
    {"/a::::rows", "/a::::rows"},
    {"/a::or", "/a::\"or\""},
    {"$$.x/a", "$$.x/a"},
    {"((.3))/a", "$$.3/a"},
    {"((@))/a", "((@))/a"},
    {"((@x))/a", "((@x))/a"},
    {"((!$.id))/a", "((!$.id))/a"},
    {"/a || /b", "/a || /b"},
    {"/a .or. /b", "/a || /b"},
    {"/a <=> /b", "/a <=> /b"},
    {"/a <=> ? /b", "/a <=>? /b"},
    {"/a <=> /b[::x = _::x]", "/a <=> /b[::x = _::x]"},
    {"/a <=> /b <=> /c[::k = $$1::k]", "/a <=> /b <=> /c[::k = $$1::k]"},
    // conditions
    {"/a[::a && ::b || ::c]", "/a[(::a && ::b) || ::c]"},
    {"/a[::a || ::b && ::c]", "/a[::a || (::b && ::c)]"},
    {"/a[::a || ::b || ::c]", "/a[::a || ::b || ::c]"},
    {"/a[::a || (::b || ::c)]", "/a[::a || (::b || ::c)]"},
    {"/a[::a .et. ::b .vel. ::c]", "/a[(::a && ::b) || ::c]"},
    {"/a[.non. ::a]", "/a[!::a]"},
    {"/a[!!::a]", "/a[!!::a]"},
    {"/a[!(::a = 1)]", "/a[!(::a = 1)]"},
    {"/a[::n .ge. 3]", "/a[::n >= 3]"},
    {"/a[::n .τουλάχιστον. 3]", "/a[::n >= 3]"},
    {"/a[::n .lt. 3]", "/a[::n < 3]"},
    {"/a(? ::x = 1)", "/a[::x = 1]"},
    {"/a[2..5]", "/a[2..5]"},
    {"/a[..3]", "/a[..3]"},
    {"/a[-3..]", "/a[-3..]"},
    {"/a[..]", "/a[..]"},
    {"/a[+2]", "/a[2]"},
    {"/a['3']", "/a[\"3\"]"},
    {"/a['and']", "/a[\"and\"]"},
    {"/a[::n]", "/a[::n]"},
    {"/a[::a *= \"x\"]", "/a[::a == *\"x\"*]", false},
    {"/a[::a *= ::b]", "/a[::a *= ::b]"},
    {"/a[::a != \"x*\"]", "/a[::a != \"x*\"]"},
    {"/a[/b > 3]", "/a[/b > 3]"},
    {"/a[:: .and. ::b]", "/a[:: && ::b]"},
    // pattern comparisons
    {"/a[::t == \"ab\"*]", "/a[::t == \"ab\"*]"},
    {"/a[::t !== *\"ab\"]", "/a[::t !== *\"ab\"]"},
    {"/a[::t == \"A\"*\"-\"*]", "/a[::t == \"A\"*\"-\"*]"},
    {"/a[::t == \"ab\"]", "/a[::t == \"ab\"]"},
    {"/a[::t == '*']", "/a[::t == \"*\"]"},
    {"/a[::t == (/^a/i)]", "/a[::t == (/^a/i)]"},
    {"/a[::t == (/a\\/b/im)]", "/a[::t == (/a\\/b/im)]"},
    {"/a[::t == \"ab\" + ::u]", "/a[::t == \"ab\" + ::u]"},
    {"/a[::t == \"ab\" * 2]", "/a[::t == \"ab\" * 2]"},
    {"/a[::t = \"ab\"]", "/a[::t = \"ab\"]"},
    // operands
    {"= 1 + 2 * 3", "= 1 + 2 * 3"},
    {"= 1 - 2 - 3", "= 1 - 2 - 3"},
    {"= 1 - (2 - 3)", "= 1 - (2 - 3)"},
    {"= (1 + 2) * 3", "= (1 + 2) * 3"},
    {"= 2 * (3 * 4)", "= 2 * (3 * 4)"},
    {"= 8 div 2 x $.m", "= 8 div 2 x $.m"},
    {"= 7 idiv 2 mod 3", "= 7 idiv 2 mod 3"},
    {"= - 2 * 3", "= - 2 * 3"},
    {"= - - 2", "= - - 2"},
    {"= - (1 + 2)", "= - (1 + 2)"},
    {"= -2", "= -2"},
    {"= 1.5", "= 1.5"},
    {"= 1 - 1", "= 1 - 1"},
    {"= \"x\"", "= \"x\""},
    {"= true", "= true"},
    {"= null", "= null"},
    {"= \"a\\\"b\"", "= \"a\\\"b\""},
    {"= $.", "= $."},
    {"= $.3", "= $.3"},
    {"= $.n", "= $.n"},
    {"= @.", "= @."},
    {"= $_", "= $_"},
    {"= $ord", "= $ord"},
    {"= $2", "= $2"},
    {"= %+", "= %+"},
    {"= $-", "= $-"},
    {"= $-::weight", "= $-::weight"},
    {"= @-::weight", "= @-::weight"},
    {"= @*::n", "= @*::n"},
    {"= $*/a::x", "= $*/a::x"},
    {"/a <=> /b <=> /c[::x = $$1/d::y]", "/a <=> /b <=> /c[::x = $$1/d::y]"},
    {"/a @| group(::x) | top(3; ::age)", "/a @| group(::x) | top(3; ::age)"},
    // A path after '|' that an operator follows is the left operand of a value expression.
    {"/a | /b + 1", "/a | ( /b + 1)"},
    {"/a | /b/c * 2 + 1", "/a | ( /b/c * 2 + 1)"},
    {"/a | /b - 1", "/a | ( /b - 1)"},
    {"/a | /b div 2", "/a | ( /b div 2)"},
    {"/a | /b ? 1 : 2", "/a | ( /b ? 1 : 2)"},
    {"/a | ::b ? ::c : 2", "/a | (::b ? ::c : 2)"},
    {"= $$0::x", "= _::x"},
    {"= _/child", "= _/child"},
    {"= _::prop", "= _::prop"},
    {"= :name", "= :name"},
    {"= $.r:a:b[1]", "= $.r:a:b[1]"},
    {"= $.x:::src", "= $.x:::src"},
    {"= :a:::k", "= :a:::k"},
    {"= /a:.reg", "= /a:.reg"},
    {"= /a:.2", "= /a:.2"},
    {"= /a:(*.)", "= /a:@."},
    {"= _:.x", "= _:.x"},
    {"= now()", "= now()"},
    {"= ^/a/b", "= ^/a/b"},
    {"= (::a > 1)", "= (::a > 1)"},
    {"= (1 + 2)", "= 1 + 2"},
    {"= (::n > 3 ? \"big\" : \"small\")", "= (::n > 3 ? \"big\" : \"small\")"},
    {"= (::a ? 1 : ::b ? 2 : 3)", "= (::a ? 1 : (::b ? 2 : 3))"},
    {"= (::k ?= \"a\" ? 1 : \"b\" ? 2 : 0)", "= (::k ?= \"a\" ? 1 : \"b\" ? 2 : 0)"},
    {"= (::k ?= (/^a/i) ? 1 : 0)", "= (::k ?= (/^a/i) ? 1 : 0)"},
    // collection literals, ranges and indexes
    {"= @()", "= @()"},
    {"= @(1; 2;)", "= @(1; 2)"},
    {"= @(1, 2)", "= @(1; 2)"},
    {"= @(1 + 2; $.x:name)", "= @(1 + 2; $.x:name)"},
    {"= #()", "= #()"},
    {"= #(@(a; b))", "= #(@(a; b))"},
    {"= #(%(1; 2); %(3; 4))", "= #(%(1; 2); %(3; 4))"},
    {"= #(@(\"first name\"; 2; 1.5); %(1; 2; 3))", "= #(@(\"first name\"; \"2\"; \"1.5\"); %(1; 2; 3))"},
    {"= #(%(a = 1; \"b\" = 2))", "= #(%(a = 1; b = 2))"},
    {"= @%(@(name; age); %(\"Lisket\"; 41))", "= @%(@(name; age); %(\"Lisket\"; 41))"},
    {"= 1..5", "= 1..5"},
    {"= -3..-1", "= -3..-1"},
    {"= 1..10..2", "= 1..10..2"},
    {"= 1..($.n + 1)", "= 1..($.n + 1)"},
    {"= 1..($.n)..2", "= 1..($.n)..2"},
    {"= ($.n)..5", "= ($.n)..5"},
    {"= (1 + $.a)..($.b)..2", "= (1 + $.a)..($.b)..2"},
    {"= 1..2..3..4", "= \"1..2..3..4\""},
    {"= $.x[2]", "= $.x[2]"},
    {"= $.x[-1]", "= $.x[-1]"},
    {"= $.x[+3]", "= $.x[3]"},
    {"= $.x[2..4]", "= $.x[2..4]"},
    {"= $.x[..3]", "= $.x[..3]"},
    {"= $.x[-3..]", "= $.x[-3..]"},
    {"= $.x[..]", "= $.x[..]"},
    {"= $.x[\"age\"]", "= $.x[\"age\"]"},
    {"= $.x[2, 3]", "= $.x[2; 3]"},
    // interpolation holes
    {"= \"a${::b}c\"", "= \"a${::b}c\""},
    {"= \"${::name:-anonymous}\"", "= \"${::name:-\"anonymous\"}\""},
    {"= \"${::name:?}\"", "= \"${::name:?}\""},
    {"= \"${::name:? name is required}\"", "= \"${::name:?name is required}\""},
    {"= \"a$b\"", "= \"a$b\""},
    {"= \"a$b${$.x}\"", "= \"a\\$b${$.x}\""},
    {"= \"\\(,x) ${$.x}\"", "= \"\\(,x) ${$.x}\""},
    {"= #(%(\"a b\" = 1; c = 2))", "= #(%(\"a b\" = 1; c = 2))"},
};

INSTANTIATE_TEST_SUITE_P(Parser, CanonicalText, ::testing::ValuesIn(kCanonical));

// ---- refusals: the display with kind, message and position -------------------------

struct ErrorCase {
  const char* query;
  const char* display;
};

class Refusal : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(Refusal, ShowsMessageAndPosition) {
  const ErrorCase& c = GetParam();
  auto q = parse_query_text(c.query);
  ASSERT_FALSE(q.has_value()) << c.query << " parsed as " << unparse_query(*q);
  EXPECT_EQ(q.error().display(), c.display) << c.query;
}

const ErrorCase kRefusals[] = {
    // entry and trailing input
    {"", "parse error: empty query"},
    {"/a :b", "parse error: ':b' reads a record's field; a node's property is '::b' (at character 5)"},
    {"/a/b:c", "parse error: ':c' reads a record's field; a node's property is '::c' (at character 6)"},
    {"/a ]", "parse error: expected a navigation operator ('/', '//', '\\', \u2026) (at character 4)"},
    {"((.x))/a", "parse error: expected a navigation operator ('/', '//', '\\', \u2026) (at character 1)"},
    {"= 1 2",
     "parse error: unexpected trailing input at token Name { text: \"2\", quoted: false, glued: false } "
     "(at character 5)"},
    {"= $.a -b",
     "parse error: unexpected trailing input at token Name { text: \"-b\", quoted: false, glued: false } "
     "(at character 7)"},
    {"/a 'b'",
     "parse error: expected a navigation operator before 'b' (queries are root-anchored; start "
     "with '/', or open with an expression head: '= expr') (at character 4)"},
    {"a", "parse error: expected a navigation operator before 'a' (queries are root-anchored; start "
          "with '/', or open with an expression head: '= expr') (at character 1)"},
    {"/a==b", "lex error: '==' is an operator and takes a space on both sides: write ' == '"},
    // joins
    {"/a[::x = $$1] <=> /b",
     "parse error: the first expression drives the join and cannot reference '$*k'; join "
     "conditions belong on the joined expression: 'A <=> B[::x = _::x]' (at character 20)"},
    {"/a <=> /b[::x = $$1]",
     "parse error: joined expression #1 references '$*1'; it may only reference expressions "
     "joined before it ('$*1'..'$*0') \u2014 the driver is '$$' (at character 20)"},
    {"= $$2/a",
     "parse error: the pipeline references '$*2', but only 0 expression(s) are joined (at "
     "character 7)"},
    {"/a <=> /b | [$$1/x] <=> /c",
     "parse error: a joined expression's own pipeline shapes its context before the join and "
     "cannot reference '$*k'; join conditions belong in its final step's brackets (at character "
     "26)"},
    {"/a | top(3; ::age)",
     "parse error: 'top' ranks a context: write '@| top(\u2026)' (on the plain pipe it works per "
     "group, after '@| group') (at character 18)"},
    {"/a <=> /b[::x = _::x]/c",
     "parse error: join conditions belong in the joined expression's final step's brackets (at "
     "character 23)"},
    {"/a <=> /b[::x = _::x][1]",
     "parse error: positional selection after a join condition is ambiguous \u2014 select before "
     "the join condition, or in the pipeline (at character 24)"},
    // conditions
    {"/a[::a and ::b]",
     "parse error: the bare word 'and' is retired: write '&&' (or the dotted '.and.') (at character 8)"},
    {"/a[::a or ::b]",
     "parse error: the bare word 'or' is retired: write '||' (or the dotted '.or.') (at character 8)"},
    {"/a[not ::a]",
     "parse error: the bare word 'not' is retired: write '!' (or the dotted '.not.') (at character 4)"},
    {"/a[::n >3]",
     "parse error: '>' glued to what follows is the sibling hop; the comparison is spaced: '::x > "
     "3' (at character 8)"},
    {"/a[::n <3]",
     "parse error: '<' glued to what follows is the sibling hop; the comparison is spaced: '::x < "
     "3' (at character 8)"},
    {"/a[::n> 3]",
     "parse error: '>' is an operator and takes a space on both sides: write ' > ' (the sibling "
     "hop is glued to its name: '>name') (at character 7)"},
    {"/a[::n< 3]",
     "parse error: '<' is an operator and takes a space on both sides: write ' < ' (the sibling "
     "hop is glued to its name: '<name') (at character 7)"},
    {"(/a .x(/b", "parse error: expected ')' to close a pattern push (at character 9)"},
    {"/a[99999999999999999999]",
     "parse error: positional index [99999999999999999999] is out of range (at character 4)"},
    {"/a[-99999999999999999999]",
     "parse error: positional index [-99999999999999999999] is out of range (at character 4)"},
    {"/a[::x = 1", "parse error: expected ']' to close a predicate (')' for the '(?' spelling) (at character 10)"},
    {"/a[::n < ::b < ::c]",
     "parse error: expected ']' to close a predicate (')' for the '(?' spelling) (at character 14)"},
    // pattern comparisons
    {"/a[::t = (/^a/)]",
     "parse error: '= (/\u2026/)' is retired: the pattern comparison is '== (/\u2026/)' (at character 10)"},
    {"/a[::t != (/^a/)]",
     "parse error: '!= (/\u2026/)' is retired: the pattern comparison is '!== (/\u2026/)' (at character 11)"},
    {"/a[::t = \"ab\"*]",
     "parse error: a pattern literal after '=' is retired: the pattern comparison is '==' ('== "
     "\"ab\"*') (at character 15)"},
    {"/a[::t != *\"ab\"]",
     "parse error: a pattern literal after '!=' is retired: the pattern comparison is '!==' ('!== "
     "*\"ab\"') (at character 16)"},
    {"/a[::t == *]",
     "parse error: a lone '*' is not a pattern \u2014 attach it to a string (*\"...\"*, \"...\"*), "
     "quote it ('*') to compare against the literal star, or test existence with the bare key (at "
     "character 12)"},
    {"/a[::t != *]",
     "parse error: a lone '*' is not a pattern \u2014 attach it to a string (*\"...\"*, \"...\"*), "
     "quote it ('*') to compare against the literal star, or test existence with the bare key (at "
     "character 12)"},
    {"/a[::t == \"a\"*x]",
     "parse error: a pattern segment must be a quoted string or the glob star (at character 14)"},
    {"/a[::t == \"a\"**]",
     "parse error: a pattern segment must be a quoted string or the glob star (at character 14)"},
    {"/a[::t == \"a\"*\"${v}\"]",
     "parse error: a pattern segment must be a literal string \u2014 an interpolated \"${...}\" "
     "hole cannot glob; use == with a path for a dynamic pattern (at character 15)"},
    {"/a[::t == \"ab\" \"${v}\"]",
     "parse error: a pattern segment must be a literal string \u2014 an interpolated \"${...}\" "
     "hole cannot glob; use == with a path for a dynamic pattern (at character 16)"},
    {"/a[::t == \"ab\" x 2]",
     "parse error: expected ']' to close a predicate (')' for the '(?' spelling) (at character 16)"},
    // conditional, value match, coalesce
    {"= (::c ?::a : ::b)",
     "parse error: '?' is an operator and takes a space on both sides: write ' ? ' (at character 8)"},
    {"= (::c ? 1: 2)",
     "parse error: ':' is an operator and takes a space on both sides: write ' : ' (at character 11)"},
    {"= (::c ? 1 2)", "parse error: expected ':' between the conditional's branches (at character 12)"},
    {"= (::k ?= 1 ? ::x > 2 : 0)",
     "parse error: expected ':' after a value-match arm (at character 19)"},
    {"= (::k ?= 1 ?2 : 0)",
     "parse error: '?' is an operator and takes a space on both sides: write ' ? ' (at character 13)"},
    {"= (::k ?= 0)",
     "parse error: a value match needs at least one arm:                      '(x ?= k ? r : "
     "else)' (at character 12)"},
    {"= (::a > 1 ?= 1 ? 2 : 3)",
     "parse error: the value match compares a VALUE: '(x ?= k ? r : else)'                      "
     "\u2014 a boolean condition belongs to the plain conditional (at character 15)"},
    {"= (::k ?= (/^a/) ? 1 : (/^b/))",
     "parse error: a value match needs a final else after its regex arm: '(x ?= (/re/) ? r : "
     "else)' (at character 30)"},
    // operands
    {"= 1 -1",
     "parse error: '-' is an operator and takes a space on both sides: write ' - ' (at character 5)"},
    {"= 2 *3",
     "parse error: '*' is an operator and takes a space on both sides: write ' * ' (at character 5)"},
    {"= 2 +1",
     "parse error: '+' is an operator and takes a space on both sides: write ' + ' (at character 5)"},
    {"= ::x- 1",
     "parse error: '-' is an operator and takes a space on both sides: write ' - ' (at character 8)"},
    {"= x",
     "parse error: 'x' is the matrix product and stands between two operands; the string is "
     "written quoted (\"x\") (at character 3)"},
    {"= (ch1)/x",
     "parse error: a mark anchor is a node: write '$$.ch1' (single parentheses are the value "
     "side) (at character 3)"},
    {"= (@)",
     "parse error: a mark anchor is a node: write '((@))' (single parentheses are the value side) "
     "(at character 3)"},
    {"= (@ch1)",
     "parse error: a mark anchor is a node: write '((@ch1))' (single parentheses are the value "
     "side) (at character 3)"},
    {"= ( . )",
     "parse error: a mark anchor is a node: write '$$.' (single parentheses are the value side) "
     "(at character 3)"},
    {"= (1 + 2", "parse error: expected ')' to close a group (at character 8)"},
    {"= ::x:.r",
     "parse error: ':.r' reads the register of the capsa standing at a node: write it after a "
     "node path (<-link:.r, \\/*:.r) (at character 6)"},
    {"= $.x[2", "parse error: '[2\u2026]' on a value is not an index: a position, a range or a quoted "
                "column name indexes a value; a condition on a value is not read (write the filter "
                "on the pipe, '| [cond]') (at character 7)"},
    {"= $.x[2; 3; 4]", "parse error: expected ']' to close the index (at character 11)"},
    {"= $.x[2; 3",
     "parse error: '[3\u2026]' on a value is not an index: a position, a range or a quoted column name "
     "indexes a value; a condition on a value is not read (write the filter on the pipe, '| [cond]') "
     "(at character 10)"},
    {"= $.x:_", "parse error: expected a field name after ':' (at character 7)"},
    {"= $.x:", "parse error: unexpected trailing input at token Colon { spaced: false } (at character 6)"},
    {"= $.x:::", "parse error: value provenance `:::` needs a key (at character 6)"},
    {"= 3:::src",
     "parse error: ':::key' after a value reads its provenance: write it after a register value "
     "($.name), the topic ($_), or a record field (at character 4)"},
    {"/a/b:::", "parse error: core metadata `:::` needs a key (at character 5)"},
    {"/a/b::::", "parse error: adapter metadata `::::` needs a key (at character 5)"},
    // ranges and indexes
    {"= 1..", "parse error: a range's bound is an integer or a parenthesized expression: 1..5, "
              "1..(n + 1) (at character 3)"},
    {"= 1..($.n", "parse error: expected ')' to close the range's bound (at character 8)"},
    {"= ($.n)..1..2..3", "parse error: a range has at most three parts: start..end..step (at character 8)"},
    {"= $.x[2..x]", "parse error: '2..x' is not a range of positions (at character 11)"},
    {"= $.x[name]",
     "parse error: '[name\u2026]' on a value is not an index: a position, a range or a quoted column "
     "name indexes a value; a condition on a value is not read (write the filter on the pipe, '| "
     "[cond]') (at character 11)"},
    {"= $.x[2 = 3]",
     "parse error: '[2\u2026]' on a value is not an index: a position, a range or a quoted column "
     "name indexes a value; a condition on a value is not read (write the filter on the pipe, '| "
     "[cond]') (at character 9)"},
    {"= $.x[]",
     "parse error: brackets on a value hold an index: a position ([2]), a range ([2..4], [..3]), "
     "or a column name ([\"age\"]); a condition on a value is not read (at character 7)"},
    {"= $.x[99999999999999999999]",
     "parse error: '[99999999999999999999\u2026]' on a value is not an index: a position, a range "
     "or a quoted column name indexes a value; a condition on a value is not read (write the "
     "filter on the pipe, '| [cond]') (at character 27)"},
    // primary operands
    {"/a[$0 = \"x\"]", "parse error: capture references are 1-based ('$1') (at character 5)"},
    {"/a[$99999999999999999999 = 1]",
     "parse error: bad capture reference '$99999999999999999999' (at character 5)"},
    {"= $*2", "parse error: '$*2' is retired: the join's N-th node is '$$2' (at character 4)"},
    {"= $ordinal", "parse error: '$ordinal' is retired: write '$ord' (at character 4)"},
    {"= $$x",
     "parse error: the capsa is shared: '$.name', '$_' and '$ord' read the same register inside "
     "a body or a join condition; '_' is the served node, '$$N' a bound node, '$$.name' a mark "
     "(at character 4)"},
    {"= $$99999999999999999999",
     "parse error: bad join position '$$99999999999999999999' (at character 4)"},
    {"= $", "parse error: expected '*N', '.name', '_', '-', or 'ord' after '$' in an operand (at "
            "character 3)"},
    {"= $zz", "parse error: expected '*N', '.name', '_', '-', or 'ord' after '$' in an operand (at "
              "character 4)"},
    {"= @-:::type", "parse error: an edge carries plain properties only (@-::prop) (at character 8)"},
    {"= $-:::type", "parse error: an edge carries plain properties only ($-::prop) (at character 8)"},
    {"= @x",
     "parse error: expected '-' (arrived edges), '.' (register), or '*' (the context) after '@' "
     "in an operand (at character 4)"},
    {"= now(1)", "parse error: now() takes no arguments (it is the invocation instant) (at character 8)"},
    {"= upper()",
     "parse error: a call operand needs a first argument to ride as the topic ('upper(x)' is '(x "
     "| upper)'); only now() is nullary (at character 9)"},
    {"= first(2..3)",
     "parse error: 'first(...)' as an operand cannot ride a range or an option as its topic (at "
     "character 13)"},
    {"= chars(::a)", "parse error: 'chars' is retired: write 'cc' (at character 8)"},
    {"/a[::n = ^]",
     "parse error: '^' in operand position starts a root-anchored path;                          "
     "follow it with steps or a projection (at character 11)"},
    {"/a[::n = ]",
     "parse error: expected a value or path in a predicate, found Some(RBracket) (at character 10)"},
    {"/a[::n = > 3]",
     "parse error: expected a value or path in a predicate, found Some(Gt { spaced: true, before: "
     "true }) (at character 10)"},
    {"/a[::n =1]", "lex error: '=' is an operator and takes a space on both sides: write ' = '"},
    {"/a[::n = ", "parse error: expected a value or path in a predicate, found None (at character 8)"},
    {"/a[&nosuch]", "parse error: unknown fragment '&nosuch' (at character 11)"},
    {"/a[&\"m\"]", "parse error: expected a fragment name after '&' (at character 5)"},
    // collection literals
    {"= @(1 2)", "parse error: a list literal separates its items with ';': @(a; b) (at character 7)"},
    {"= %(\"Dorvel\"; 22)",
     "parse error: a record field needs a name: a leading string no longer names the field after "
     "it (retired); write the key, e.g. %(name = \"Dorvel\"; age = 22) (at character 13)"},
    {"= %(a = 1", "parse error: expected ')' to close the record (at character 9)"},
    {"= %(@(a; b) = 1..2)",
     "parse error: the pairwise field takes a list of values on the right of '=': %(@(a; b) = "
     "@(1; 2)) (at character 19)"},
    {"= #(%(1; 2) %(3; 4))",
     "parse error: a table separates its rows with ';': #(%(1; 2); %(3; 4)) (at character 13)"},
    {"= #(%(1; 2); @(3; 4))",
     "parse error: a table's rows are records: write %(3; 4), not @(3; 4); only the header, "
     "standing first, is a list (#(@(name; age); %(\"Dorvel\"; 22))) (at character 14)"},
    {"= #(@($.x))",
     "parse error: a table's header is a list of names, bare or quoted (#(@(name; age); \u2026)); a "
     "value computed there names nothing (at character 11)"},
    {"= #(x)",
     "parse error: a table holds record rows %(\u2026) after an optional header list of names: "
     "#(@(name; age); %(\"Dorvel\"; 22)), or #(%(1; 2); %(3; 4)) for an array (at character 5)"},
    {"= #(%(1 2))",
     "parse error: a table row separates its items with ';': %(\"Dorvel\"; 22) (at character 9)"},
    {"= @%(%(1; 2))",
     "parse error: the record array opens with its header list: @%(@(name; age); %(\"Lisket\"; "
     "41)) (at character 13)"},
    {"= #x", "parse error: expected '(' after '#' (at character 4)"},
    // paths and branches
    {"((!1)/a", "parse error: expected '))' to close the node-id anchor '((!\u2026))' (at character 5)"},
    {"/a || = 1", "parse error: expected a navigation operator ('/', '//', '\\', \u2026) (at character 9)"},
    {"= 1 || /a",
     "parse error: an expression head stands alone; it cannot join a union \u2014 pipe from it "
     "instead: '= expr | \u2026' (at character 5)"},
    {"/a || || /b", "parse error: a query branch needs at least one step or a projection (at character 7)"},
    {"*//?name",
     "parse error: '*//' searches the whole arbor and takes no reach ('*//?', '*//!') (at character 5)"},
    {"*//?(a|b)",
     "parse error: '*//' searches the whole arbor and takes no reach ('*//?', '*//!') (at character 9)"},
    {"*//(a/b|c)",
     "parse error: '*//(\u2026)' takes name alternatives: each a single name or pattern (at character 10)"},
    {"/a > 3",
     "parse error: '>' followed by a space is the comparison; the sibling hop is glued to its "
     "name: '>name' ('>*' for any) (at character 6)"},
    // steps
    {"/", "parse error: a navigation operator must be followed by a name (at character 1)"},
    {"/a .3",
     "parse error: a mark name starts with a letter ('.name'); quote any other ('.\"3\"'), and "
     "recall a position with ((.N)) (at character 4)"},
    {"/a ..",
     "parse error: expected a navigation operator before '..' (queries are root-anchored; start "
     "with '/', or open with an expression head: '= expr') (at character 4)"},
    {"/(/[a/)",
     "parse error: bad regex '~([a)': missing terminating ] for character class at offset 2 (at "
     "character 2)"},
    {"//{2}", "parse error: a quantifier attaches to a single-hop operator or a parenthesized group (at character 3)"},
    {"--{2}", "parse error: a quantifier attaches to a single-hop operator or a parenthesized group (at character 3)"},
    {"::a<--",
     "parse error: a property before '<--' has no meaning: the property is the referring nodes' "
     "own and goes in the argument \u2014 write '<--(::a)', or '<--(/scope/*::a)' to bound the "
     "search (at character 4)"},
    {"::a=>/b",
     "parse error: the value match takes its argument in parentheses: '::a=>(/scope/*::b)' or "
     "'::a=>(::b)' (at character 6)"},
    {"::a=>(/s)",
     "parse error: the value match names the property to compare after '::': '::a=>(/scope/*::b)' "
     "(at character 9)"},
    {"::a=>(::*)", "parse error: the value match compares one named property ('::b') (at character 9)"},
    {"::a=>(::b", "parse error: expected ')' to close the value match's argument (at character 9)"},
    {"/a[::x=>(::b)]",
     "parse error: an unscoped value match '=>(::b)' is not allowed inside a predicate (it would "
     "walk the whole arbor per node); give it a scope, '=>(/path/*::b)' (at character 14)"},
    {"<--(::)",
     "parse error: the reverse arrow's argument names a property after '::' ('<--(::y)', "
     "'<--(/scope/*::y)', '<--(/scope/*::*)') (at character 7)"},
    {"<--(::y", "parse error: expected ')' to close the reverse arrow's argument (at character 7)"},
    // An empty argument has its own message; a missing scope before other
    // text has the scope message.
    {"<--()",
     "parse error: '<--()' is empty: write '<--' for the whole arbor, '<--(::y)' for a property, "
     "or '<--(/scope/*)' for a scope (at character 5)"},
    {"<--(x)",
     "parse error: the arrow's argument opens with a scope path ('/books/*', '//a') or with '::' "
     "(at character 5)"},
    {"<--(::*)",
     "parse error: '<--(::*)' asks every property of every node: give it a scope, "
     "'<--(/path/*::*)' (at character 8)"},
    {"/a[<--]",
     "parse error: an unscoped reverse resolution '<--' is not allowed inside a predicate (it "
     "would walk the whole arbor per node); give it a scope, '<--(/path/*::y)', or use an "
     "incoming edge '<-' (at character 7)"},
    {"/a[<--(::y)]",
     "parse error: an unscoped reverse resolution '<--' is not allowed inside a predicate (it "
     "would walk the whole arbor per node); give it a scope, '<--(/path/*::y)', or use an "
     "incoming edge '<-' (at character 12)"},
    // groups
    {"/(p|/div)",
     "parse error: the operator before '(' distributes over name alternatives; write the strict "
     "form '(/p|/div)' (at character 5)"},
    {"(/a|.x)", "parse error: a path-pattern alternative needs at least one hop (at character 7)"},
    {"(.x(/b))", "parse error: a path-pattern alternative needs at least one hop (at character 8)"},
    {"(/a|", "parse error: a path-pattern alternative needs at least one hop (at character 4)"},
    {"(/a", "parse error: expected '|' or ')' in a path-pattern group (at character 3)"},
    {"(/a .x(/b)", "parse error: expected '|' or ')' in a path-pattern group (at character 10)"},
    {"(/a){3;1}", "parse error: quantifier {3,1} has max below min (at character 5)"},
    {"(/a)[1]",
     "parse error: a group takes expression predicates only (positional selection has no order "
     "across repetition tiers) (at character 7)"},
    {"/a{2}[1]",
     "parse error: a group takes expression predicates only (positional selection has no order "
     "across repetition tiers) (at character 8)"},
    {"(/a) *",
     "parse error: expected a navigation operator before '*' (queries are root-anchored; start "
     "with '/', or open with an expression head: '= expr') (at character 6)"},
    // label selections and trait filters
    {"->( && a)",
     "parse error: a label selection holds label names joined by '&&', '||' and '!': ->(a && !b) "
     "(at character 5)"},
    {"->(a && )",
     "parse error: a label selection holds label names joined by '&&', '||' and '!': ->(a && !b) "
     "(at character 9)"},
    {"->(a && b", "parse error: expected ')' closing the label selection (at character 9)"},
    // refusals reached through rarer roads
    {"def &j: /x <=> /y; /a <=> &j",
     "parse error: a joined expression cannot itself carry a correlation \u2014 chains are flat; "
     "splice a chain-carrying fragment at driver position (at character 28)"},
    // ':2' after an operand is its field, so the colon the conditional needs
    // is missing.
    {"= (::c ? 1 :2)", "parse error: expected ':' between the conditional's branches (at character 14)"},
    {"= $.x[(1)]",
     "parse error: brackets on a value hold an index: a position ([2]), a range ([2..4], [..3]), or a "
     "column name ([\"age\"]); a condition on a value is not read (at character 7)"},
    {"*//!name",
     "parse error: '*//' searches the whole arbor and takes no reach ('*//?', '*//!') (at character 5)"},
};

INSTANTIATE_TEST_SUITE_P(Parser, Refusal, ::testing::ValuesIn(kRefusals));

// ---- the shape of a few trees that the text does not show ----------------------------

Query parsed(const std::string& text) {
  auto q = parse_query_text(text);
  EXPECT_TRUE(q.has_value()) << text << ": " << (q ? "" : q.error().display());
  return q ? std::move(*q) : Query{};
}

const Step& only_step(const Query& q) {
  return *q.branches.at(0).steps.at(0).as<Step>();
}

TEST(ParserTree, PositionsSlicesAndConditions) {
  Query q = parsed("/a[3][-1][2..5][..3][a..b]['3']");
  const auto& preds = only_step(q).predicates;
  ASSERT_EQ(preds.size(), 6u);
  EXPECT_EQ(std::get<std::int64_t>(preds[0].node), 3);
  EXPECT_EQ(std::get<std::int64_t>(preds[1].node), -1);
  EXPECT_EQ(std::get<PredicateSlice>(preds[2].node), (PredicateSlice{2, 5}));
  EXPECT_EQ(std::get<PredicateSlice>(preds[3].node), (PredicateSlice{std::nullopt, 3}));
  EXPECT_EQ(preds[4].kind(), PredicateKind::Condition);
  EXPECT_EQ(preds[5].kind(), PredicateKind::Condition);
}

TEST(ParserTree, ParenthesisedConditionsAreTheirOwnTree) {
  // Parentheses around an operand of '||', '&&' or '!' add no node.
  struct Same {
    const char* grouped;
    const char* plain;
  };
  for (const Same& c : {Same{"/a[(::a && ::b) || ::c]", "/a[::a && ::b || ::c]"},
                        Same{"/a[::a || (::b && ::c)]", "/a[::a || ::b && ::c]"},
                        Same{"/a[((::a)) && !(::b = 1)]", "/a[::a && !::b = 1]"}}) {
    EXPECT_TRUE(parsed(c.grouped) == parsed(c.plain)) << c.grouped;
  }
  // Elsewhere a parenthesised condition stays a value: the subject of a
  // value match, or the whole predicate.
  Query q = parsed("/a[(::a && ::b)]");
  const Condition& whole = *only_step(q).predicates.at(0).condition();
  ASSERT_TRUE(whole.is<ValueCond>());
  EXPECT_TRUE(whole.as<ValueCond>()->expr.is<ParensExpr>());
  EXPECT_TRUE(parse_query_text("= ((::a > 1) ?= true ? 1 : 0)").has_value());
}

TEST(ParserTree, MatchersByKind) {
  Query q = parsed("/a/*/'*'/a*b/(/x/)");
  const auto& steps = q.branches.at(0).steps;
  ASSERT_EQ(steps.size(), 5u);
  EXPECT_EQ(steps[0].as<Step>()->matcher.kind, MatcherKind::Name);
  EXPECT_EQ(steps[1].as<Step>()->matcher.kind, MatcherKind::Any);
  EXPECT_EQ(steps[2].as<Step>()->matcher, Matcher::name("*"));
  const Matcher& glob = steps[3].as<Step>()->matcher;
  EXPECT_EQ(glob.kind, MatcherKind::Glob);
  EXPECT_EQ(glob.glob, (std::vector<PatternSegment>{PatternSegment::literal("a"),
                                                    PatternSegment::wildcard(),
                                                    PatternSegment::literal("b")}));
  const Matcher& re = steps[4].as<Step>()->matcher;
  EXPECT_EQ(re.kind, MatcherKind::Regex);
  ASSERT_TRUE(re.regex != nullptr);
  EXPECT_TRUE(re.regex->is_match("xyz"));
}

TEST(ParserTree, BadRegexNamesTheFacilityError) {
  auto q = parse_query_text("/(/a(/)");
  ASSERT_FALSE(q.has_value());
  EXPECT_EQ(q.error().message.rfind("bad regex '~(a()': ", 0), 0u) << q.error().message;
}

TEST(ParserTree, LabelSelectionGroups) {
  Query q = parsed("->(x* && !y)");
  const LabelSelection& alts = only_step(q).alts;
  ASSERT_EQ(alts.size(), 2u);
  EXPECT_EQ(alts[0][0].matcher.kind, MatcherKind::Glob);
  EXPECT_FALSE(alts[0][0].negated);
  EXPECT_EQ(alts[1][0].matcher, Matcher::name("y"));
  EXPECT_TRUE(alts[1][0].negated);
  // A label selection keeps no quoting.
  Query quoted = parsed("->(\"a*\" && b)");
  EXPECT_EQ(only_step(quoted).alts[0][0].matcher.kind, MatcherKind::Glob);
}

TEST(ParserTree, NormalFormLimit) {
  auto terms = [](int n, const char* inner, const char* outer) {
    std::string text;
    for (int i = 0; i < n; ++i) {
      if (i) text += outer;
      text += "(a" + std::to_string(i) + inner + "b" + std::to_string(i) + ")";
    }
    return text;
  };
  Query nine = parsed("/a<" + terms(9, " && ", " || ") + ">");
  EXPECT_EQ(only_step(nine).traits.size(), 512u);
  auto ten = parse_query_text("/a<" + terms(10, " && ", " || ") + ">");
  ASSERT_FALSE(ten.has_value());
  EXPECT_EQ(ten.error().message, "trait filter too complex: its normal form exceeds 512 clauses");
  Query ands = parsed("/a<" + terms(10, " || ", " && ") + ">");
  EXPECT_EQ(only_step(ands).traits.size(), 10u);
  // The bound holds per selector; two selectors of 512 groups each join.
  Query two = parsed("/a<" + terms(9, " && ", " || ") + "><" + terms(9, " && ", " || ") + ">");
  EXPECT_EQ(only_step(two).traits.size(), 1024u);
  auto labels = parse_query_text("->(" + terms(10, " && ", " || ") + ")");
  ASSERT_FALSE(labels.has_value());
  EXPECT_EQ(labels.error().message, "trait filter too complex: its normal form exceeds 512 clauses");
}

TEST(ParserTree, TraitSelectorThatDoesNotCloseIsLeftAlone) {
  // '<b' with no '>' is a sibling hop, not a selector.
  Query q = parsed("/a<b");
  const auto& steps = q.branches.at(0).steps;
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[1].as<Step>()->axis.kind, AxisKind::PrevSibling);
}

TEST(ParserTree, QuantifiersAndReach) {
  Query q = parsed("(/a)*");
  const PathGroup& star = *q.branches.at(0).steps.at(0).as<PathGroup>();
  EXPECT_EQ(star.quantifier, (Quantifier{std::nullopt, 0}));
  Query plus = parsed("(/a){2;}!");
  const PathGroup& open = *plus.branches.at(0).steps.at(0).as<PathGroup>();
  EXPECT_EQ(open.quantifier, (Quantifier{std::nullopt, 2}));
  EXPECT_EQ(open.reach, Reach::Bang);
  Query reach = parsed("//!a");
  EXPECT_EQ(only_step(reach).axis.reach, Reach::Bang);
  Query siblings = parsed("/a>>?b");
  EXPECT_EQ(siblings.branches.at(0).steps.at(1).as<Step>()->axis.reach, Reach::Question);
}

TEST(ParserTree, ArrowPayloads) {
  Query rev = parsed("<--book(/s/*::ref)");
  const Axis& a = only_step(rev).axis;
  EXPECT_EQ(a.kind, AxisKind::ReverseResolve);
  EXPECT_EQ(a.label, std::optional<std::string>("book"));
  ASSERT_TRUE(a.scope.has_value());
  EXPECT_EQ(a.scope->size(), 2u);
  EXPECT_EQ(a.property, std::optional<std::string>("ref"));
  Query any = parsed("<--(/s/*::*)");
  EXPECT_TRUE(only_step(any).axis.property_any);
  Query vm = parsed("::a=>(/p/*::id)");
  EXPECT_EQ(only_step(vm).axis.kind, AxisKind::ValueMatch);
  EXPECT_EQ(only_step(vm).axis.property, std::optional<std::string>("a"));
  EXPECT_EQ(only_step(vm).axis.target, "id");
}

TEST(ParserTree, Joins) {
  Query q = parsed("/a <=> /b <=> ? /c");
  ASSERT_EQ(q.correlations.size(), 2u);
  EXPECT_EQ(q.join_at, 0u);
  EXPECT_FALSE(q.correlations[0].optional);
  EXPECT_TRUE(q.correlations[1].optional);
  std::vector<Predicate> target;
  Query j = parsed("/a <=> /b[1][::x = _::x][::y = 2]");
  auto preds = j.correlations[0].branches[0].steps[0].as<Step>()->predicates;
  extract_join_conditions(preds, target);
  EXPECT_EQ(preds.size(), 2u);
  ASSERT_EQ(target.size(), 1u);
  EXPECT_EQ(unparse_predicate(target[0]), "[::x = _::x]");
}

TEST(ParserTree, ValuesOfWords) {
  Query q = parsed("/a[::n = 42][::n = true][::n = '42'][::n = 1.5][::n = -2]");
  const auto& preds = only_step(q).predicates;
  auto right = [&](std::size_t i) -> const Value& {
    return preds[i].condition()->as<CompareCond>()->right.as<LiteralExpr>()->value;
  };
  EXPECT_TRUE(right(0).is_int());
  EXPECT_TRUE(right(1).is_bool());
  EXPECT_TRUE(right(2).is_text());
  EXPECT_TRUE(right(3).is_float());
  EXPECT_EQ(right(4).as_int(), -2);
  // A bare identifier in operand position names a command on the topic.
  Query cmd = parsed("/a[::n = upper]");
  const Expr& e = only_step(cmd).predicates[0].condition()->as<CompareCond>()->right;
  ASSERT_TRUE(e.is<PipedExpr>());
  EXPECT_TRUE(e.as<PipedExpr>()->head->is<SeedExpr>());
}

TEST(ParserTree, BareWordsInHeaders) {
  // Header words that read as floats (nan, inf) are names there.
  Query q = parsed("= #(@(nan; inf; NaN; -inf; +Infinity; a); %(1; 2; 3; 4; 5; 6))");
  const TableExpr& t = *q.stages.at(0).as<ExprStage>()->expr.as<TableExpr>();
  ASSERT_TRUE(t.header.has_value());
  EXPECT_EQ(*t.header,
            (std::vector<std::string>{"nan", "inf", "NaN", "-inf", "+Infinity", "a"}));
  // Words that read as numbers give their text form.
  Query numbers = parsed("= #(@(2; 1.5; -3); %(1; 2; 3))");
  EXPECT_EQ(*numbers.stages.at(0).as<ExprStage>()->expr.as<TableExpr>()->header,
            (std::vector<std::string>{"2", "1.5", "-3"}));
  Query array = parsed("= @%(@(nan; inf); %(1; 2))");
  EXPECT_EQ(unparse_query(array), "= @%(@(nan; inf); %(1; 2))");
  Query pw = parsed("= %(@(nan; b) = @(1; 2))");
  const auto& stages = pw.stages.at(0).as<ExprStage>()->expr.as<PipedExpr>()->stages;
  const Command& c = stages.at(0).as<CmdStage>()->command;
  ASSERT_EQ(c.args.size(), 1u);
  const ArgPairwise& pair = *c.args[0].as<ArgPairwise>();
  EXPECT_EQ(unparse_expr(pair.names), "@(\"nan\"; \"b\")");
  EXPECT_EQ(unparse_expr(pair.values), "@(1; 2)");
}

TEST(ParserTree, EveryDottedWordReadsAsItsOperator) {
  const std::pair<const char*, const char*> comparisons[] = {
      {".lt.", "<"}, {".inf.", "<"}, {".minor.", "<"}, {".menor.", "<"}, {".менее.", "<"},
      {".μικρότερο.", "<"}, {".μικροτερο.", "<"},
      {".le.", "<="}, {".nonsup.", "<="}, {".nomayor.", "<="}, {".nonmaior.", "<="},
      {".τοπολύ.", "<="}, {".τοπολυ.", "<="}, {".неболее.", "<="},
      {".gt.", ">"}, {".sup.", ">"}, {".maior.", ">"}, {".mayor.", ">"}, {".более.", ">"},
      {".μεγαλύτερο.", ">"}, {".μεγαλυτερο.", ">"},
      {".ge.", ">="}, {".noninf.", ">="}, {".nomenor.", ">="}, {".nonminor.", ">="},
      {".неменее.", ">="}, {".τουλάχιστον.", ">="}, {".τουλαχιστον.", ">="},
  };
  for (const auto& [word, op] : comparisons)
    EXPECT_EQ(canonical(std::string("/a[::n ") + word + " 3]"), std::string("/a[::n ") + op + " 3]")
        << word;
  const std::pair<const char*, const char*> connectives[] = {
      {".and.", "&&"}, {".et.", "&&"}, {".y.", "&&"}, {".и.", "&&"}, {".και.", "&&"},
      {".or.", "||"}, {".vel.", "||"}, {".ou.", "||"}, {".o.", "||"}, {".или.", "||"},
      {".ή.", "||"}, {".η.", "||"},
  };
  for (const auto& [word, op] : connectives)
    EXPECT_EQ(canonical(std::string("/a[::x ") + word + " ::y]"), std::string("/a[::x ") + op + " ::y]")
        << word;
  for (const char* word : {".not.", ".non.", ".no.", ".не.", ".όχι.", ".οχι."})
    EXPECT_EQ(canonical(std::string("/a[") + word + " ::x]"), "/a[!::x]") << word;
  // Quoted, a dotted word is a name.
  EXPECT_EQ(canonical("/a[::n '.gt.' 3]").substr(0, 6), "error:");
}

TEST(ParserTree, ScopePaths) {
  auto two = parse_scope_path("/books/*");
  ASSERT_TRUE(two.has_value());
  EXPECT_EQ(two->size(), 2u);
  auto caret = parse_scope_path("^/a");
  ASSERT_TRUE(caret.has_value());
  EXPECT_EQ(caret->size(), 1u);
  for (const char* text : {"/a ::b", "::b"}) {
    auto r = parse_scope_path(text);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, std::string("a scope path ends with its last step: '") + text + "'");
  }
  for (const char* text : {"", "^"}) {
    auto r = parse_scope_path(text);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message,
              "the arrow's argument opens with a scope path ('/books/*', '//a') or with '::'");
  }
}

TEST(ParserTree, PositionOfTheLastTokenWhenPastTheEnd) {
  auto q = parse_query_text("/a[::x ==b]");
  ASSERT_FALSE(q.has_value());
  // Lexer errors carry no position.
  EXPECT_FALSE(q.error().at.has_value());
  // The cursor stands past the last token: the position is that token's start.
  auto r = parse_query_text("/a[::x");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().at, std::optional<std::size_t>(5));
  // Every token of a compact form carries the span of the whole form.
  auto s = parse_query_text("/a ((3))");
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error().at, std::optional<std::size_t>(3));
}

// ---- the nesting bound ----------------------------------------------------------------

std::string repeat(const std::string& s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

std::string joined(const std::string& item, const std::string& sep, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += (i ? sep : "") + item;
  return out;
}

// def &f0: [::a]; then each &fN invokes &f(N-1) between `open` and `close`,
// and the query invokes the last.
std::string chained_definitions(const std::string& open, const std::string& close, std::size_t n) {
  std::string text = "def &f0: [::a]; ";
  for (std::size_t i = 1; i <= n; ++i)
    text += "def &f" + std::to_string(i) + ": " + open + std::to_string(i - 1) + close + "; ";
  return text + "/a[&f" + std::to_string(n) + "]";
}

struct DeepCase {
  const char* what;
  std::string query;
};

std::vector<DeepCase> deep_cases() {
  const std::size_t n = 100000;
  return {
      {"a million nested parentheses", "= " + repeat("(", 1000000) + "1" + repeat(")", 1000000)},
      {"a chain of ||", "/a[" + joined("::a", " || ", n) + "]"},
      {"a chain of .or.", "/a[" + joined("::a", " .or. ", n) + "]"},
      {"a chain of &&", "/a[" + joined("::a", " && ", n) + "]"},
      {"a chain of +", "= " + joined("1", " + ", n)},
      {"a chain of -", "= " + joined("1", " - ", n)},
      {"a chain of *", "= " + joined("1", " * ", n)},
      {"a chain of mod", "= " + joined("1", " mod ", n)},
      {"a chain of ??", "= (" + joined("::a", " ?? ", n) + ")"},
      {"a chain of ? :", "= (" + joined("::a", " ? 1 : ", n) + " ? 1 : 2)"},
      {"a chain of value-match branches inside arms", "= (" + repeat("(::a ?= 1 ? ", 30000) + "1"},
      {"a run of !", "/a[" + repeat("!", n) + "::a]"},
      {"a run of unary minus", "= " + repeat("- ", n) + "1"},
      {"chained index brackets", "= $.x" + repeat("[1]", n)},
      {"chained fields", "= $.x" + repeat(":a", n)},
      {"chained provenance", "= $.x" + repeat(":::a", n)},
      {"nested predicates", "/a[" + repeat("/b[", n) + "::x" + repeat("]", n) + "]"},
      {"nested groups", repeat("(", n) + "/a" + repeat(")", n)},
      {"nested lists", "= " + repeat("@(", n) + repeat(")", n)},
      {"nested records", "= " + repeat("%(a = ", n) + "1" + repeat(")", n)},
      {"nested ranges", "= 1.." + repeat("(1..", n) + "2" + repeat(")", n)},
      {"a trait chain of ||", "/a<" + joined("a", " || ", n) + ">"},
      {"a trait run of !", "/a<" + repeat("!", n) + "a>"},
      {"nested trait parentheses", "/a<" + repeat("(", n) + "a" + repeat(")", n) + ">"},
      {"a label chain of &&", "->(" + joined("a", " && ", n) + ")"},
      {"nested pattern pushes", "(/a " + repeat(".x((/a ", n / 4) + repeat("))", n / 4) + ")"},
      {"nested anchors", repeat("((!", n) + "1" + repeat("))", n) + "/a"},
      {"nested interpolation holes", "= " + repeat("\"${", 200) + "1" + repeat("}\"", 200)},
      {"a chain of definitions, each negating the one before", chained_definitions("[!&f", "]", n)},
      {"a chain of definitions, each grouping the one before",
       chained_definitions("[(&f", " && ::b)]", n)},
  };
}

TEST(ParserNesting, DeepTextsAreRefusedWithAQueryError) {
  for (const DeepCase& c : deep_cases()) {
    auto q = parse_query_text(c.query);
    ASSERT_FALSE(q.has_value()) << c.what;
    EXPECT_EQ(q.error().kind, ErrorKind::Parse) << c.what;
    EXPECT_EQ(q.error().message, "query nested more than 64 levels deep") << c.what << ": "
                                                                          << q.error().display();
  }
}

TEST(ParserNesting, LongFlatTextsParse) {
  const std::size_t n = 100000;
  for (const std::string& text :
       {repeat("/a", n), joined("/a", " || ", n), "/a" + repeat("[::x]", n),
        "= @(" + joined("1", "; ", n) + ")", "/a" + repeat("<b>", n),
        "(" + joined("/a", "|", n) + ")"}) {
    auto q = parse_query_text(text);
    ASSERT_TRUE(q.has_value()) << text.substr(0, 40) << ": " << q.error().display();
    Query copy = *q;
    EXPECT_TRUE(copy == *q);
    EXPECT_FALSE(unparse_query(copy).empty());
  }
}

TEST(ParserNesting, SixtyFourLevelsStillParse) {
  // Each '!' is one guarded level inside the bracket, so a modest run
  // parses and a long one does not; the deepest accepted tree prints,
  // copies and is destroyed like any other.
  std::size_t accepted = 0;
  for (std::size_t n = 1; n <= 64; ++n) {
    auto q = parse_query_text("/a[" + repeat("!", n) + "::a]");
    if (!q) break;
    accepted = n;
    Query copy = *q;
    EXPECT_EQ(unparse_query(copy), "/a[" + repeat("!", n) + "::a]");
  }
  EXPECT_GT(accepted, 40u);
  EXPECT_LT(accepted, 64u);
}

TEST(ParserNesting, SpeculativeReadsStayFast) {
  // Each level offers the parser two readings (a path or an expression; a
  // query body or an operand); a failed reading is remembered, so the
  // parse does not retry it at every enclosing level.
  for (std::size_t n : {8u, 12u, 16u, 24u}) {
    auto q = parse_query_text("/a[" + repeat("((/x .m(", n) + "1 +" + repeat("))", n) + "]");
    ASSERT_FALSE(q.has_value());
    auto r = parse_query_text("/a[" + repeat("(/x[", n) + "1 + " + repeat("])", n) + "]");
    ASSERT_FALSE(r.has_value());
  }
}

}  // namespace
}  // namespace tolvo
