#pragma once

// The arms of the operand evaluator, one per kind of operand, shared by its units.

#include <string>
#include <vector>

#include "core/syntax/ast.h"
#include "exec/operand/operand.h"

namespace tolvo {

// The arguments every arm receives besides its operand.
struct OperandCall {
    const Adapter& adapter;
    NodeId node;
    QueryState* query_state;
    BoundNodes bound_nodes;
    const OperandScope& scope;

    ValueList eval(const Expr& expr) const {
        return eval_operand(adapter, node, expr, query_state, bound_nodes, scope);
    }
    Value value(const Expr& expr) const {
        return eval_operand_value(adapter, node, expr, query_state, bound_nodes, scope);
    }
    Value first(const Expr& expr) const {
        return eval_operand_first(adapter, node, expr, query_state, bound_nodes, scope);
    }
    // The bound nodes of a walk: the argument's when given, else the scope's own.
    BoundNodes effective_bound_nodes() const { return bound_nodes.empty() ? scope.bound_nodes : bound_nodes; }
};

// The one value an arm yields.
inline ValueList one(Value value) {
    ValueList out;
    out.push_back(std::move(value));
    return out;
}

// Keeps the bound value for the duration of a walk.
class BoundValueScope {
public:
    explicit BoundValueScope(const Value* value);
    BoundValueScope(const BoundValueScope&) = delete;
    BoundValueScope& operator=(const BoundValueScope&) = delete;
    ~BoundValueScope();

private:
    bool pushed_ = false;
};

// Whether a path reads the current node only: no anchor, no steps, outside a group.
inline bool is_current_node_read(const Branch& branch, const OperandScope& scope) {
    return branch.steps.empty() && branch.anchor.kind == AnchorKind::Root && scope.members.empty();
}
// The one value such a path yields: its projected field, or true without a projection.
Value read_current_node(const Adapter& adapter, NodeId node, const Branch& branch);
// The one step of a path that follows a reference from the current node outside a group
// (`::p-->::q`) and has no bracket; none for any other path.
const Step* lone_reference_step(const Branch& branch, const OperandScope& scope);
// What such a path yields, as its walk would: the projected field (or true) of the one node the
// reference leads to; none when it leads nowhere.
std::optional<Value> read_reference(const Adapter& adapter, NodeId node, const Step& step, const Branch& branch);

ValueList eval_path_arm(const OperandCall& call, const Branch& branch);
ValueList eval_outer_arm(const OperandCall& call, const OuterExpr& expr);
ValueList eval_context_arm(const OperandCall& call, const ContextExpr& expr);
ValueList eval_field_arm(const OperandCall& call, const FieldExpr& expr);
ValueList eval_value_meta_arm(const OperandCall& call, const ValueMetaExpr& expr);
ValueList eval_peer_reg_arm(const OperandCall& call, const PeerRegExpr& expr);
ValueList eval_list_arm(const OperandCall& call, const ListExpr& expr);
ValueList eval_table_arm(const OperandCall& call, const TableExpr& expr);
ValueList eval_record_array_arm(const OperandCall& call, const RecordArrayExpr& expr);
ValueList eval_range_arm(const OperandCall& call, const RangeExpr& expr);
ValueList eval_piped_arm(const OperandCall& call, const PipedExpr& expr);

// A table body from a table literal's header and rows, or the message of the first failure.
std::expected<TableBody, std::string> eval_table_literal(std::optional<std::vector<std::string>> header,
                                                         const std::vector<TableRow>& rows, const OperandCall& call);

}  // namespace tolvo
