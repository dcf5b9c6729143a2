// Macro expansion on the parser's side: what the runner is asked to run,
// and how the texts it answers are joined, read and checked at each place
// of invocation. The runner here answers scripted values; running real
// bodies is the executor's part.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "core/adapter/adapter.h"
#include "core/syntax/lexer.h"
#include "core/syntax/parse/parser.h"
#include "core/syntax/unparse.h"

namespace tolvo {
namespace {

class EmptyAdapter final : public Adapter {
 public:
  std::vector<NodeId> children(NodeId) const override { return {}; }
  std::optional<std::string> name(NodeId) const override { return std::nullopt; }
  std::optional<NodeId> parent(NodeId) const override { return std::nullopt; }
  std::optional<Value> metadata(NodeId, std::string_view) const override { return std::nullopt; }
};

// Answers each run with the next scripted result and keeps what it was asked.
struct ScriptedRunner {
  std::deque<std::expected<MacroRunResult, TolvoError>> answers;
  std::vector<std::string> bodies;
  std::vector<std::string> bindings;  // "name=argument" per run, joined by ", "
  std::vector<bool> with_data;
  MacroRunner runner = [this](const MacroRunRequest& r) -> std::expected<MacroRunResult, TolvoError> {
    bodies.push_back(unparse_query(*r.body));
    std::string b;
    for (const auto& [name, arg] : r.bindings) b += (b.empty() ? "" : ", ") + name + "=" + unparse_expr(arg);
    bindings.push_back(b);
    with_data.push_back(r.data != nullptr);
    if (answers.empty()) return MacroRunResult(ValueList{});
    auto next = std::move(answers.front());
    answers.pop_front();
    return next;
  };

  void texts(std::vector<std::string> t) {
    ValueList values;
    for (std::string& s : t) values.push_back(Value::make_text(std::move(s)));
    answers.push_back(MacroRunResult(std::move(values)));
  }
};

std::expected<Query, TolvoError> parse(const std::string& text, const MacroRunner* runner,
                                       std::shared_ptr<Adapter> adapter = nullptr) {
  auto lexed = tokenize(text);
  if (!lexed) return std::unexpected(lexed.error());
  return parse_tokens(lexed->tokens, &lexed->spans, {}, std::move(adapter), runner);
}

std::string shown(const std::expected<Query, TolvoError>& q) {
  return q ? unparse_query(*q) : "error: " + q.error().display();
}

TEST(MacroExpansion, RunsTheSubstitutedBodyWithItsBindings) {
  ScriptedRunner r;
  r.texts({"| upper"});
  auto q = parse("macro &by($k; @rest): ^ | \"| sort_by(${$k})\" | $k; /a @| count | &by(::n; 2; \"x\")",
                 &r.runner);
  ASSERT_TRUE(q) << shown(q);
  ASSERT_EQ(r.bodies.size(), 1u);
  // In an interpolated string the argument stands for its query text; as an
  // operand for the expression itself.
  EXPECT_EQ(r.bodies[0], "= \"| sort_by(${\"::n\"})\" | ::n");
  EXPECT_EQ(r.bindings[0], "k=::n, rest=@(2; \"x\")");
  EXPECT_FALSE(r.with_data[0]);
}

TEST(MacroExpansion, LiteralArgumentsStandAsValuesAndAnEmptyRestIsAnEmptyList) {
  ScriptedRunner r;
  r.texts({"| upper"});
  auto q = parse("macro &m($a; @r): ^ | \"${$a}\" | $a; /a | &m(\"t\")", &r.runner);
  ASSERT_TRUE(q) << shown(q);
  // A literal argument is interpolated as its own value, not its query text.
  EXPECT_EQ(r.bodies[0], "= \"${\"t\"}\" | \"t\"");
  EXPECT_EQ(r.bindings[0], "a=\"t\", r=@()");
}

struct ExpansionCase {
  const char* query;
  std::vector<std::string> answer;  // the texts the body yields
  const char* expected;             // canonical text, or "error: " and the display
};

class Expansion : public ::testing::TestWithParam<ExpansionCase> {};

TEST_P(Expansion, ReadsTheTextWhereTheCallStands) {
  const ExpansionCase& c = GetParam();
  ScriptedRunner r;
  r.texts(c.answer);
  EXPECT_EQ(shown(parse(c.query, &r.runner)), c.expected) << c.query;
}

const ExpansionCase kExpansions[] = {
    // after a pipe
    {"macro &m: ^ | \"x\"; /a | &m", {"| upper", "| lower"}, "/a | upper | lower"},
    {"macro &m: ^ | \"x\"; /a @| &m", {"@| count"}, "/a @| count"},
    {"macro &m: ^ | \"x\"; /a | &m", {"/a/b"}, "error: parse error: macro '&m' expanded to a query fragment ('/a/b'); invoke it at path position \u2014 or have the body emit a leading '| ' to splice as pipeline commands (at character 26)"},
    {"macro &m: ^ | \"x\"; /a | &m", {"@| count"}, "error: parse error: macro '&m' expanded to a '@|' pipeline ('@| count') but was invoked with '|' (at character 26)"},
    {"macro &m: ^ | \"x\"; /a | &m", {"| upper )"}, "error: parse error: macro '&m' expanded to text with trailing content ('| upper )') (at character 26)"},
    {"macro &m: ^ | \"x\"; /a | &m", {"| \"open"}, "error: expansion error: in expansion of '&m' ('| \"open'): lex error: unterminated quoted name (\"\u2026)"},
    {"macro &m: ^ | \"x\"; /a | &m", {"| nosuch"}, "error: expansion error: in expansion of '&m' ('| nosuch'): not yet supported: pipeline command 'nosuch'"},
    {"macro &m: ^ | \"x\"; /a | &m", {"", " "}, "error: expansion error: macro '&m' expanded to nothing"},
    {"macro &m: ^ | \"x\"; /a | &m", {}, "error: expansion error: macro '&m' expanded to nothing"},
    {"macro &m: ^ | \"x\"; /a | &m", {"/x", "/y"}, "error: parse error: macro '&m' expanded to a query fragment ('/x /y'); invoke it at path position \u2014 or have the body emit a leading '| ' to splice as pipeline commands (at character 26)"},
    // at a branch head and mid-path
    {"macro &m: ^ | \"x\"; &m/c", {"/a/b"}, "/a/b/c"},
    {"macro &m: ^ | \"x\"; &m", {"/a | count"}, "/a | count"},
    {"macro &m: ^ | \"x\"; /r&m/c", {"/a"}, "/r/a/c"},
    {"macro &m: ^ | \"x\"; /r&m", {"/x", "/y"}, "error: expansion error: macro '&m' expanded to 2 branch-shaped values; space-joined they would read as one path \u2014 join them into a union (@| join(' || ')) or emit a single group"},
    {"macro &m: ^ | \"x\"; &m", {"| count"}, "error: expansion error: macro '&m' expanded to a pipeline fragment ('| count'); invoke it after a pipe"},
    {"macro &m: ^ | \"x\"; /r&m", {"| count"}, "error: expansion error: macro '&m' expanded to a pipeline fragment ('| count'); at path position it must expand to navigation steps"},
    {"macro &m: ^ | \"x\"; /r&m", {"/a | count"}, "error: parse error: fragment '&m' carries a pipeline; a pipe leaves navigation \u2014 invoke it at branch head or as a pipeline command, not inside a walk (at character 23)"},
    // a macro is read with only the definitions before it
    {"macro &m: ^ | \"x\"; &m", {"&m"}, "error: expansion error: in expansion of '&m' ('&m'): parse error: unknown fragment '&m'"},
    {"def &d: /d; macro &m: ^ | \"x\"; &m", {"&d/e"}, "/d/e"},
    // in an operand
    {"macro &m: ^ | \"x\"; /a[&m]", {"::a > 1"}, "/a[(::a > 1)]"},
    {"macro &m: ^ | \"x\"; /a[&m]", {"::a > 1 ::b"}, "error: parse error: macro '&m' expanded to text with trailing content ('::a > 1 ::b') (at character 25)"},
    // arguments
    {"macro &m($a; $b): ^ | \"x\"; /a | &m(1)", {"| upper"}, "error: parse error: macro '&m' takes 2 argument(s), got 1 (at character 37)"},
    {"macro &m($a; @r): ^ | \"x\"; /a | &m", {"| upper"}, "error: parse error: macro '&m' takes 1+ argument(s), got 0 (at character 34)"},
    {"macro &m($a; @r): ^ | \"x\"; /a | &m(1)", {"| upper"}, "/a | upper"},
    // the data-aware mark, and a parse without a document
    {"macro &m!: ^ | \"x\"; /a | &m", {"| upper"}, "error: parse error: macro '&m' is data-aware (its expansion reads the dataset); invoke it as '&m!(...)' (at character 27)"},
    {"macro &m!: ^ | \"x\"; /a | &m!", {"| upper"}, "error: parse error: macro '&m!' is data-aware: its expansion reads the dataset, so it needs an input (it cannot expand from query text alone) (at character 28)"},
    // a register the expansion pushes may not be read around it unless passed
    {"macro &m: ^ | \"x\"; /a | &m | $.t", {"| .t"}, "error: parse error: macro '&m' pushes the register '.t', and the surrounding query recalls '$.t' \u2014 capture must be invited through an argument: pass '$.t' (or the bare name) to '&m', or rename the emitted push (at character 31)"},
    {"macro &m($r): ^ | \"x\"; /a | &m($.t) | $.t", {"| .t"}, "/a | .t | $.t"},
    {"macro &m: ^ | \"x\"; /a | &m | $.u", {"| .t"}, "/a | .t | $.u"},
    {"macro &m: ^ | \"x\"; /a | &m", {"| .t | $.t"}, "/a | .t | $.t"},
};

INSTANTIATE_TEST_SUITE_P(Macros, Expansion, ::testing::ValuesIn(kExpansions));

TEST(MacroExpansion, NodesAndRunFailuresAreNoText) {
  ScriptedRunner r;
  r.answers.push_back(MacroRunResult(std::vector<std::uint64_t>{3}));
  EXPECT_EQ(shown(parse("macro &m: /x; /a | &m", &r.runner)),
            "error: parse error: macro '&m' must produce query text; its body returned nodes "
            "(project or interpolate) (at character 21)");
  r.answers.push_back(std::unexpected(unsupported_error("pipeline command 'sh'")));
  EXPECT_EQ(shown(parse("macro &m: ^ | \"x\"; /a | &m", &r.runner)),
            "error: not yet supported: pipeline command 'sh'");
}

TEST(MacroExpansion, WithoutARunnerNothingExpands) {
  EXPECT_EQ(shown(parse("macro &m: ^ | \"x\"; /a | &m", nullptr)),
            "error: not yet supported: macro '&m' cannot expand here: this parse runs no queries");
}

TEST(MacroExpansion, DataAwareTextMayNotStartPrograms) {
  auto adapter = std::make_shared<EmptyAdapter>();
  const char* const kPrograms[] = {"| `rm -rf ${::p}`", "| sh(\"ls\")", "| env:prog(1)",
                                   "| upper | .x(::a | env:p)"};
  for (const char* text : kPrograms) {
    ScriptedRunner r;
    r.texts({text});
    auto q = parse("macro &m!: ^ | \"x\"; /a | &m!", &r.runner, adapter);
    ASSERT_FALSE(q) << text;
    EXPECT_EQ(q.error().kind, ErrorKind::Expansion) << text;
    EXPECT_NE(q.error().message.find("text built from the dataset may not bring 'sh'"), std::string::npos)
        << q.error().display();
  }
  // The same holds at a branch head, mid-path and in an operand.
  const std::pair<const char*, const char*> kPlaces[] = {
      {"macro &m!: ^ | \"x\"; &m!", "/b | `ls`"},
      {"macro &m!: ^ | \"x\"; /a&m!", "/b[(::c | sh(\"ls\")) = 1]"},
      {"macro &m!: ^ | \"x\"; /a[&m!]", "(::c | env:p) = 1"},
  };
  for (const auto& [query, text] : kPlaces) {
    ScriptedRunner r;
    r.texts({text});
    auto q = parse(query, &r.runner, adapter);
    ASSERT_FALSE(q) << query;
    EXPECT_EQ(q.error().kind, ErrorKind::Expansion) << query;
    EXPECT_NE(q.error().message.find("text built from the dataset may not bring 'sh'"), std::string::npos)
        << query << ": " << q.error().display();
  }
  ScriptedRunner r;
  r.texts({"| upper"});
  auto q = parse("macro &m!: ^ | \"x\"; /a | &m!", &r.runner, adapter);
  ASSERT_TRUE(q) << q.error().display();
  EXPECT_EQ(unparse_query(*q), "/a | upper");
  EXPECT_TRUE(r.with_data[0]);
  // A plain macro's text comes from the query's own author.
  ScriptedRunner plain;
  plain.texts({"| `ls`"});
  EXPECT_EQ(shown(parse("macro &m: ^ | \"x\"; /a | &m", &plain.runner)), "/a | `ls`");
}

// &mN expands to '&m(N-1)' and &m0 to '/x'; the body names its own N.
std::expected<Query, TolvoError> parse_chain_of(int n) {
  std::string text;
  for (int i = 0; i <= n; ++i) text += "macro &m" + std::to_string(i) + ": ^ | \"" + std::to_string(i) + "\"; ";
  text += "&m" + std::to_string(n);
  static const MacroRunner runner = [](const MacroRunRequest& r) -> std::expected<MacroRunResult, TolvoError> {
    const std::string body = unparse_query(*r.body);  // ^ | "N"
    const int n = std::stoi(body.substr(body.find('"') + 1));
    return MacroRunResult(ValueList{Value::make_text(n == 0 ? "/x" : "&m" + std::to_string(n - 1))});
  };
  return parse(text, &runner);
}

TEST(MacroExpansion, ChainsOfHeadMacrosStayInsideTheNestingBound) {
  auto short_chain = parse_chain_of(10);
  ASSERT_TRUE(short_chain) << short_chain.error().display();
  EXPECT_EQ(unparse_query(*short_chain), "/x");
  // Each expansion at a head is read one level deeper, so a long chain
  // ends in the nesting refusal instead of deep native recursion.
  auto long_chain = parse_chain_of(80);
  ASSERT_FALSE(long_chain);
  const TolvoError* inner = &long_chain.error();
  while (inner->source) inner = inner->source.get();
  EXPECT_EQ(inner->message, "query nested more than 64 levels deep");
}

}  // namespace
}  // namespace tolvo
