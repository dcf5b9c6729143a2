#include "exec/navigate/step_operands.h"

#include "exec/operand/operand.h"
#include "exec/run/frame.h"

namespace tolvo {

namespace {

constinit const StepOperands operand_evaluator;
thread_local const StepOperands* installed = nullptr;

}  // namespace

bool StepOperands::condition_holds(const Adapter& adapter, NodeId node, const Condition& condition,
                                   QueryState* query_state, std::span<const std::optional<NodeId>> bindings,
                                   const ConditionSurroundings& surroundings) const {
    OperandScope scope;
    scope.registers = surroundings.registers;
    scope.marks = surroundings.marks;
    scope.edge = surroundings.edge;
    scope.outer = surroundings.outer;
    return eval_predicate(adapter, node, condition, query_state, bindings, scope);
}

std::pair<Value, Provenance> StepOperands::push_value(const Adapter& adapter, NodeId node, const PatternPush& push,
                                                      QueryState* query_state,
                                                      std::span<const std::optional<NodeId>> bindings,
                                                      const ArrivedEdge* edge, const OperandScope* outer) const {
    OperandScope scope;
    scope.edge = edge;
    scope.outer = outer;
    if (const Box<Query>* query = std::get_if<Box<Query>>(&push.body))
        return eval_subquery_value(**query, adapter, node, query_state, scope);
    push_prov_collector();
    Value value = eval_operand_value(adapter, node, **std::get_if<Box<Expr>>(&push.body), query_state, bindings, scope);
    std::optional<ProvenanceCollector> collected = pop_prov_collector();
    return {std::move(value), provenance_from_entries(collected.value_or(ProvenanceCollector()))};
}

const StepOperands& step_operands() { return installed ? *installed : operand_evaluator; }

bool step_operands_are_evaluator() { return installed == nullptr; }

StepOperandsScope::StepOperandsScope(const StepOperands& operands) : saved_(installed) { installed = &operands; }

StepOperandsScope::~StepOperandsScope() { installed = saved_; }

bool eval_step_condition(const Adapter& adapter, NodeId node, const Condition& condition,
                         QueryState* query_state, std::span<const std::optional<NodeId>> bindings,
                         const ConditionSurroundings& surroundings) {
    return step_operands().condition_holds(adapter, node, condition, query_state, bindings, surroundings);
}

std::pair<Value, Provenance> eval_pattern_push(const Adapter& adapter, NodeId node, const PatternPush& push,
                                               QueryState* query_state,
                                               std::span<const std::optional<NodeId>> bindings,
                                               const ArrivedEdge* edge, const OperandScope* outer) {
    return step_operands().push_value(adapter, node, push, query_state, bindings, edge, outer);
}

}  // namespace tolvo
