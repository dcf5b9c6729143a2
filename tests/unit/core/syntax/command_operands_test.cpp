// The operands of an environment command as values and as texts.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/syntax/command_operands.h"
#include "core/syntax/parse/parser.h"
#include "core/syntax/unparse.h"
#include "core/value/text.h"

namespace tolvo {
namespace {

// The command of '/a | env:p(…)' and an evaluator that answers by the
// expression's text.
struct Call {
  Command command;
  std::map<std::string, ValueList> answers;
  int evaluated = 0;
  OperandEvaluator evaluate = [this](const Expr& e) {
    ++evaluated;
    auto it = answers.find(unparse_expr(e));
    return it == answers.end() ? ValueList{} : it->second;
  };
};

Command command_of(const std::string& operands) {
  auto q = parse_query_text("/a | env:p(" + operands + ")");
  EXPECT_TRUE(q.has_value()) << q.error().display();
  return q->stages[0].as<CmdStage>()->command;
}

std::string literal(const std::optional<Value>& v) { return v ? value_literal(*v) : "none"; }

TEST(CommandOperands, ValuesAndTextsOfEachKind) {
  Call call{command_of("x; ::three; ::none; null; --flag -n=3 -m=::three -z=null"),
            {{"::three", {Value::make_int(1), Value::make_text("b"), Value::make_int(3)}}}};
  // The parser admits range words only for a few built-ins; the conversion
  // serves every command.
  auto& args = call.command.args;
  args.insert(args.begin() + 1, {CommandArg{ArgRange{true, 2, true, 4}},
                                 CommandArg{ArgRange{false, 0, true, 3}},
                                 CommandArg{ArgRange{true, 2, false, 0}}});
  ASSERT_EQ(args.size(), 11u);
  const char* const kValues[] = {"\"x\"", "@(2; 4)", "@(null; 3)", "@(2; null)",
                                 "@(1; \"b\"; 3)", "null", "null"};
  const char* const kTexts[] = {"x", "2..4", "..3", "2..", "1", "", ""};
  for (std::size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(literal(operand_value(args[i], call.evaluate)), kValues[i]) << i;
    EXPECT_EQ(operand_text(args[i], call.evaluate), std::optional<std::string>(kTexts[i])) << i;
    EXPECT_FALSE(option_value(args[i], call.evaluate)) << i;
  }
  // Options give no operand, and keep their place with or without a value.
  struct OptionCase {
    const char* name;
    const char* value;  // literal form, "none" when no value
    std::optional<std::string> text;
  };
  const OptionCase kOptions[] = {{"--flag", "none", std::nullopt},
                                 {"-n", "3", "3"},
                                 {"-m", "@(1; \"b\"; 3)", "1"},
                                 {"-z", "null", ""}};
  for (std::size_t i = 0; i < 4; ++i) {
    const CommandArg& arg = args[7 + i];
    EXPECT_FALSE(operand_value(arg, call.evaluate));
    EXPECT_FALSE(operand_text(arg, call.evaluate));
    auto value = option_value(arg, call.evaluate);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->first, kOptions[i].name);
    EXPECT_EQ(literal(value->second), kOptions[i].value) << kOptions[i].name;
    auto text = option_text(arg, call.evaluate);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->second, kOptions[i].text) << kOptions[i].name;
  }
}

TEST(CommandOperands, LiteralOptionValuesAreNotEvaluated) {
  Call call{command_of("--n=3"), {}};
  option_value(call.command.args[0], call.evaluate);
  option_text(call.command.args[0], call.evaluate);
  EXPECT_EQ(call.evaluated, 0);
}

TEST(CommandOperands, NamedDelimiterIsNoOperand) {
  CommandArg named{ArgNamed{"delimiter", Value::make_text(";")}};
  OperandEvaluator none = [](const Expr&) { return ValueList{}; };
  EXPECT_FALSE(operand_value(named, none));
  EXPECT_FALSE(operand_text(named, none));
  EXPECT_FALSE(option_text(named, none));
}

}  // namespace
}  // namespace tolvo
