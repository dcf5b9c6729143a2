// The operands of an environment command as values (for a handler of the
// run) or as texts (for a program's argument list). The executor hands in
// how an expression operand is evaluated for the capsa at hand.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "core/syntax/ast.h"
#include "core/value/value.h"

namespace tolvo {

// The values an expression yields for the capsa being processed, in order.
using OperandEvaluator = std::function<ValueList(const Expr&)>;

// Literal: its value; Expr: Null for nothing, the value for one, a List of
// all for several; Range: a List of its two bounds (Null for an absent
// one). Other kinds give nothing.
std::optional<Value> operand_value(const CommandArg& arg, const OperandEvaluator& evaluate);

// The display text of a literal or of an expression's first value (the
// empty text for nothing); a range as "a..b". Other kinds give nothing.
std::optional<std::string> operand_text(const CommandArg& arg, const OperandEvaluator& evaluate);

// Options only: the name as written, and the value (a literal value as it
// stands, any other expression evaluated as an operand).
std::optional<std::pair<std::string, std::optional<Value>>> option_value(
    const CommandArg& arg, const OperandEvaluator& evaluate);

// Options only: the name as written, and the text of the value.
std::optional<std::pair<std::string, std::optional<std::string>>> option_text(
    const CommandArg& arg, const OperandEvaluator& evaluate);

}  // namespace tolvo
