#include "core/syntax/command_operands.h"

#include "core/value/text.h"

namespace tolvo {

namespace {

Value expression_value(const Expr& expr, const OperandEvaluator& evaluate) {
  if (const LiteralExpr* literal = expr.as<LiteralExpr>()) return literal->value;
  ValueList values = evaluate(expr);
  if (values.empty()) return Value::null();
  if (values.size() == 1) return std::move(values[0]);
  return Value::make_list(std::move(values));
}

std::string expression_text(const Expr& expr, const OperandEvaluator& evaluate) {
  if (const LiteralExpr* literal = expr.as<LiteralExpr>()) return value_display(literal->value);
  ValueList values = evaluate(expr);
  return values.empty() ? std::string() : value_display(values[0]);
}

std::string bound_text(bool present, std::int64_t bound) {
  return present ? std::to_string(bound) : std::string();
}

}  // namespace

std::optional<Value> operand_value(const CommandArg& arg, const OperandEvaluator& evaluate) {
  if (const ArgLiteral* literal = arg.as<ArgLiteral>()) return literal->value;
  if (const ArgExpr* e = arg.as<ArgExpr>()) return expression_value(e->expr, evaluate);
  if (const ArgRange* r = arg.as<ArgRange>()) {
    ValueList bounds;
    bounds.push_back(r->has_start ? Value::make_int(r->start) : Value::null());
    bounds.push_back(r->has_end ? Value::make_int(r->end) : Value::null());
    return Value::make_list(std::move(bounds));
  }
  return std::nullopt;
}

std::optional<std::string> operand_text(const CommandArg& arg, const OperandEvaluator& evaluate) {
  if (const ArgLiteral* literal = arg.as<ArgLiteral>()) return value_display(literal->value);
  if (const ArgExpr* e = arg.as<ArgExpr>()) return expression_text(e->expr, evaluate);
  if (const ArgRange* r = arg.as<ArgRange>())
    return bound_text(r->has_start, r->start) + ".." + bound_text(r->has_end, r->end);
  return std::nullopt;
}

std::optional<std::pair<std::string, std::optional<Value>>> option_value(
    const CommandArg& arg, const OperandEvaluator& evaluate) {
  const ArgOption* option = arg.as<ArgOption>();
  if (!option) return std::nullopt;
  std::optional<Value> value;
  if (option->value) value = expression_value(*option->value, evaluate);
  return std::make_pair(option->name, std::move(value));
}

std::optional<std::pair<std::string, std::optional<std::string>>> option_text(
    const CommandArg& arg, const OperandEvaluator& evaluate) {
  const ArgOption* option = arg.as<ArgOption>();
  if (!option) return std::nullopt;
  std::optional<std::string> text;
  if (option->value) text = expression_text(*option->value, evaluate);
  return std::make_pair(option->name, std::move(text));
}

}  // namespace tolvo
