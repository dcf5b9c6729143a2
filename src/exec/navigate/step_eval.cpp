#include "exec/navigate/step_eval.h"

#include <algorithm>
#include <utility>

#include "exec/navigate/step_results.h"
#include "exec/run/frame.h"

namespace tolvo {

void StepFinish::operator()(std::vector<StepCandidate> candidates, bool first_bracket_applied) const {
    std::span<const Predicate> brackets = step.predicates;
    if (first_bracket_applied && !brackets.empty()) brackets = brackets.subspan(1);
    apply_candidate_brackets(adapter, candidates, brackets, context, marks, registers);
    keep_chosen_depth(candidates, static_cast<std::uint8_t>(step.axis.reach));
    if (nodes) {
        for (const StepCandidate& c : candidates) nodes->push_back(c.node);
        return;
    }
    reserve_for_more(out, candidates.size());
    for (StepCandidate& c : candidates) {
        if (run_interrupted_at_tick()) return;
        out.push_back({c.node, std::move(c.edge)});
    }
}

bool StepFinish::takes_slices() const {
    return step.axis.reach == Reach::None &&
           std::none_of(step.predicates.begin(), step.predicates.end(), [](const Predicate& p) { return p.positional(); });
}

namespace {

void run_step(const StepFinish& finish, NodeId node) {
    const Step& step = finish.step;
    switch (step.axis.kind) {
    case AxisKind::Child:
    case AxisKind::Descendant:
    case AxisKind::Universal:
    case AxisKind::Parent:
    case AxisKind::Ancestor:
        eval_tree_step(finish, node);
        return;
    case AxisKind::NextSibling:
    case AxisKind::PrevSibling:
    case AxisKind::FollowingSiblings:
    case AxisKind::PrecedingSiblings:
        eval_sibling_step(finish, node);
        return;
    case AxisKind::Out:
    case AxisKind::In:
    case AxisKind::Both:
        eval_link_step(finish, node);
        return;
    case AxisKind::Resolve:
        eval_resolve_step(finish, node);
        return;
    case AxisKind::ReverseResolve:
        eval_reverse_step(finish, node);
        return;
    case AxisKind::ValueMatch:
        eval_value_match_step(finish, node);
        return;
    }
}

}  // namespace

void eval_step(const Adapter& adapter, NodeId node, const Step& step, const StepContext& context,
               std::span<const MarkEntry> marks, std::span<const RegisterEntry> registers, std::vector<StepHit>& out) {
    run_step(StepFinish{adapter, step, context, marks, registers, out}, node);
}

void eval_step_nodes(const Adapter& adapter, NodeId node, const Step& step, const StepContext& context,
                     std::vector<NodeId>& out) {
    std::vector<StepHit> unused;
    run_step(StepFinish{adapter, step, context, {}, {}, unused, &out}, node);
}

}  // namespace tolvo
