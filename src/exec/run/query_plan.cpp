#include "exec/run/query_plan.h"

#include <algorithm>
#include <span>

#include "core/adapter/step_offer.h"
#include "exec/run/driver.h"
#include "exec/stages/dispatch.h"

namespace tolvo {

namespace {

// Per thread, as the rest of a run's state is.
thread_local bool general_road_only = false;

// A child or plain descendants step over the tree; edge-label selections and the `//?`, `//!`
// reaches are left to the general road.
bool tree_step(const Step& step) {
    return step.alts.empty() && step.axis.reach == Reach::None &&
           (step.axis.kind == AxisKind::Child || step.axis.kind == AxisKind::Descendant);
}

bool plain_named_child(const Step& step) {
    return tree_step(step) && step.axis.kind == AxisKind::Child && step.matcher.kind == MatcherKind::Name &&
           step.traits.empty() && step.predicates.empty() && !step.leaf;
}

// Whether the walk over node ids covers the path: tree steps alone, no positional bracket (no
// marks, groups or edge selections either).
bool walkable(const Branch& branch) {
    if (branch.steps.empty()) return false;
    for (const PathItem& item : branch.steps) {
        const Step* step = item.as<Step>();
        if (!step || !tree_step(*step)) return false;
        if (std::any_of(step->predicates.begin(), step->predicates.end(),
                        [](const Predicate& p) { return p.positional(); }))
            return false;
    }
    return true;
}

// The last step as a request from the node the plain named steps before it lead to, its one
// bracket offered by `offer`.
std::optional<PushedStep> pushed_step(const Branch& branch, std::optional<StepValueTest> (*offer)(const Predicate&)) {
    if (branch.steps.empty()) return std::nullopt;
    PushedStep pushed;
    for (std::size_t i = 0; i + 1 < branch.steps.size(); ++i) {
        const Step* step = branch.steps[i].as<Step>();
        if (!step || !plain_named_child(*step)) return std::nullopt;
        pushed.names.push_back(step->matcher.text);
    }
    const Step* last = branch.steps.back().as<Step>();
    if (!last || !tree_step(*last) || !last->traits.empty() || last->leaf || last->predicates.size() > 1)
        return std::nullopt;
    if (last->matcher.kind != MatcherKind::Name && last->matcher.kind != MatcherKind::Any) return std::nullopt;
    if (last->matcher.kind == MatcherKind::Name) pushed.request.name = last->matcher.text;
    pushed.request.descendants = last->axis.kind == AxisKind::Descendant;
    if (!last->predicates.empty()) {
        std::optional<StepValueTest> test = offer(last->predicates.front());
        if (!test) return std::nullopt;
        pushed.request.tests.push_back(*test);
    }
    return pushed;
}

// The name of a lone `@| name` stage without arguments, else empty.
std::string_view bare_aggregate(std::span<const Stage> stages) {
    if (stages.size() != 1) return {};
    const AggStage* agg = stages.front().as<AggStage>();
    if (!agg || !agg->command.args.empty()) return {};
    return agg->command.name;
}

bool property_projection(const Branch& branch) {
    return branch.projection && branch.projection->kind == ProjectionKind::Property;
}

// A sum, least or greatest of a property, which the source may give by itself.
bool source_aggregate(std::string_view bare, const Branch& branch) {
    return (bare == "sum" || bare == "min" || bare == "max") && property_projection(branch) && branch.projection->key;
}

// The request, property and command the source is asked to aggregate; false where the path's
// last step is no request it could be asked.
bool aggregate_by_source(const Branch& branch, std::string_view bare, QueryPlan& plan) {
    plan.pushed = pushed_step(branch, &offered_test);
    if (!plan.pushed) return false;
    plan.property = *branch.projection->key;
    plan.aggregate = bare;
    return true;
}

// The roads in the order they are tried; the first whose shape the query has is taken.
void choose_road(const Query& query, const PlanPlace& place, QueryPlan& plan) {
    if (!query.correlations.empty() || query.branches.size() != 1) return;
    const Branch& branch = query.branches.front();
    if (branch.anchor.kind != AnchorKind::Root && branch.anchor.kind != AnchorKind::Caret) return;
    const std::span<const Stage> stages = query.stages;
    const std::string_view bare = bare_aggregate(stages);
    const bool walked = place.walk && walkable(branch);
    const auto take = [&](Road road) {
        plan.road = road;
        plan.branch = &branch;
        plan.walked = walked;
    };
    if (place.answer && walked) {
        // A count is left to its own road below, which the source may answer by itself.
        if (stages.size() == 1 && bare != "count" && closes_over_topics(stages.front()) &&
            property_projection(branch)) {
            take(Road::ClosedValues);
            plan.closing = &stages.front();
            plan.closing_jsonl = bare == "jsonl";
            // Values for JSON Lines the source may read for itself.
            if (plan.closing_jsonl) plan.pushed = pushed_step(branch, &offered_test);
            // A sum, least or greatest the source may give itself is asked of it before the walk.
            if (source_aggregate(bare, branch)) aggregate_by_source(branch, bare, plan);
            return;
        }
        if (!stages.empty() && expr_stage_takes_nodes(stages.front()) && stages.size() <= 2 && !branch.projection) {
            // A closing over the topics may follow a record stage, which gives every capsa one.
            const Stage* closing = stages.size() == 2 ? &stages[1] : nullptr;
            if (!closing || (is_record_stage(stages.front()) && closes_over_topics(*closing))) {
                take(Road::Values);
                plan.stage = &stages.front();
                plan.closing = closing;
                plan.closing_jsonl = closing && bare_aggregate(stages.subspan(1)) == "jsonl";
                // Records for JSON Lines, or records alone, whose nodes' properties the source may
                // read for itself.
                if (plan.closing_jsonl || (!closing && is_record_stage(stages.front())))
                    plan.pushed = pushed_step(branch, &offered_test);
                return;
            }
        }
        if (stages.empty() && !branch.projection) {
            take(Road::Nodes);
            return;
        }
    }
    if (bare == "count") {
        if (!branch.projection) {
            plan.count_pushed = pushed_step(branch, &offered_count_test);
            // Only a count of its own place names the first nodes it counts.
            if (place.walk) plan.pushed = pushed_step(branch, &offered_test);
        }
        // Whatever the source names the nodes of, it may count by itself too.
        if (plan.count_pushed || walked) {
            take(Road::Count);
            return;
        }
        plan.count_pushed.reset();
        plan.pushed.reset();
    }
    if (source_aggregate(bare, branch) && aggregate_by_source(branch, bare, plan)) {
        take(Road::Aggregate);
        return;
    }
    if (stages.empty() && walked) {
        take(Road::List);
        return;
    }
    if (walked && fused_group_count(stages, 0) && !branch.projection && group_count_takes_nodes(stages.front())) {
        take(Road::GroupCount);
        plan.stage = &stages.front();
    }
}

}  // namespace

QueryPlan plan_query(const Query& query, const PlanPlace& place) {
    QueryPlan plan;
    if (general_road_only) return plan;
    if (place.own) plan.reads = last_step_reads(query);
    choose_road(query, place, plan);
    return plan;
}

GeneralRoadOnly::GeneralRoadOnly() : before_(general_road_only) { general_road_only = true; }

GeneralRoadOnly::~GeneralRoadOnly() { general_road_only = before_; }

}  // namespace tolvo
