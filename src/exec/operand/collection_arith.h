#pragma once

// Arithmetic over any two values: scalars go to the scalar rule, lists, records and tables are
// broadcast against scalars, used as coordinates or combined member by member, and `x` is the
// matrix product. A shape that has no rule gives a message naming the operator.

#include <expected>
#include <string>

#include "core/syntax/ast.h"
#include "core/time/unit_reader.h"
#include "core/value/value.h"

namespace tolvo {

std::expected<Value, std::string> eval_arith(ArithOp op, const Value& left, const Value& right,
                                             const UnitReader& unit_reader);

}  // namespace tolvo
