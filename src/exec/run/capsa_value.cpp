#include "exec/run/capsa_value.h"

namespace tolvo {

Value eval_capsa_value(const Adapter& adapter, NodeId node, const Expr& expr, QueryState* query_state,
                       const OperandScope& scope) {
    if (scope.members.empty()) return eval_operand_first(adapter, node, expr, query_state, {}, scope);
    return eval_operand_value(adapter, node, expr, query_state, {}, scope);
}

}  // namespace tolvo
