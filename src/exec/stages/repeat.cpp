// A push repeated by its quantifier: the inner stage runs again over the context it left until the
// context stops changing, or the number of repetitions the quantifier and the run allow is spent.

#include "exec/stages/registers.h"

#include "exec/operand/registers.h"
#include "exec/run/frame.h"

namespace tolvo {

namespace {

// What the stop rule compares of one capsa.
struct CapsaState {
    std::optional<Value> topic;
    NodeId node = 0;
    Record registers;
};

std::vector<CapsaState> context_state(const CapsaList& capsae) {
    std::vector<CapsaState> state;
    state.reserve(capsae.size());
    for (const Capsa& capsa : capsae) state.push_back({capsa.topic, capsa.node, registers_as_fields(capsa.registers)});
    return state;
}

bool records_equal(const Record& a, const Record& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || !values_equal(a[i].value, b[i].value)) return false;
    return true;
}

bool snapshots_equal(const std::vector<CapsaState>& a, const std::vector<CapsaState>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].node != b[i].node || a[i].topic.has_value() != b[i].topic.has_value()) return false;
        if (a[i].topic && !values_equal(*a[i].topic, *b[i].topic)) return false;
        if (!records_equal(a[i].registers, b[i].registers)) return false;
    }
    return true;
}

}  // namespace

CapsaList repeat_stage(const RepeatStage& stage, CapsaList capsae, const StageContext& context) {
    const std::uint64_t bound = run_quantifier_bound().value_or(context.adapter.quantifier_bound());
    if (stage.max && *stage.max > bound) {
        record_run_error("the loop's explicit ceiling (" + std::to_string(*stage.max) +
                         ") exceeds the quantifier bound (" + std::to_string(bound) +
                         "), which cannot be raised; write a ceiling of at most " + std::to_string(bound));
        return {};
    }
    if (stage.min > bound) {
        record_run_error("the loop's minimum (" + std::to_string(stage.min) + ") exceeds the quantifier bound (" +
                         std::to_string(bound) + "), which cannot be raised; write a minimum of at most " +
                         std::to_string(bound));
        return {};
    }
    const std::uint64_t allowed = stage.max.value_or(bound);
    // With a fixed count every repetition runs, so no state is taken.
    const bool stop_rule = !(stage.max && *stage.max == stage.min);
    for (std::uint64_t k = 1; k <= allowed; ++k) {
        std::optional<std::vector<CapsaState>> before;
        if (stop_rule && k > stage.min) before = context_state(capsae);
        capsae = run_command(*stage.stage, std::move(capsae), context.adapter, context.query_state, context.enclosing);
        if (before && snapshots_equal(*before, context_state(capsae))) break;
    }
    return capsae;
}

}  // namespace tolvo
