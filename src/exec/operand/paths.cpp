// The operands that walk or read nodes: paths, the outer and context operands, the nodes an
// operand designates, and the reads of fields, value facts and the registers of peer capsae.

#include <string>

#include "exec/operand/field_chain.h"
#include "exec/navigate/name_test.h"
#include "exec/operand/arms.h"
#include "exec/navigate/path_driver.h"
#include "exec/navigate/step_eval.h"
#include "exec/run/provenance_scope.h"
#include "exec/operand/registers.h"
#include "exec/run/frame.h"
#include "exec/run/value_provenance.h"

namespace tolvo {

namespace {

// The nodes `steps` reach from one start node; the start itself when there are no steps.
std::vector<NodeId> walk_steps(const Adapter& adapter, std::span<const PathItem> steps, NodeId start,
                               QueryState* query_state, const OperandScope* scope, BoundNodes bound_nodes,
                               const OperandScope& owner) {
    if (steps.empty()) return {start};
    return eval_path_nodes(steps, adapter, start, query_state, bound_nodes, scope, owner.marks, owner.registers);
}

// One value per node: true without a projection, the projected field with one.
ValueList node_values(const Adapter& adapter, const std::vector<NodeId>& nodes,
                      const std::optional<Projection>& projection) {
    ValueList out;
    out.reserve(nodes.size());
    for (NodeId node : nodes) {
        prov_note_node(node);
        out.push_back(projection ? node_field_value(adapter, node, *projection) : Value::make_bool(true));
    }
    return out;
}

// The start of a context operand: the current node, a bound node, or none (with whether the
// entry was there but unbound).
struct ContextStart {
    std::optional<NodeId> node;
    bool unbound = false;
};

ContextStart context_start(const OperandCall& call, const ContextExpr& expr) {
    if (expr.kind == ContextKind::Whole) return {call.node, false};
    const BoundNodes bound = call.effective_bound_nodes();
    const std::uint64_t position = expr.number == 0 ? 0 : expr.number - 1;
    if (position >= bound.size()) return {};
    if (!bound[position]) return {std::nullopt, true};
    return {bound[position], false};
}

std::vector<NodeId> context_nodes(const OperandCall& call, const ContextExpr& expr, NodeId start) {
    const OperandScope* walk_scope = call.scope.node ? &call.scope : call.scope.outer;
    return walk_steps(call.adapter, expr.steps, start, call.query_state, walk_scope, call.effective_bound_nodes(),
                      call.scope);
}

}  // namespace

std::vector<NodeId> path_operand_nodes(const Adapter& adapter, NodeId node, std::span<const PathItem> steps,
                                       const PathAnchor& anchor, QueryState* query_state, BoundNodes bound_nodes,
                                       const OperandScope& scope) {
    // The current node is the one start of a path written without an anchor outside a group;
    // without steps it is the whole answer, and nothing else here would be read or bound.
    const bool current_start = anchor.kind == AnchorKind::Root && scope.members.empty();
    if (current_start && steps.empty()) return {node};
    OperandScope walk = scope;
    walk.members = {};
    const BoundNodes walk_bound = bound_nodes.empty() ? scope.bound_nodes : bound_nodes;
    const BoundValueScope bound_topic(scope.topic);

    const OperandScope* walk_scope = scope.node ? &walk : scope.outer;
    if (current_start) return walk_steps(adapter, steps, node, query_state, walk_scope, walk_bound, scope);
    std::vector<NodeId> starts;
    if (anchor.kind == AnchorKind::Root && !scope.members.empty()) {
        for (const Capsa& member : scope.members) starts.push_back(member.node);
    } else {
        Capsa marks_holder;
        marks_holder.marks.assign(scope.marks.begin(), scope.marks.end());
        const StartOperandEvaluator evaluate = [&](const Expr& expr) {
            return eval_operand(adapter, node, expr, query_state, bound_nodes, walk);
        };
        starts = path_start_nodes(adapter, anchor, node, marks_holder, evaluate);
    }
    if (steps.empty()) {
        // No steps: the starts themselves, as the walk below would give them.
        dedupe_node_ids(starts);
        return starts;
    }
    std::vector<NodeId> out;
    for (NodeId start : starts) {
        std::vector<NodeId> reached = walk_steps(adapter, steps, start, query_state, walk_scope, walk_bound, scope);
        out.insert(out.end(), reached.begin(), reached.end());
    }
    dedupe_node_ids(out);
    return out;
}

const Step* lone_reference_step(const Branch& branch, const OperandScope& scope) {
    if (branch.anchor.kind != AnchorKind::Root || !scope.members.empty() || branch.steps.size() != 1) return nullptr;
    const Step* step = branch.steps.front().as<Step>();
    if (!step || step->axis.kind != AxisKind::Resolve || !step->predicates.empty()) return nullptr;
    return step;
}

std::optional<Value> read_reference(const Adapter& adapter, NodeId node, const Step& step, const Branch& branch) {
    // As the walk checks before its step and before each node it steps from.
    if (run_interrupted() || run_interrupted_at_tick()) return std::nullopt;
    std::optional<ReferenceStepEnd> end = reference_step_end(adapter, node, step);
    if (!end) return std::nullopt;
    return read_current_node(adapter, end->target, branch);
}

Value read_current_node(const Adapter& adapter, NodeId node, const Branch& branch) {
    prov_note_node(node);
    return branch.projection ? node_field_value(adapter, node, *branch.projection) : Value::make_bool(true);
}

ValueList eval_path_arm(const OperandCall& call, const Branch& branch) {
    // `::key` or `.`: the current node's one value, without a node list.
    if (is_current_node_read(branch, call.scope)) return one(read_current_node(call.adapter, call.node, branch));
    if (const Step* step = lone_reference_step(branch, call.scope)) {
        std::optional<Value> value = read_reference(call.adapter, call.node, *step, branch);
        return value ? one(std::move(*value)) : ValueList{};
    }
    std::vector<NodeId> nodes = path_operand_nodes(call.adapter, call.node, branch.steps, branch.anchor,
                                                   call.query_state, call.bound_nodes, call.scope);
    return node_values(call.adapter, nodes, branch.projection);
}

ValueList eval_outer_arm(const OperandCall& call, const OuterExpr& expr) {
    const OperandScope* outer = call.scope.outer;
    if (!outer) return one(Value());
    const OperandCall inner{call.adapter, outer->node.value_or(call.node), call.query_state, call.bound_nodes, *outer};
    return eval_path_arm(inner, *expr.branch);
}

ValueList eval_context_arm(const OperandCall& call, const ContextExpr& expr) {
    const ContextStart start = context_start(call, expr);
    if (!start.node) return start.unbound ? one(Value()) : ValueList{};
    return node_values(call.adapter, context_nodes(call, expr, *start.node), expr.projection);
}

std::vector<NodeId> operand_nodes(const Adapter& adapter, NodeId node, const Expr& expr, QueryState* query_state,
                                  BoundNodes bound_nodes, OperandScope scope) {
    if (const PathExpr* path = expr.as<PathExpr>())
        return path_operand_nodes(adapter, node, path->branch.steps, path->branch.anchor, query_state, bound_nodes,
                                  scope);
    if (const OuterExpr* outer = expr.as<OuterExpr>()) {
        if (!scope.outer) return {};
        const OperandScope& enclosing = *scope.outer;
        return path_operand_nodes(adapter, enclosing.node.value_or(node), outer->branch->steps,
                                  outer->branch->anchor, query_state, bound_nodes, enclosing);
    }
    if (const ContextExpr* context = expr.as<ContextExpr>()) {
        const OperandCall call{adapter, node, query_state, bound_nodes, scope};
        const ContextStart start = context_start(call, *context);
        if (!start.node) return {};
        return context_nodes(call, *context, *start.node);
    }
    return {};
}

ValueList eval_field_arm(const OperandCall& call, const FieldExpr& expr) {
    if (const RecallExpr* recall = expr.base->as<RecallExpr>()) {
        prov_merge_into_collector(read_register_provenance_key(call.scope.registers, recall->reg, expr.name));
        const Value v = read_register(call.scope.registers, recall->reg);
        if (const TableBody* table = v.if_table()) {
            std::optional<Value> column = field_by_name(*table, expr.name);
            return one(column ? std::move(*column) : Value());
        }
        if (v.is_record()) return one(value_field(v, expr.name));
        return one(Value());
    }
    ValueList values = call.eval(*expr.base);
    for (Value& v : values) v = value_field(v, expr.name);
    return values;
}

ValueList eval_value_meta_arm(const OperandCall& call, const ValueMetaExpr& expr) {
    auto [values, provenance] = collect_provenance([&] { return call.eval(*expr.base); });
    prov_merge_into_collector(provenance);
    if (expr.key == "shape" && values.size() == 1 && values.front().is_table())
        return one(table_dim_value(values.front().as_table()));
    return one(read_value_provenance(call.adapter, provenance, expr.key).value_or(Value()));
}

ValueList eval_peer_reg_arm(const OperandCall& call, const PeerRegExpr& expr) {
    if (!call.scope.has_peers) return one(Value());
    const std::vector<NodeId> nodes = shield_provenance([&] {
        return operand_nodes(call.adapter, call.node, *expr.base, call.query_state, call.bound_nodes, call.scope);
    });
    const std::span<const Capsa> peers = call.scope.peers;
    ValueList out;
    auto read = [&](const Capsa& capsa) {
        prov_merge_into_collector(read_register_provenance(capsa.registers, expr.reg));
        out.push_back(read_register(capsa.registers, expr.reg));
    };
    for (NodeId node : nodes) {
        if (call.scope.peer_index) {
            for (std::size_t position : capsae_at_node(peers, *call.scope.peer_index, node)) read(peers[position]);
        } else {
            for (const Capsa& capsa : peers)
                if (capsa.node == node) read(capsa);
        }
    }
    return out;
}

}  // namespace tolvo
