// Pipelines: the stage each pipe form builds, scalar mode, quantified
// pushes, appends, the map pipe, expression pipes, interpolation holes and
// their refusals.
#include <gtest/gtest.h>

#include <string>

#include "core/syntax/parse/parser.h"
#include "core/syntax/unparse.h"
#include "support/refusal_text.h"

namespace tolvo::pipeline_test {
namespace {

// The canonical text with each stage's reflection kind, or the refusal
// without its position.
std::string outcome(const std::string& text) {
  auto q = parse_query_text(text);
  if (!q) return refusal_text(q.error());
  std::string kinds;
  for (const Stage& s : q->stages) kinds += " " + std::string(stage_kind_word(s.kind()));
  return unparse_query(*q) + " ::" + kinds;
}

struct Case {
  const char* query;
  const char* expected;
};

class Pipelines : public ::testing::TestWithParam<Case> {};

TEST_P(Pipelines, BuildOrRefuse) {
  EXPECT_EQ(outcome(GetParam().query), GetParam().expected) << GetParam().query;
}

const Case kPipelines[] = {
    // the stage after '|'
    {"/a | + 2 * 3", "/a | $_ + 2 * 3 :: expr"},
    {"/a | * 2 + 1", "/a | $_ * 2 + 1 :: expr"},
    {"/a | x 3", "/a | $_ x 3 :: expr"},
    {"/a | -", "not yet supported: pipeline command '-'"},
    {"/a | - 1", "/a | $_ - 1 :: expr"},
    {"/a | /b/c", "/a | /b/c :: nav"},
    {"/a | ::ref-->", "/a | ::ref--> :: nav"},
    {"/a | upper | /child", "parse error: cannot navigate in scalar mode \u2014 the topic is live and a hop would drop it; file it first with '| .' (or '| .name') and navigation resumes. (Parenthesize the path for a value expression.)"},
    {"/a | upper | (/child)", "/a | upper | ( /child) :: cmd expr"},
    {"/a | upper | .name | /child", "/a | upper | .name | /child :: cmd push nav"},
    {"/a::x | /b", "parse error: cannot navigate in scalar mode \u2014 the topic is live and a hop would drop it; file it first with '| .' (or '| .name') and navigation resumes. (Parenthesize the path for a value expression.)"},
    {"/a | upper | [::x > 1] | /b", "parse error: cannot navigate in scalar mode \u2014 the topic is live and a hop would drop it; file it first with '| .' (or '| .name') and navigation resumes. (Parenthesize the path for a value expression.)"},
    {"/a | [::x > 1] | /b", "/a | [::x > 1] | /b :: filter nav"},
    {"/a | [2]", "/a | [2] :: cmd"},
    {"/a | [::a = 1][2]", "parse error: positional selection is whole-context; write '@| [n]' / '@| [a..b]' (a plain '| [cond]' filters per capsa)"},
    {"/a | s/(/x/", "parse error: bad substitution pattern: missing closing parenthesis at offset 1"},
    {"/a | s/a+/b/i", "/a | s/a+/b/i :: cmd"},
    {"/a | ...?", "/a | ...? :: spread"},
    {"/a | now", "parse error: now() is a call operand (the invocation instant); it takes no topic \u2014 use it in expression position: [::date > now() - 12h]"},
    {"/a | now()", "parse error: now() is a call operand (the invocation instant); it takes no topic \u2014 use it in expression position: [::date > now() - 12h]"},
    {"/a |", "parse error: expected a command name after '|'"},
    {"/a @|", "parse error: expected a command name after '|'"},
    {"/a @", "parse error: expected '|' after '@' for aggregation"},
    // quantified pushes
    {"/a | .name{2;5}", "/a | .name{2;5} :: repeat"},
    {"/a | .x{3;}", "/a | .x{3;} :: repeat"},
    {"/a | upper{2}", "parse error: a quantifier repeats a push: write it after '.name(body)' (or '.', '.%', '.name%(\u2026)')"},
    {"/a | .x{5;2}", "parse error: a quantifier's bounds are ordered: {5;2}"},
    // the aggregation pipe
    {"/a @| [2]", "/a @| [2] :: select"},
    {"/a @| [::a = 1]", "parse error: a condition filters per capsa; write '| [cond]' ('@| [n]' selects positionally)"},
    {"/a @| /x", "parse error: navigation is per-thread; write '| /path' ('@|' aggregates the whole context \u2014 hops don't take it)"},
    {"/a @| (/x)", "parse error: navigation is per-thread; write '| /path' ('@|' aggregates the whole context \u2014 hops don't take it)"},
    {"/a @| .total(count)", "/a @| .total(count) :: agg-push"},
    {"/a @| .total", "parse error: the aggregate push takes a body: '@| .name(body)' files the body's value on every capsa (a plain '| .name' files each topic)"},
    {"/a @| .total(count", "parse error: expected ')' to close the aggregate push's body"},
    {"/a @| $.n", "/a @| $.n :: agg-recall"},
    {"/a @| $.n + 1", "parse error: after '@|' a register accessor reads once ('@| $.name', '@| %.'); an expression over it belongs to '|' or to a body"},
    {"/a @| %", "/a @| % :: agg"},
    {"/a @| %%()", "parse error: record needs at least one field, e.g. record(::name)"},
    {"/a @| %%", "parse error: expected '.' after '%%'"},
    {"/a @| #(@(a; b); %(a = 1; b = 2))", "parse error: after '@|' the table sigil takes a column count or a header list: '@| #(3)', '@| #(@(a; b))'; a table literal is a value, written after '|'"},
    {"/a @| @(1; 2)", "parse error: expected a command name after '|'"},
    // pushes, records and register views after '|'
    {"/a | .", "/a | . :: push"},
    {"/a | .\"a b\"", "/a | .\"a b\" :: push"},
    {"/a | ._x", "parse error: a push name starts with a letter ('| .name'); quote any other ('| .\"_x\"'), and recall a position with $.N or ((.N))"},
    {"/a @| ._x(1)", "parse error: a push name starts with a letter ('@| .name(body)'); quote any other ('@| .\"_x\"(body)')"},
    {"/a | .\"_1\"", "parse error: a mark named '_N' is reserved \u2014 ((_N)) is the join's N-th node ($$N)"},
    {"/a | .\"_1a\"", "/a | .\"_1a\" :: push"},
    {"/a | .x(/a | count)", "/a | .x(/a | count) :: subcontext"},
    {"/a | .x(::a + 1 | round)", "/a | .x((::a + 1 | round)) :: expr-push"},
    {"/a | .x(::a", "parse error: expected ')' to close a subcontext"},
    {"/a | .%", "/a | .% :: fields-push"},
    {"/a | .x%", "parse error: a record push takes its fields: `.%(\u2026)` or `.name%(\u2026)`; the bare `.%` (no name, no parens) spreads the topic record"},
    {"/a | .%%", "parse error: a record push takes its fields: `.%(\u2026)` or `.name%(\u2026)`; the bare `.%` (no name, no parens) spreads the topic record"},
    {"/a | .x%%(a = 1)", "/a | .x%%(a = 1) :: record-push"},
    {"/a | %(a = 1)", "/a | %(a = 1) :: cmd"},
    {"/a | %%(a = 1)", "/a | %%(a = 1) :: record-with"},
    {"/a | %%()", "parse error: an empty %%() adds nothing \u2014 the register view is %."},
    {"/a | %%x", "parse error: expected '.' after '%%'"},
    {"/a | %\".\"", "/a | %. :: recall"},
    {"/a | #(3) * 2", "/a | ($_ | #(3)) * 2 :: expr"},
    {"/a | env:prog(x)", "/a | env:prog(\"x\") :: cmd"},
    {"/a | env : prog", "not yet supported: pipeline command 'env'"},
    // appends and the map pipe
    {"/a | upper +| 5", "/a | upper +| 5 :: cmd append"},
    {"/a | upper +|! %(a = 1)", "/a | upper +|! %(a = 1) :: cmd append"},
    {"/a | upper +| /path", "parse error: cannot navigate in scalar mode \u2014 the topic is live and a hop would drop it; file it first with '| .' (or '| .name') and navigation resumes. (Parenthesize the path for a value expression.)"},
    {"/a $| upper", "/a $| upper :: map"},
    {"/a $| /x", "parse error: navigation doesn't ride the map pipe; '$|' transforms the elements of a list topic \u2014 write '| /path' as its own command"},
    {"/a $| .x", "parse error: a pipe inside an expression transforms a value; pushes belong to real capsae (use a command)"},
    {"/a $| upper | /x", "parse error: cannot navigate in scalar mode \u2014 the topic is live and a hop would drop it; file it first with '| .' (or '| .name') and navigation resumes. (Parenthesize the path for a value expression.)"},
    // expression pipes
    {"/a[(::a | upper | lower) = 1]", "/a[(::a | upper | lower) = 1] ::"},
    {"/a[(::a | .x) = 1]", "parse error: a pipe inside an expression transforms a value; pushes belong to real capsae (use a command)"},
    {"/a[(::a | /b) = 1]", "parse error: cannot navigate in scalar mode \u2014 the topic is live and a hop would drop it; file it first with '| .' (or '| .name') and navigation resumes. (Parenthesize the path for a value expression.)"},
    {"/a[(::a @| .n(1)) = 1]", "parse error: a pipe inside an expression transforms a value; pushes belong to real capsae (use a command)"},
    {"/a[(::a @| [::n = 1]) = 1]", "parse error: a condition filters per capsa; write '| [cond]' ('@| [n]' selects positionally)"},
    {"/a[(::a @| [2]) = 1]", "/a[(::a @| [2]) = 1] ::"},
    // interpolation holes
    {"/a[::t = \"${::name | upper}\"]", "/a[::t = \"${(::name | upper)}\"] ::"},
    {"/a[::t = \"${::name:-anonymous}\"]", "/a[::t = \"${::name:-\"anonymous\"}\"] ::"},
    {"/a[::t = \"${::name :-x}\"]", "parse error: in '${::name :-x}': ':-' glues to its expression (`${expr:-...}`)"},
    {"/a[::t = \"${:-x}\"]", "parse error: in '${:-x}': ':-' glues to its expression (`${expr:-...}`)"},
    {"/a[::t = \"${::name:? name is required}\"]", "/a[::t = \"${::name:?name is required}\"] ::"},
    {"/a[::t = \"${::a | upper:-x}\"]", "parse error: in '${::a | upper:-x}': a bash operator and a pipe tail are one or the other in a hole (parenthesize the piped expression)"},
    {"/a[::t = \"${::a::b}\"]", "parse error: in '${::a::b}': an interpolation hole holds one value expression (with an optional pipe tail or glued ':?' / ':-')"},
    {"/a[::t = \"${::a ::b}\"]", "parse error: in '${::a ::b}': an interpolation hole holds one value expression (with an optional pipe tail or glued ':?' / ':-')"},
    {"/a[::t = \"${::a:-b c}\"]", "parse error: in '${::a:-b c}': each side of ':?' / ':-' holds one value expression"},
    {"/a[::t = \"${::a | .x}\"]", "parse error: in '${::a | .x}': parse error: a pipe inside an expression transforms a value; pushes belong to real capsae (use a command)"},
    {"def &f: | .x; /a[::t = \"${::a | &f}\"]", "parse error: in '${::a | &f}': parse error: a fragment spliced inside an expression pipe may not push or navigate (pushes belong to real capsae; use it as a pipeline command instead)"},
    {"/a | `echo ${::p | .x}`", "parse error: in '${::p | .x}': parse error: a pipe inside an expression transforms a value; pushes belong to real capsae (use a command)"},
    // keyed commands rank a context
    {"/a | top(3; ::k)", "parse error: 'top' ranks a context: write '@| top(\u2026)' (on the plain pipe it works per group, after '@| group')"},
    {"/a @| group(::k) | top(3; ::k)", "/a @| group(::k) | top(3; ::k) :: agg cmd"},
    {"/a @| top(3; ::k)", "/a @| top(3; ::k) :: agg"},
};

INSTANTIATE_TEST_SUITE_P(Pipeline, Pipelines, ::testing::ValuesIn(kPipelines));

TEST(Pipeline, ArithmeticStageNestsByPrecedence) {
  auto q = parse_query_text("/a | * 2 + 1");
  ASSERT_TRUE(q.has_value());
  const ArithExpr* sum = q->stages[0].as<ExprStage>()->expr.as<ArithExpr>();
  ASSERT_NE(sum, nullptr);
  EXPECT_EQ(sum->op, ArithOp::Add);
  const ArithExpr* product = sum->left->as<ArithExpr>();
  ASSERT_NE(product, nullptr);
  EXPECT_EQ(product->op, ArithOp::Mul);
  EXPECT_TRUE(product->left->is<TopicExpr>());
}

TEST(Pipeline, JoinsKeepTheirStagesApart) {
  auto q = parse_query_text("/a | count <=> /b | upper <=> /c | sort");
  ASSERT_TRUE(q.has_value());
  EXPECT_EQ(q->join_at, 1u);
  ASSERT_EQ(q->correlations.size(), 2u);
  EXPECT_EQ(q->correlations[0].stages.size(), 1u);
  EXPECT_TRUE(q->correlations[1].stages.empty());
  ASSERT_EQ(q->stages.size(), 2u);
  EXPECT_EQ(q->stages[1].as<CmdStage>()->command.name, "sort");
}

}  // namespace
}  // namespace tolvo::pipeline_test
