#include "exec/step_operands.h"

#include "exec/run_frame.h"

namespace tolvo {

namespace {

thread_local const StepOperands* installed = nullptr;

constexpr const char* kNoEvaluator = "a condition or push met during navigation has no operand evaluator to run it";

}  // namespace

const StepOperands* step_operands() { return installed; }

StepOperandsScope::StepOperandsScope(const StepOperands& operands) : saved_(installed) { installed = &operands; }

StepOperandsScope::~StepOperandsScope() { installed = saved_; }

bool eval_step_condition(const Adapter& adapter, NodeId node, const Condition& condition,
                         QueryState* query_state, std::span<const std::optional<NodeId>> bindings,
                         const ConditionSurroundings& surroundings) {
    if (!installed) {
        record_run_error(kNoEvaluator);
        return false;
    }
    return installed->condition_holds(adapter, node, condition, query_state, bindings, surroundings);
}

std::pair<Value, Provenance> eval_pattern_push(const Adapter& adapter, NodeId node, const PatternPush& push,
                                               QueryState* query_state,
                                               std::span<const std::optional<NodeId>> bindings,
                                               const ArrivedEdge* edge, const OperandScope* outer) {
    if (!installed) {
        record_run_error(kNoEvaluator);
        return {Value(), Provenance()};
    }
    return installed->push_value(adapter, node, push, query_state, bindings, edge, outer);
}

}  // namespace tolvo
