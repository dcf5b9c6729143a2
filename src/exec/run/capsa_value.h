#pragma once

// The one value of an operand for a capsa: a plain capsa takes the operand's first value, a group
// capsa (one with members) all of them, as one List when there are several.

#include "exec/operand/operand.h"

namespace tolvo {

Value eval_capsa_value(const Adapter& adapter, NodeId node, const Expr& expr, QueryState* query_state,
                       const OperandScope& scope);

}  // namespace tolvo
