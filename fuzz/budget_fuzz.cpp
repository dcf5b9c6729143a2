// Budget texts through the budget parser; a budget that parses is then
// checked against small plans: no estimate, an exact one, and one whose
// nodes and bytes are open-ended and which makes requests.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/plan/budget.h"
#include "core/adapter/estimate.h"
#include "core/plan/plan.h"

namespace {

tolvo::Plan one_step_plan(std::optional<tolvo::Estimate> estimate) {
    tolvo::StepPlan step;
    step.name = "a";
    step.scope.emplace();
    step.estimate = estimate;
    return tolvo::Plan{{}, {tolvo::BranchPlan{{step}, true}}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto budget = tolvo::parse_budget(text);
    if (!budget) return 0;
    tolvo::Estimate exact;
    exact.nodes = {3, 3};
    exact.bytes = {100, 100};
    tolvo::Estimate open;
    open.nodes = {7, tolvo::kUnbounded};
    open.bytes = {7, tolvo::kUnbounded};
    open.requests = 9;
    for (const std::optional<tolvo::Estimate>& estimate : {std::optional<tolvo::Estimate>(), std::optional(exact), std::optional(open)})
        (void)tolvo::check_plan_budget(*budget, one_step_plan(estimate));
    return 0;
}
