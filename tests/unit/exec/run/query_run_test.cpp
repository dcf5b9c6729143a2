// A prepared query executed under options that carry a budget or ask for the plan: the plan is
// made before the run, a plan past the budget is refused before anything is read, and the plan
// comes back with the answer.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/plan/budget.h"
#include "exec/run/macro_expansion.h"
#include "exec/run/query_run.h"
#include "formats/json/adapter.h"
#include "support/query_lines.h"

namespace tolvo {
namespace {

constexpr const char* kDoc = R"({"a": [1, 2, 3], "b": {"c": 4}})";

struct BudgetCase {
    const char* label;
    const char* query;
    const char* budget;
    std::vector<std::string> lines;
};

class BudgetedRun : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(BudgetedRun, IsPricedBeforeItRuns) {
    const BudgetCase& c = GetParam();
    RunOptions options;
    std::expected<Budget, std::string> budget = parse_budget(c.budget);
    ASSERT_TRUE(budget) << budget.error();
    options.budget = *budget;
    EXPECT_EQ(run_lines(c.query, kDoc, options), c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    QueryRun, BudgetedRun,
    ::testing::Values(
        BudgetCase{"within", "/a/*", "nodes=3", {"/a/0", "/a/1", "/a/2"}},
        BudgetCase{"exact_past", "/b/c", "nodes=0", {"error: refused: the plan reaches at least 1 nodes; the budget allows 0"}},
        BudgetCase{"past_nodes", "/a/*", "nodes=2", {"error: refused: the plan reaches at least 3 nodes; the budget allows 2"}},
        BudgetCase{"no_caps", "/b/c::", "", {"4"}},
        BudgetCase{"strict_unknown", "/a/*[. > 1]/..", "strict",
                   {"error: refused: the plan's cost is unknown (no estimator answers) and the budget is strict"}},
        // Admission comes first: a command the options do not allow is refused for that, even
        // when the plan is also past the budget.
        BudgetCase{"admission_first", "/a/* | sh(\"cat\")", "nodes=1",
                   {"error: not yet supported: the sh(...) command runs external commands; from Python no call "
                    "allows them, so sh(...) cannot run here"}}),
    [](const ::testing::TestParamInfo<BudgetCase>& info) { return std::string(info.param.label); });

// Prepares and executes the query with the given options over kDoc.
std::expected<RunOutcome, TolvoError> execute(const std::string& query, const RunOptions& options) {
    auto parsed = parse_json(kDoc);
    EXPECT_TRUE(parsed);
    auto adapter = std::make_shared<JsonAdapter>(std::move(*parsed));
    const MacroRunner runner = make_macro_runner();
    auto prepared = prepare_query(query, {}, adapter, options, &runner);
    EXPECT_TRUE(prepared);
    return execute_prepared(*prepared, *adapter, options);
}

struct PlanCase {
    const char* label;
    bool with_plan;
    std::optional<std::uint64_t> node_cap;
    bool plan_expected;
};

class PlanInOutcome : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanInOutcome, ExactlyWhenThePlanningStepRan) {
    const PlanCase& c = GetParam();
    RunOptions options;
    options.with_plan = c.with_plan;
    if (c.node_cap) options.budget = Budget{c.node_cap, std::nullopt, std::nullopt, false};
    std::expected<RunOutcome, TolvoError> outcome = execute("/a/*", options);
    ASSERT_TRUE(outcome) << outcome.error().display();
    ASSERT_EQ(std::get<std::vector<NodeId>>(outcome->items).size(), 3u);
    ASSERT_EQ(outcome->query_plan.has_value(), c.plan_expected);
    if (!c.plan_expected) return;
    const std::optional<Estimate> estimate = estimate_plan(*outcome->query_plan);
    ASSERT_TRUE(estimate);
    EXPECT_EQ(estimate->nodes, (std::pair<std::uint64_t, std::uint64_t>(3, 3)));
    EXPECT_EQ(estimate->confidence, Confidence::Exact);
}

INSTANTIATE_TEST_SUITE_P(QueryRun, PlanInOutcome,
                         ::testing::Values(PlanCase{"neither", false, std::nullopt, false},
                                           PlanCase{"with_plan", true, std::nullopt, true},
                                           PlanCase{"budget", false, 10, true},
                                           PlanCase{"both", true, 10, true}),
                         [](const ::testing::TestParamInfo<PlanCase>& info) { return std::string(info.param.label); });

TEST(QueryRun, ARefusedPlanReadsNothingAndLeavesNoFailureBehind) {
    RunOptions options;
    options.budget = Budget{1, std::nullopt, std::nullopt, false};
    // The refusal leaves no failure in the thread's frames; the next run sees only its own.
    std::expected<RunOutcome, TolvoError> refused = execute("/a/*", options);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display(), "refused: the plan reaches at least 2 nodes; the budget allows 1");
    EXPECT_EQ(take_run_error(), std::nullopt);
    std::expected<RunOutcome, TolvoError> next = execute("/b/c::", RunOptions{});
    ASSERT_TRUE(next);
    EXPECT_FALSE(next->query_plan);
    EXPECT_EQ(std::get<ValueList>(next->items).size(), 1u);
}

TEST(QueryRun, PlanPreparedWithoutBudgetOrPlanAsksNothing) {
    auto parsed = parse_json(kDoc);
    ASSERT_TRUE(parsed);
    auto adapter = std::make_shared<JsonAdapter>(std::move(*parsed));
    auto prepared = prepare_query("/a/*", {}, adapter, RunOptions{}, nullptr);
    ASSERT_TRUE(prepared);
    EXPECT_FALSE(plan_prepared(*prepared, *adapter, RunOptions{}));
    RunOptions capped;
    capped.budget = Budget{1, std::nullopt, std::nullopt, false};
    const std::optional<Plan> plan = plan_prepared(*prepared, *adapter, capped);
    ASSERT_TRUE(plan);
    // The estimators stop counting one past the cap; no refusal is made here.
    const std::optional<Estimate> estimate = estimate_plan(*plan);
    ASSERT_TRUE(estimate);
    EXPECT_EQ(estimate->nodes.first, 2u);
}

}  // namespace
}  // namespace tolvo
