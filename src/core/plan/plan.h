// The static plan: a parsed query priced step by step by its source before
// anything is read.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/adapter/adapter.h"
#include "core/syntax/ast.h"
#include "core/adapter/estimate.h"
#include "core/value/value.h"

namespace tolvo {

enum : std::uint8_t { kPlanChild = 0, kPlanDescendant = 1, kPlanWalk = 2 };

// A comparison of a node's property with a literal that is neither null nor
// a list; `op` is the plan's operator code (see StepValueTest).
struct Conjunct {
    std::string property;
    std::uint8_t op = 0;
    Value value;
};

// The names from the root to the node a step starts from: the first `depth`
// names of a list that the steps of one branch share, so that a long path is
// not copied once for each of its steps.
struct PlanScope {
    std::shared_ptr<const std::vector<std::string>> names;
    std::size_t depth = 0;
    std::span<const std::string> view() const;
};

struct StepPlan {
    std::uint8_t axis = kPlanChild;
    std::optional<std::string> name;
    std::optional<PlanScope> scope;
    std::vector<std::string> traits;
    std::vector<Conjunct> conjuncts;  // empty or one
    // One flag per conjunct: true when the source evaluates it itself.
    std::optional<std::vector<bool>> pushed;
    std::uint64_t predicates = 0;
    std::optional<Estimate> estimate;
};

struct BranchPlan {
    std::vector<StepPlan> steps;  // one per navigation step
    bool anchored = false;
};

struct Plan {
    std::vector<Plan> nested;  // one per query joined by <=>
    std::vector<BranchPlan> branches;
};

struct PlanCaps {
    std::optional<std::uint64_t> nodes;
    std::optional<std::uint64_t> bytes;
};

Plan build_plan(const Query& query, const Adapter& adapter);
Plan build_plan_with_budget(const Query& query, const Adapter& adapter, const PlanCaps& caps);
std::vector<StepPlan> plan_branch(const std::vector<PathItem>& items, bool anchored, const Adapter& adapter,
                                  const PlanCaps& caps);

// Two parts taken together: nodes and bytes added (saturating, so an
// unbounded maximum stays unbounded), bytes and requests the known one when
// only one is known, requests added up to the 32-bit maximum, the slower
// latency and the weaker confidence.
Estimate sum_estimates(const Estimate& a, const Estimate& b);

// The plan's cost as one estimate; nothing when some part has none.
std::optional<Estimate> estimate_plan(const Plan& plan);

// The plan document (lusp text under the contract tolvo/plan) of a plan and
// the query text as the caller gave it.
std::string write_plan_payload(const Plan& plan, std::string_view query);

}  // namespace tolvo
