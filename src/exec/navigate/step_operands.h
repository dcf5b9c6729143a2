#pragma once

// What navigation asks of the operand evaluator: the truth of a bracket condition at a
// candidate, and the value a push inside a quantified group files at a state's node. By default
// the operand evaluator answers; a caller may install another answerer for the thread
// (StepOperandsScope), as the navigation tests do to watch what conditions see.

#include <optional>
#include <span>
#include <utility>

#include "core/adapter/adapter.h"
#include "core/syntax/ast.h"
#include "core/value/value.h"
#include "exec/run/capsa.h"
#include "exec/run/provenance.h"
#include "exec/run/query_state.h"

namespace tolvo {

struct OperandScope;

// What a bracket condition sees besides its node: the edge by which the node arrived, the
// registers and marks of the state stepped from, and the scope the path runs in.
struct ConditionSurroundings {
    const ArrivedEdge* edge = nullptr;
    std::span<const RegisterEntry> registers;
    std::span<const MarkEntry> marks;
    const OperandScope* outer = nullptr;
};

class StepOperands {
public:
    // Never deleted through a pointer to this class; a trivial destructor lets the operand
    // evaluator be a constant that no static initialiser sets up.
    ~StepOperands() = default;
    // Whether the condition holds for the node, its `$$N` read from `bindings`.
    virtual bool condition_holds(const Adapter& adapter, NodeId node, const Condition& condition,
                                 QueryState* query_state, std::span<const std::optional<NodeId>> bindings,
                                 const ConditionSurroundings& surroundings) const;
    // The value a push files at the node, with the provenance its evaluation read. The push sees
    // the state's edge and the outer scope, not the state's registers or marks.
    virtual std::pair<Value, Provenance> push_value(const Adapter& adapter, NodeId node, const PatternPush& push,
                                                    QueryState* query_state,
                                                    std::span<const std::optional<NodeId>> bindings,
                                                    const ArrivedEdge* edge, const OperandScope* outer) const;
};

// The answerer installed for the thread, else the operand evaluator.
const StepOperands& step_operands();
// Whether no answerer is installed, so that conditions are the operand evaluator's to decide.
bool step_operands_are_evaluator();

class StepOperandsScope {
public:
    explicit StepOperandsScope(const StepOperands& operands);
    StepOperandsScope(const StepOperandsScope&) = delete;
    StepOperandsScope& operator=(const StepOperandsScope&) = delete;
    ~StepOperandsScope();

private:
    const StepOperands* saved_;
};

// Through `step_operands()`.
bool eval_step_condition(const Adapter& adapter, NodeId node, const Condition& condition,
                         QueryState* query_state, std::span<const std::optional<NodeId>> bindings,
                         const ConditionSurroundings& surroundings);
std::pair<Value, Provenance> eval_pattern_push(const Adapter& adapter, NodeId node, const PatternPush& push,
                                               QueryState* query_state,
                                               std::span<const std::optional<NodeId>> bindings,
                                               const ArrivedEdge* edge, const OperandScope* outer);

}  // namespace tolvo
