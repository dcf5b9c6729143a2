// Definitions: the `def` and `macro` statements, definitions files, and
// fragments invoked at branch heads, mid-path, in operands and after pipes.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/syntax/library_entry.h"
#include "core/syntax/parse/parser.h"
#include "core/syntax/unparse.h"

namespace tolvo {
namespace {

std::string outcome(const std::string& text) {
  auto q = parse_query_text(text);
  if (!q) return "error: " + q.error().display();
  return unparse_query(*q);
}

struct Case {
  const char* query;
  const char* expected;  // the canonical text, or "error: " and the display
};

class Fragments : public ::testing::TestWithParam<Case> {};

TEST_P(Fragments, SpliceOrRefuse) {
  const Case& c = GetParam();
  EXPECT_EQ(outcome(c.query), c.expected) << c.query;
}

const Case kFragments[] = {
    // statements
    {"def &a: /x ; def &b: /y ; &a", "/x"},
    {"def &f($a; $b): /x[::k = $a][::j = $b]; &f(1, 2)", "/x[::k = 1][::j = 2]"},
    {"def &f($a, $b): /x[::k = $a]; &f(1; 2)", "/x[::k = 1]"},
    {"def &a: /x; def &a: /y; /z", "error: parse error: fragment '&a' is already defined (at character 18)"},
    {"def &a: /x; macro &a: ^ | \"y\"; /z", "error: parse error: fragment '&a' is already defined (at character 21)"},
    {"def &f(): /x; /z", "error: parse error: expected '$' before a parameter name (at character 8)"},
    {"def &f($ord): /x; /z", "error: parse error: parameter name '$ord' collides with a capsa-scope operand (at character 9)"},
    {"macro &m($ord): ^ | \"x\"; /z", "error: parse error: parameter name 'ord' collides with a capsa-scope operand (at character 11)"},
    {"macro &m(@rest, $a): ^ | \"x\"; /z", "error: parse error: expected ')' to close the parameter list (at character 15)"},
    {"macro &m!($data): /x; /z", "error: parse error: a data-aware macro mounts the dataset as '/data'; pick another parameter name (at character 12)"},
    {"macro &m($data): /x; /z", "/z"},
    {"macro &m: | count; /z", "error: parse error: a macro body is a query over its expansion arbor; anchor a non-navigating body at the root: 'macro &m: ^ | ...;' (at character 11)"},
    {"macro &m: ^ | count; /z", "/z"},
    {"def &e: | ; /z", "error: parse error: fragment '&e' has an empty body (at character 9)"},
    {"def &c: .push(1); /z", "error: parse error: fragment '&c' body looks like a pipeline command; a pipeline fragment starts with its pipe: 'def &c: | .push(...) ;' (at character 9)"},
    {"def &b: /x[; /z", "error: parse error: in fragment '&b' body: parse error: expected a value or path in a predicate, found Some(Semi) (a pipeline fragment's body starts with its pipe: 'def &b: | ...') (at character 12)"},
    {"def &b: /x /z", "error: parse error: expected ';' to end the definition (at character 13)"},
    {"/z | count def &a: /x;", "error: parse error: unexpected trailing input at token Name { text: \"def\", quoted: false, glued: false } (at character 12)"},
    // references
    {"&nosuch", "error: parse error: unknown fragment '&nosuch' (at character 2)"},
    {"def &f($a): /x; &f", "error: parse error: fragment '&f' takes 1 argument(s), got 0 (at character 18)"},
    {"def &f($a; $b): /x; &f(1)", "error: parse error: fragment '&f' takes 2 argument(s), got 1 (at character 25)"},
    {"def &f: /x; &f!", "error: parse error: '!' marks data-aware macros; '&f' is pure \u2014 invoke it without the '!' (at character 15)"},
    {"def &f: /x; &\"f\"", "error: parse error: expected a fragment name after '&' (at character 14)"},
    {"def &f($a): /x; &f(1", "error: parse error: expected ')' to close fragment arguments (at character 20)"},
    {"def &f($a): /x; &f(1; )", "error: parse error: expected a value or path in a predicate, found Some(RParen) (at character 23)"},
    {"def &item: /x; def &item+: /y; &item+", "/y"},
    // at the branch head
    {"def &nav: /x/y; &nav/b", "/x/y/b"},
    {"def &piped: /x | count; &piped", "/x | count"},
    {"def &piped: /x | count; &piped || /b", "error: parse error: a fragment carrying a pipeline or a correlation must stand alone, not in a union (at character 32)"},
    {"def &piped: /x | count; /b || &piped", "error: parse error: a fragment carrying a pipeline or a correlation must stand alone, not in a union (at character 32)"},
    {"def &piped: /x | count; &piped[::x]", "error: parse error: a fragment carrying a pipeline, a correlation, or an anchor does not take trailing predicates; refine it with a pipeline filter: '&name | [cond]' (at character 31)"},
    {"def &piped: /x | count; &piped ::k", "error: parse error: a fragment carrying a pipeline, a correlation, or an anchor does not take a trailing projection; project it through the pipe: '&name | ::key' (at character 32)"},
    {"def &piped: /x | count; &piped*", "error: parse error: fragment '&piped' carries a pipeline, a correlation, or an anchor; a quantifier cannot ride it \u2014 quantify plain navigation (at character 26)"},
    {"def &u: /a || /b; &u", "/a || /b"},
    {"def &u: /a || /b; &u/c", "( /a|/b)/c"},
    {"def &u: /a || /b; &u+", "( /a|/b)+"},
    {"def &j: /x | count <=> /y; &j | sort", "/x | count <=> /y | sort"},
    {"def &q: | count; &q", "error: parse error: '&q' is a pipeline fragment; invoke it after a pipe (at character 19)"},
    {"def &p: [::a = 1]; &p", "error: parse error: the predicate fragment '&p' refines the step before it; nothing precedes it here \u2014 walk first ('/div&p') (at character 21)"},
    {"def &p: [::a = 1]; &p*", "error: parse error: '&p' is a predicate fragment; it refines the step before it ('/div&p') or reads as a condition ('[&p]') (at character 21)"},
    {"def &f: /entry; &f<error>", "error: parse error: a fragment does not take a trailing trait selector; put the trait inside a definition: 'def &errs: /entry<error> ;' (at character 19)"},
    // mid-path
    {"def &nav: /x/y; /a&nav/b", "/a/x/y/b"},
    {"def &one: /a/b; /r&one+", "/r( /a/b)+"},
    {"def &u: /a || /b; /r&u[::k]", "/r( /a|/b)[::k]"},
    {"def &p: [::a = 1]; /a&p", "/a[::a = 1]"},
    {"def &p: [::a = 1]; /a&p[::y = 2]", "/a[::a = 1][::y = 2]"},
    {"def &p: [::a = 1]; (/a)&p", "( /a)[::a = 1]"},
    {"def &p: [::a = 1]; /a .m &p", "error: parse error: the predicate fragment '&p' refines a hop or a group; a mark or a push takes no predicates (at character 27)"},
    {"def &p: [2]; (/a)&p", "error: parse error: a group takes expression predicates only (positional selection has no order across repetition tiers) (at character 19)"},
    {"def &p: [::a = 1]; /a&p+", "error: parse error: the predicate fragment '&p' refines what precedes it; a quantifier cannot ride it (at character 23)"},
    {"def &p($v): [::a = $v]; /a&p(3)", "/a[::a = 3]"},
    {"def &piped: /x | count; /a&piped", "error: parse error: fragment '&piped' carries a pipeline; a pipe leaves navigation \u2014 invoke it at branch head or as a pipeline command, not inside a walk (at character 28)"},
    {"def &j: /x <=> /y; /a&j", "error: parse error: fragment '&j' carries a correlation; a chain splices at driver position only (at character 23)"},
    {"def &r: ^/x; /a&r", "error: parse error: fragment '&r' re-anchors; mid-path splicing continues the walk \u2014 invoke it at branch head (at character 17)"},
    {"def &k: /x::name; /a&k", "/a/x::name"},
    {"def &k: /x::name; /a&k/c", "error: parse error: fragment '&k' ends in a projection; navigation cannot continue past it \u2014 invoke it where the branch ends (at character 23)"},
    {"def &k: /x::name; /a&k[::b]", "error: parse error: fragment '&k' ends in a projection; refinement cannot follow it \u2014 refine through the pipe instead (at character 23)"},
    {"def &k: /x::name; (/a&k|/b)", "error: parse error: fragment '&k' ends in a projection; a group alternative walks on \u2014 invoke it where the branch ends (at character 24)"},
    {"def &k: /x::a || /y; /r&k", "error: parse error: fragment '&k' is a projected union; it splices whole at branch head, not inside a walk (at character 25)"},
    {"def &q: | count; /a&q", "error: parse error: fragment '&q' carries a pipeline; a pipe leaves navigation \u2014 invoke it at branch head or as a pipeline command, not inside a walk (at character 21)"},
    // operands
    {"def &cheap: [::price < 10] [::stock > 0] ; /a[&cheap]", "/a[(::price < 10 && ::stock > 0)]"},
    {"def &first: [1] ; /a[&first]", "error: parse error: the predicate fragment '&first' holds a positional predicate; a condition operand needs an expression (at character 28)"},
    {"def &names: /a | upper ; /r[&names = \"X\"]", "/r[( /a | upper) = \"X\"]"},
    {"def &kept: /a | .x ; /r[&kept]", "error: parse error: fragment '&kept' carries a pipeline that pushes or navigates; an operand pipe transforms a value (pushes belong to real capsae) (at character 30)"},
    {"def &rows: /a | %%(k = 1) ; /r[&rows]", "/r[( /a | %%(k = 1))]"},
    {"def &either: /a || /b ; /r[&either]", "/r[( ( /a|/b))]"},
    {"def &e: ^/a || /b ; /r[&e]", "error: parse error: fragment '&e' is a projected or anchored union; in operand position a union body must be plain navigation from the current node (at character 26)"},
    {"def &back: /x<--book ; /r[&back]", "error: parse error: fragment '&back' walks reverse resolution '<--', which is not allowed inside a predicate (it would scan the whole arbor per node); rewrite as a descending path or an incoming edge '<-'"
                                        " (at character 32)"},
    {"def &cheap: [::p < 1]; /a[&cheap*]", "error: parse error: a quantifier doesn't ride '&cheap' in operand position; put the quantified group inside the definition (at character 34)"},
    {"def &cheap: [::p < 1]; /a[&cheap!]", "error: parse error: '!' marks data-aware macros; '&cheap' is pure \u2014 invoke it without the '!' (at character 34)"},
    {"/a[&nosuch]", "error: parse error: unknown fragment '&nosuch' (at character 11)"},
    {"def &q: | upper; /a[&q]", "error: parse error: '&q' is a pipeline fragment; invoke it after a pipe (at character 23)"},
    {"def &j: /x <=> /y; /a[&j]", "error: parse error: fragment '&j' carries a correlation; a chain splices at driver position only (at character 25)"},
    // after a pipe
    {"def &top: @| sort_by(::n) ; /a | &top", "error: parse error: fragment '&top' begins with '@|' but was invoked with '|' (at character 35)"},
    {"def &top: @| sort_by(::n) ; /a @| &top", "/a @| sort_by(::n)"},
    {"def &big: [::n > 10] [::m = 1] ; /a | &big", "/a | [::n > 10] | [::m = 1]"},
    {"def &big: [::n > 10] ; /a @| &big", "error: parse error: '@|' aggregates the whole context; the predicate fragment '&big' filters per capsa \u2014 invoke it with '|' (at character 31)"},
    {"def &two: [2] ; /a | &two", "error: parse error: the predicate fragment '&two' holds a positional predicate; select positionally with '@| [n]' (at character 23)"},
    {"/a | &nope", "error: parse error: unknown fragment '&nope' (at character 7)"},
    {"def &q: | upper; /a | &q*", "error: parse error: a quantifier doesn't ride the pipe; quantify '&q' at path position (at character 24)"},
    {"def &frag: | upper; /a | &frag!", "error: parse error: '!' marks data-aware macros; '&frag' is pure \u2014 invoke it without the '!' (at character 31)"},
    {"def &n: /x; /a | &n", "error: parse error: '&n' is a query fragment; invoke it at path position (at character 19)"},
    {"def &w($k): | .v($k) ; /a | &w(::name)", "/a | .v(::name)"},
    {"def &f: | .x; /a[(::a | &f) = 1]", "error: parse error: a fragment spliced inside an expression pipe may not push or navigate (pushes belong to real capsae; use it as a pipeline command instead) (at character 27)"},
    {"def &f: | upper; /a[(::a | &f) = \"A\"]", "/a[(::a | upper) = \"A\"]"},
    // after a fragment's commands, scalar mode follows its stages
    {"def &f: | upper; /a | &f | /b", "error: parse error: cannot navigate in scalar mode \u2014 the topic is live and a hop would drop it; file it first with '| .' (or '| .name') and navigation resumes. (Parenthesize the path for a value expression.) (at character 28)"},
    {"def &f: | upper | .x; /a | &f | /b", "/a | upper | .x | /b"},
    // an interpolated argument stands for its value
    {"def &g($n): /x[::t = \"v${$n}\"]; &g(::name)", "/x[::t = \"v${::name}\"]"},
    {"def &g($n): /x[::t = \"${$n:?missing}\"]; &g(::name)", "/x[::t = \"${::name:?missing}\"]"},
    // arguments reach scope paths, push bodies and option values
    {"def &f($v): /x<--(/s/*[::k = $v]::ref); &f(1)", "/x<--(/s/*[::k = 1]::ref)"},
    {"def &h($n): /x | .y($n + 1); &h(::a)", "/x | .y(::a + 1)"},
    {"def &k($n): | env:p($n; --o=$n); /x | &k(::a)", "/x | env:p(::a; --o=::a)"},
    {"def &g($n): /x[::t = \"${$n:-none}\"]; &g(::name)", "/x[::t = \"${::name:-\"none\"}\"]"},
};

INSTANTIATE_TEST_SUITE_P(Definitions, Fragments, ::testing::ValuesIn(kFragments));

TEST(Definitions, StatementsKeepKindParametersAndFlags) {
  auto defs = validate_defs(
      "def &p: [::a = 1][::b = 2];\n"
      "def &q: | count;\n"
      "def &r($x): /x <=> /y;\n"
      "macro &m!($a; $b, @rest): ^ | \"t\";\n");
  ASSERT_TRUE(defs.has_value()) << defs.error().display();
  ASSERT_EQ(defs->size(), 4u);
  const auto& d = *defs;
  ASSERT_TRUE(std::holds_alternative<PredicateFragmentBody>(d[0].body));
  EXPECT_EQ(std::get<PredicateFragmentBody>(d[0].body).predicates.size(), 2u);
  ASSERT_TRUE(std::holds_alternative<PipelineFragmentBody>(d[1].body));
  ASSERT_TRUE(std::holds_alternative<QueryFragmentBody>(d[2].body));
  EXPECT_EQ(std::get<QueryFragmentBody>(d[2].body).query.correlations.size(), 1u);
  EXPECT_EQ(d[2].params, (std::vector<std::string>{"x"}));
  ASSERT_TRUE(std::holds_alternative<MacroBody>(d[3].body));
  EXPECT_TRUE(d[3].data_aware);
  EXPECT_EQ(d[3].params, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(d[3].rest, std::optional<std::string>("rest"));
}

struct FileCase {
  const char* text;
  const char* error;  // empty: valid
};

class DefinitionsFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(DefinitionsFile, ValidatesEachStatement) {
  const FileCase& c = GetParam();
  auto defs = validate_defs(c.text);
  if (*c.error == '\0') {
    EXPECT_TRUE(defs.has_value()) << c.text << ": " << defs.error().display();
  } else {
    ASSERT_FALSE(defs.has_value()) << c.text;
    EXPECT_EQ(defs.error().display(), c.error) << c.text;
  }
}

const FileCase kFiles[] = {
    {"", ""},
    {"# only a comment\n\n   # an indented one\n\t\n", ""},
    {"def &a: /x;\n  # note\nmacro &m: ^ | \"y\";\n", ""},
    {"/x", "parse error: a definitions file holds only 'def' and 'macro' statements; unexpected Slash (at character 1)"},
    // a comment line keeps its length, so the position counts in the text as written
    {"# a comment that is long\n/x", "parse error: a definitions file holds only 'def' and 'macro' statements; unexpected Slash (at character 26)"},
    {"# \u00e9t\u00e9\ndef &a /x;", "parse error: expected ':' between the fragment name and its body (at character 14)"},
    {"def &a: /x; # note", "parse error: a definitions file holds only 'def' and 'macro' statements; unexpected Hash (at character 13)"},
    {"def a: /x;", "parse error: a definitions file holds only 'def' and 'macro' statements; unexpected Name { text: \"def\", quoted: false, glued: false } (at character 1)"},
    {"def &: /x;", "parse error: expected a fragment name after 'def &' (at character 6)"},
    {"def &a(x): /x;", "parse error: expected '$' before a parameter name (at character 8)"},
    {"def &a($): /x;", "parse error: expected a parameter name after '$' (at character 9)"},
    {"def &a($x /x;", "parse error: expected ')' to close the parameter list (at character 11)"},
    {"def &a($1): /x;", "parse error: parameter name '$1' collides with a capsa-scope operand (at character 9)"},
    {"def &a /x;", "parse error: expected ':' between the fragment name and its body (at character 8)"},
    {"def &a: /x", "parse error: expected ';' to end the definition (at character 10)"},
    {"def &a: /x; def &a: /y;", "parse error: fragment '&a' is already defined (at character 18)"},
    {"macro m: ^;", "parse error: a definitions file holds only 'def' and 'macro' statements; unexpected Name { text: \"macro\", quoted: false, glued: false } (at character 1)"},
    {"macro &: ^;", "parse error: expected a macro name after 'macro &' (at character 8)"},
    {"macro &m(x): ^;", "parse error: expected '$name' or a trailing '@rest' parameter (at character 10)"},
    {"macro &m($): ^;", "parse error: expected a parameter name after its sigil (at character 11)"},
    {"macro &m($_x): ^;", "parse error: parameter name '_x' collides with a capsa-scope operand (at character 11)"},
    {"macro &m ^;", "parse error: expected ':' between the macro name and its body (at character 10)"},
    {"macro &m: @| count;", "parse error: a macro body is a query over its expansion arbor; anchor a non-navigating body at the root: 'macro &m: ^ | ...;' (at character 11)"},
    {"macro &m: ^ | count", "parse error: expected ';' to end the definition (at character 15)"},
    {"def &e: | ;", "parse error: fragment '&e' has an empty body (at character 9)"},
    {"def &c: .push(1);", "parse error: fragment '&c' body looks like a pipeline command; a pipeline fragment starts with its pipe: 'def &c: | .push(...) ;' (at character 9)"},
    {"def &b: /x[;", "parse error: in fragment '&b' body: parse error: expected a value or path in a predicate, found Some(Semi) (a pipeline fragment's body starts with its pipe: 'def &b: | ...') (at character 12)"},
    {"def &p: [::a = 1;", "parse error: expected ']' to close a predicate (')' for the '(?' spelling) (at character 17)"},
    {"def &f($ord): /x;", "parse error: parameter name '$ord' collides with a capsa-scope operand (at character 9)"},
    {"macro &m!($data): ^;", "parse error: a data-aware macro mounts the dataset as '/data'; pick another parameter name (at character 12)"},
    {"macro &m(@r, $a): ^;", "parse error: expected ')' to close the parameter list (at character 12)"},
    {"macro &m &n: ^;", "parse error: expected ':' between the macro name and its body (at character 10)"},
    {"def &a: /x;\n# c\nmacro &a: ^;", "parse error: fragment '&a' is already defined (at character 25)"},
};

INSTANTIATE_TEST_SUITE_P(Definitions, DefinitionsFile, ::testing::ValuesIn(kFiles));

TEST(Definitions, BlankedCommentsKeepLinesAndCharacters) {
  EXPECT_EQ(blank_comment_lines("a\n # c\u00e9\nb # x\n#"), "a\n     \nb # x\n ");
}

struct ClosesCase {
  const char* query;
  bool closes;
};

class ClosesWithTable : public ::testing::TestWithParam<ClosesCase> {};

TEST_P(ClosesWithTable, ReadsTheLastStage) {
  EXPECT_EQ(query_closes_with_table(GetParam().query), GetParam().closes) << GetParam().query;
}

const ClosesCase kCloses[] = {
    {"/a @| table", true},
    {"/a | upper @| pretty", true},
    {"/a @| table(year; title)", true},
    {"/a <=> /b @| table", true},
    {"/a @| csv", false},
    {"/a | table", false},
    {"/a @| table | upper", false},
    {"/a", false},
    {"/a |", false},
    {"\"unclosed", false},
    {"def &t: @| table; /a @| &t", true},
};

INSTANTIATE_TEST_SUITE_P(Definitions, ClosesWithTable, ::testing::ValuesIn(kCloses));

// ---- the bound on expanded nodes ---------------------------------------------------

// `n` copies of `item` joined by `sep`.
std::string uses(const std::string& item, const std::string& sep, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += (i ? sep : "") + item;
  return out;
}

// def &f0: `base`; then each &fN's body is `open`, `per_level` uses of
// &f(N-1) joined by `sep`, and `close`.
std::string chain(const std::string& base, const std::string& open, const std::string& sep,
                  const std::string& close, std::size_t per_level, std::size_t levels) {
  std::string text = "def &f0: " + base + "; ";
  for (std::size_t i = 1; i <= levels; ++i)
    text += "def &f" + std::to_string(i) + ": " + open +
            uses("&f" + std::to_string(i - 1), sep, per_level) + close + "; ";
  return text;
}

std::string refusal(const std::string& kind, const std::string& name) {
  return kind + " '&" + name +
         "' would splice more than 250000 nodes into the query; invoke it fewer times or nest "
         "fewer invocations in its definition";
}

struct BudgetCase {
  const char* what;
  std::string text;
  bool definitions_file;
  std::string message;  // empty: the text is accepted
};

std::vector<BudgetCase> budget_cases() {
  const std::string audit = chain("[::a = 1]", "[ @(", "; ", ") = 1]", 100, 4);
  std::string arguments = "def &g($x): [ @(" + uses("$x", "; ", 100) + ") = 1]; /a[";
  for (int i = 0; i < 5; ++i) arguments += "&g(";
  arguments += "1";
  for (int i = 0; i < 5; ++i) arguments += ")";
  arguments += "]";
  return {
      {"fragments in operand lists, a hundred uses a level", audit + "/a&f4", false,
       refusal("fragment", "f2")},
      {"the same chain as a definitions file", audit, true, refusal("fragment", "f2")},
      {"a fragment whose parameter is used a hundred times, nested in its own argument",
       arguments, false, refusal("fragment", "g")},
      {"pipeline fragments spliced after pipes", chain("| [::a = 1]", "| ", " | ", "", 100, 4) + "/a | &f4",
       false, refusal("fragment", "f2")},
      {"a chain doubling twelve times", chain("[::a = 1]", "[", " && ", "]", 2, 12) + "/a&f12",
       false, ""},
      {"a chain of sixty single uses", chain("/a", "/b", "", "", 1, 60) + "/x&f60", false, ""},
  };
}

TEST(Definitions, ExpansionPastTheBoundIsRefusedQuickly) {
  for (const BudgetCase& c : budget_cases()) {
    const auto start = std::chrono::steady_clock::now();
    std::optional<TolvoError> error;
    if (c.definitions_file) {
      auto defs = validate_defs(c.text);
      if (!defs) error = defs.error();
    } else {
      auto q = parse_query_text(c.text);
      if (!q) error = q.error();
    }
    const auto took = std::chrono::steady_clock::now() - start;
    // Generous, so a loaded machine passes; an unbounded expansion takes minutes.
    EXPECT_LT(took, std::chrono::seconds(5)) << c.what;
    if (c.message.empty()) {
      EXPECT_FALSE(error) << c.what << ": " << error->display();
      continue;
    }
    ASSERT_TRUE(error) << c.what;
    EXPECT_EQ(error->kind, ErrorKind::Parse) << c.what;
    EXPECT_EQ(error->message, c.message) << c.what;
  }
}

TEST(Definitions, AcceptedChainsExpandEveryUse) {
  auto doubled = parse_query_text(chain("[::a = 1]", "[", " && ", "]", 2, 12) + "/a&f12");
  ASSERT_TRUE(doubled) << doubled.error().display();
  const std::string text = unparse_query(*doubled);
  std::size_t found = 0;
  for (std::size_t at = text.find("::a = 1"); at != std::string::npos;
       at = text.find("::a = 1", at + 1))
    ++found;
  EXPECT_EQ(found, 4096u);
  auto single = parse_query_text(chain("/a", "/b", "", "", 1, 60) + "/x&f60");
  ASSERT_TRUE(single) << single.error().display();
  std::string expected = "/x";
  for (int i = 0; i < 60; ++i) expected += "/b";
  EXPECT_EQ(unparse_query(*single), expected + "/a");
}

}  // namespace
}  // namespace tolvo

namespace tolvo {
namespace {

Definition named(std::string name, std::size_t nodes) {
  Definition d;
  d.name = std::move(name);
  d.nodes = nodes;
  return d;
}

TEST(DefinitionTable, FindsTheFirstOfANameAndWhatCameBeforeIt) {
  std::vector<Definition> list;
  list.push_back(named("a", 1));
  list.push_back(named("b", 2));
  list.push_back(named("a", 3));
  list.push_back(named("c", 4));
  const DefinitionTable table(std::move(list));
  ASSERT_TRUE(table.find("a"));
  EXPECT_EQ(table.find("a")->nodes, 1u);
  EXPECT_EQ(table.find("zz"), nullptr);
  const DefinitionTable before_b = table.before("b");
  EXPECT_EQ(before_b.find("a")->nodes, 1u);
  EXPECT_EQ(before_b.find("b"), nullptr);
  EXPECT_EQ(before_b.find("c"), nullptr);
  EXPECT_EQ(table.before("zz").find("c")->nodes, 4u);
  EXPECT_EQ(std::move(DefinitionTable(before_b)).release().size(), 1u);
}

TEST(DefinitionTable, AddingToASharedTableLeavesTheOtherHolderAsItWas) {
  DefinitionTable table;
  table.add(named("a", 1));
  table.add(named("b", 2));
  DefinitionTable view = table.before("b");
  view.add(named("b", 5));  // a store of its own: the table's "b" stays
  DefinitionTable copy = table;
  copy.add(named("c", 6));
  EXPECT_EQ(table.find("b")->nodes, 2u);
  EXPECT_EQ(table.find("c"), nullptr);
  EXPECT_EQ(view.find("b")->nodes, 5u);
  EXPECT_EQ(copy.find("c")->nodes, 6u);
  const std::vector<Definition> released = std::move(copy).release();
  ASSERT_EQ(released.size(), 3u);
  EXPECT_EQ(released[2].name, "c");
}

}  // namespace
}  // namespace tolvo
