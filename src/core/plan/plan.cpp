#include "core/plan/plan.h"

#include <utility>

#include "core/adapter/step_offer.h"

namespace tolvo {

namespace {

std::uint8_t plan_axis(const Axis& axis) {
    if (axis.kind == AxisKind::Child) return kPlanChild;
    if (axis.kind == AxisKind::Descendant && axis.reach == Reach::None) return kPlanDescendant;
    return kPlanWalk;
}

// The conjunct of a step's first predicate, when it is a comparison of a
// plainly named property with a literal that is neither null nor a list.
std::optional<Conjunct> step_conjunct(const Step& step) {
    if (step.predicates.empty()) return std::nullopt;
    std::optional<StepValueTest> test = offered_test(step.predicates.front());
    if (!test) return std::nullopt;
    return Conjunct{std::string(test->property), test->op, *test->value};
}

// The names a step's trait groups amount to when every group is one plain name
// (not negated, not "*"); else none, the names gathered so far dropped.
std::vector<std::string> plain_name_alternatives(const Step& step) {
    std::vector<std::string> names;
    for (const std::vector<std::string>& group : step.traits) {
        if (group.size() != 1 || group.front().starts_with('!') || group.front() == "*") return {};
        names.push_back(group.front());
    }
    return names;
}

std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) {
    std::uint64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? kUnbounded : sum;
}

std::pair<std::uint64_t, std::uint64_t> add_ranges(std::pair<std::uint64_t, std::uint64_t> a,
                                                   std::pair<std::uint64_t, std::uint64_t> b) {
    return {add_saturating(a.first, b.first), add_saturating(a.second, b.second)};
}

// Bytes, requests, latency and confidence fold alike along a branch and
// across items; only the node range differs.
void fold_shared_fields(Estimate& into, const Estimate& next) {
    if (into.bytes && next.bytes) into.bytes = add_ranges(*into.bytes, *next.bytes);
    else if (next.bytes) into.bytes = next.bytes;
    if (into.requests && next.requests) {
        std::uint32_t sum = 0;
        into.requests = __builtin_add_overflow(*into.requests, *next.requests, &sum) ? UINT32_MAX : sum;
    } else if (next.requests) {
        into.requests = next.requests;
    }
    if (next.latency > into.latency) into.latency = next.latency;
    if (next.confidence < into.confidence) into.confidence = next.confidence;
}

std::optional<Estimate> estimate_branch(const BranchPlan& branch) {
    std::optional<Estimate> total;
    for (const StepPlan& step : branch.steps) {
        if (!step.estimate) {
            const bool passable = step.axis == kPlanChild && step.name && step.predicates == 0 && step.traits.empty();
            if (!passable) return std::nullopt;
            continue;
        }
        if (!total) {
            total = step.estimate;
            continue;
        }
        fold_shared_fields(*total, *step.estimate);
        total->nodes = step.estimate->nodes;
    }
    return total;
}

}  // namespace

std::span<const std::string> PlanScope::view() const {
    if (!names) return {};
    return std::span<const std::string>(*names).first(depth);
}

std::vector<StepPlan> plan_branch(const std::vector<PathItem>& items, bool anchored, const Adapter& adapter,
                                  const PlanCaps& caps) {
    // The names the branch carries from the root, while every step so far is a plain child step.
    std::shared_ptr<std::vector<std::string>> prefix;
    if (anchored) prefix = std::make_shared<std::vector<std::string>>();
    std::vector<StepPlan> steps;
    for (const PathItem& item : items) {
        const Step* step = item.as<Step>();
        if (!step) {
            prefix.reset();
            continue;
        }
        StepPlan plan;
        plan.axis = plan_axis(step->axis);
        if (step->matcher.kind == MatcherKind::Name) plan.name = step->matcher.text;
        if (std::optional<Conjunct> conjunct = step_conjunct(*step)) plan.conjuncts.push_back(std::move(*conjunct));
        plan.traits = plain_name_alternatives(*step);
        plan.predicates = step->predicates.size();
        if (prefix) plan.scope = PlanScope{prefix, prefix->size()};
        if (plan.axis != kPlanWalk && prefix) {
            StepRequest request;
            if (plan.name) request.name = *plan.name;
            request.descendants = plan.axis == kPlanDescendant;
            for (const Conjunct& c : plan.conjuncts)
                request.tests.push_back(StepValueTest{static_cast<std::uint8_t>(c.op == 0 ? 0 : 1), c.property,
                                                      &c.value, c.op});
            request.node_cap = caps.nodes;
            request.byte_cap = caps.bytes;
            request.traits = plan.traits;
            if (std::optional<std::vector<std::uint8_t>> flags = adapter.node_at_path(plan.scope->view(), request))
                plan.pushed = std::vector<bool>(flags->begin(), flags->end());
            plan.estimate = adapter.walk_path(plan.scope->view(), request);
        }
        const bool carries = plan.axis == kPlanChild && plan.name && step->predicates.empty() &&
                             step->traits.empty() && prefix;
        if (carries) prefix->push_back(*plan.name);
        else prefix.reset();
        steps.push_back(std::move(plan));
    }
    return steps;
}

Plan build_plan_with_budget(const Query& query, const Adapter& adapter, const PlanCaps& caps) {
    Plan plan;
    for (const Query& nested : query.correlations) plan.nested.push_back(build_plan_with_budget(nested, adapter, caps));
    for (const Branch& branch : query.branches) {
        const bool anchored = branch.anchor.kind == AnchorKind::Root || branch.anchor.kind == AnchorKind::Caret;
        plan.branches.push_back(BranchPlan{plan_branch(branch.steps, anchored, adapter, caps), anchored});
    }
    return plan;
}

Plan build_plan(const Query& query, const Adapter& adapter) { return build_plan_with_budget(query, adapter, {}); }

Estimate sum_estimates(const Estimate& a, const Estimate& b) {
    Estimate sum = a;
    fold_shared_fields(sum, b);
    sum.nodes = add_ranges(a.nodes, b.nodes);
    return sum;
}

std::optional<Estimate> estimate_plan(const Plan& plan) {
    std::optional<Estimate> total;
    auto add = [&total](const std::optional<Estimate>& item) {
        if (!item) return false;
        total = total ? sum_estimates(*total, *item) : item;
        return true;
    };
    for (const Plan& nested : plan.nested)
        if (!add(estimate_plan(nested))) return std::nullopt;
    for (const BranchPlan& branch : plan.branches)
        if (!add(estimate_branch(branch))) return std::nullopt;
    return total;
}

}  // namespace tolvo
