#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/plan/budget.h"
#include "core/syntax/parse/parser.h"
#include "core/plan/plan.h"

using namespace tolvo;

namespace {

// ---- budget text -------------------------------------------------------------------

struct BudgetCase {
    const char* text;
    Budget expected;
    const char* error;  // nullptr when the text parses
};

constexpr std::uint64_t kTi = 1ull << 40;

TEST(Budget, ParsesAndRefusesTexts) {
    const BudgetCase cases[] = {
        {"nodes=10k, bytes=1Mi, strict", {10'000, 1'048'576, std::nullopt, true}, nullptr},
        {"", {}, nullptr},
        {", ,strict,,", {std::nullopt, std::nullopt, std::nullopt, true}, nullptr},
        {"rows= 5", {5, std::nullopt, std::nullopt, false}, nullptr},
        {"nodes=1,nodes=2", {2, std::nullopt, std::nullopt, false}, nullptr},
        {"bytes=16 TiB", {std::nullopt, 16 * kTi, std::nullopt, false}, nullptr},
        {"bytes=3KB", {std::nullopt, 3'000, std::nullopt, false}, nullptr},
        {"bytes=2Kibb", {std::nullopt, 2'048, std::nullopt, false}, nullptr},
        {"requests=4294967295", {std::nullopt, std::nullopt, 4294967295u, false}, nullptr},
        {"nodes=x=1", {}, "budget nodes: a count with an optional k/M/G/T or Ki/Mi/Gi/Ti unit; got 'x=1'"},
        {"rows = 5", {}, "budget takes nodes=N, bytes=N, requests=N and strict, comma-separated; got 'rows = 5'"},
        {"nodes=", {}, "budget nodes: a count is needed; got ''"},
        {"nodes= k ", {}, "budget nodes: a count is needed; got 'k'"},
        {"nodes=x", {}, "budget nodes: a count with an optional k/M/G/T or Ki/Mi/Gi/Ti unit; got 'x'"},
        {"rows=-1", {}, "budget nodes: a count with an optional k/M/G/T or Ki/Mi/Gi/Ti unit; got '-1'"},
        {"nodes=5m", {}, "budget nodes: a count with an optional k/M/G/T or Ki/Mi/Gi/Ti unit; got '5m'"},
        {"bytes=16EiB", {}, "budget bytes: a count with an optional k/M/G/T or Ki/Mi/Gi/Ti unit; got '16EiB'"},
        {"bytes=18446744073709551616", {}, "budget bytes: a count is needed; got '18446744073709551616'"},
        {"bytes=20000000T", {}, "budget bytes: '20000000T' is beyond u64"},
        {"requests=4294967296", {}, "budget requests: '4294967296' is beyond u32"},
        {"requests= 4Gi", {}, "budget requests: ' 4Gi' is beyond u32"},
        {"Strict", {}, "budget takes nodes=N, bytes=N, requests=N and strict, comma-separated; got 'Strict'"},
        {"strict=true", {}, "budget takes nodes=N, bytes=N, requests=N and strict, comma-separated; got 'strict=true'"},
        {"nodes=1,bogus", {}, "budget takes nodes=N, bytes=N, requests=N and strict, comma-separated; got 'bogus'"},
    };
    for (const BudgetCase& c : cases) {
        SCOPED_TRACE(c.text);
        auto got = parse_budget(c.text);
        if (c.error) {
            ASSERT_FALSE(got.has_value());
            EXPECT_EQ(got.error(), c.error);
        } else {
            ASSERT_TRUE(got.has_value()) << got.error();
            EXPECT_EQ(*got, c.expected);
        }
    }
}

TEST(Budget, DecimalMarkWords) {
    EXPECT_EQ(parse_decimal_mark("  Comma "), DecimalConvention::DecimalComma);
    EXPECT_EQ(parse_decimal_mark(","), DecimalConvention::DecimalComma);
    EXPECT_EQ(parse_decimal_mark("POINT"), DecimalConvention::DecimalPoint);
    EXPECT_EQ(parse_decimal_mark("."), DecimalConvention::DecimalPoint);
    EXPECT_EQ(parse_decimal_mark("dot"), std::nullopt);
    EXPECT_EQ(parse_decimal_mark(""), std::nullopt);
}

// ---- budget check ------------------------------------------------------------------

// A plan of one anchored branch with one estimated step.
Plan one_step_plan(std::optional<Estimate> estimate) {
    StepPlan step;
    step.name = "a";
    step.scope.emplace();
    step.estimate = estimate;
    return Plan{{}, {BranchPlan{{step}, true}}};
}

Estimate range(std::uint64_t min, std::uint64_t max) {
    Estimate e;
    e.nodes = {min, max};
    return e;
}

struct CheckCase {
    const char* label;
    const char* budget;
    std::optional<Estimate> estimate;
    const char* refusal;  // nullptr: accepted
};

TEST(Budget, CheckAgainstPlanEstimate) {
    Estimate both = range(3, 3);
    both.bytes = {100, 100};
    Estimate bytes_open = range(0, 1);
    bytes_open.bytes = {7, kUnbounded};
    Estimate requests = range(0, 0);
    requests.requests = 9;
    const CheckCase cases[] = {
        {"no estimate, strict", "strict, nodes=1", std::nullopt,
         "the plan's cost is unknown (no estimator answers) and the budget is strict"},
        {"no estimate, lax", "nodes=0", std::nullopt, nullptr},
        {"exact above", "nodes=2", range(3, 3), "the plan estimates 3 nodes; the budget allows 2"},
        {"open above", "nodes=2", range(3, kUnbounded), "the plan reaches at least 3 nodes; the budget allows 2"},
        {"max above", "nodes=5", range(0, 7), "the plan estimates up to 7 nodes; the budget allows 5"},
        {"open, lax", "nodes=5", range(0, kUnbounded), nullptr},
        {"open, strict", "nodes=5,strict", range(0, kUnbounded),
         "the plan's nodes are unbounded (at least 0) and the budget is strict"},
        {"cap reached exactly", "nodes=7", range(0, 7), nullptr},
        {"cap 0 passes 0", "nodes=0", range(0, 0), nullptr},
        {"cap 0 refuses 1", "nodes=0", range(1, 1), "the plan estimates 1 nodes; the budget allows 0"},
        {"nodes before bytes", "nodes=2,bytes=10", both, "the plan estimates 3 nodes; the budget allows 2"},
        {"bytes", "bytes=10", both, "the plan estimates 100 bytes; the budget allows 10"},
        {"bytes open, strict", "bytes=10,strict", bytes_open,
         "the plan's bytes are unbounded (at least 7) and the budget is strict"},
        {"no byte range passes strict", "bytes=1,strict", range(0, 0), nullptr},
        {"requests", "requests=8", requests, "the plan makes 9 requests; the budget allows 8"},
        {"no request count", "requests=0,strict", range(0, 0), nullptr},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.label);
        auto budget = parse_budget(c.budget);
        ASSERT_TRUE(budget.has_value());
        std::optional<std::string> got = check_plan_budget(*budget, one_step_plan(c.estimate));
        if (c.refusal) EXPECT_EQ(got, std::optional<std::string>(c.refusal));
        else EXPECT_EQ(got, std::nullopt);
    }
}

// ---- static plan -------------------------------------------------------------------

// Answers every question from a table keyed by the prefix path and the
// step's name, and records what it was asked.
class PricingAdapter final : public Adapter {
public:
    std::map<std::string, Estimate> estimates;
    std::map<std::string, std::vector<std::uint8_t>> pushed;
    mutable std::vector<std::string> asked;
    mutable std::vector<std::size_t> tests_seen;
    mutable std::vector<std::string> traits_seen;

    static std::string key(std::span<const std::string> names, const StepRequest& r) {
        std::string k;
        for (const std::string& n : names) k += "/" + n;
        return k + (r.descendants ? "//" : "/") + std::string(r.name.value_or("*"));
    }
    std::vector<NodeId> children(NodeId) const override { return {}; }
    std::optional<std::string> name(NodeId) const override { return std::nullopt; }
    std::optional<NodeId> parent(NodeId) const override { return std::nullopt; }
    std::optional<Value> metadata(NodeId, std::string_view) const override { return std::nullopt; }
    std::optional<std::vector<std::uint8_t>> node_at_path(std::span<const std::string> names,
                                                          const StepRequest& r) const override {
        auto it = pushed.find(key(names, r));
        if (it == pushed.end()) return std::nullopt;
        return it->second;
    }
    std::optional<Estimate> walk_path(std::span<const std::string> names, const StepRequest& r) const override {
        asked.push_back(key(names, r));
        tests_seen.push_back(r.tests.size());
        for (const std::string& t : r.traits) traits_seen.push_back(t);
        auto it = estimates.find(key(names, r));
        if (it == estimates.end()) return std::nullopt;
        return it->second;
    }
};

Query parsed(std::string_view text) {
    auto q = parse_query_text(text);
    EXPECT_TRUE(q.has_value()) << text << ": " << (q ? "" : q.error().display());
    return q ? std::move(*q) : Query{};
}

TEST(StaticPlan, ChildStepsCarryTheirScope) {
    PricingAdapter source;
    Plan plan = build_plan(parsed("/a/b"), source);
    EXPECT_EQ(source.asked, (std::vector<std::string>{"/a", "/a/b"}));
    ASSERT_EQ(plan.branches.size(), 1u);
    const auto& steps = plan.branches[0].steps;
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_TRUE(plan.branches[0].anchored);
    ASSERT_TRUE(steps[0].scope && steps[1].scope);
    EXPECT_TRUE(steps[0].scope->view().empty());
    EXPECT_EQ(std::vector<std::string>(steps[1].scope->view().begin(), steps[1].scope->view().end()),
              std::vector<std::string>{"a"});
    // The steps of one branch share their names.
    EXPECT_EQ(steps[0].scope->names, steps[1].scope->names);
    EXPECT_EQ(estimate_plan(plan), std::nullopt);  // the source answered nothing
}

TEST(StaticPlan, WhatEndsThePrefix) {
    struct Case {
        const char* query;
        std::vector<std::string> asked;
    };
    const Case cases[] = {
        {"/a[::x = 1]/b", {"/a"}},
        {"/a<t>/b", {"/a"}},
        {"//a/b", {"//a"}},
        {"//?a/b", {}},
        {"/a/b/c", {"/a", "/a/b", "/a/b/c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        PricingAdapter source;
        build_plan(parsed(c.query), source);
        EXPECT_EQ(source.asked, c.asked);
    }
}

TEST(StaticPlan, ConjunctsTraitsAndPredicateCounts) {
    struct Case {
        const char* query;
        std::size_t conjuncts;
        std::uint64_t predicates;
        std::vector<std::string> traits;
    };
    const Case cases[] = {
        {"/a[::x == 1]", 0, 1, {}},
        {"/a[::x = null]", 0, 1, {}},
        {"/a[::x > 2][::y = 3]", 1, 2, {}},
        {"/a[::x *= \"q\"]", 1, 1, {}},
        {"/a<t && u>", 0, 0, {"t", "u"}},
        {"/a<!t>", 0, 0, {}},
        {"/a<t || u>", 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        PricingAdapter source;
        Plan plan = build_plan(parsed(c.query), source);
        ASSERT_EQ(plan.branches.size(), 1u);
        ASSERT_EQ(plan.branches[0].steps.size(), 1u);
        const StepPlan& step = plan.branches[0].steps[0];
        EXPECT_EQ(step.conjuncts.size(), c.conjuncts);
        EXPECT_EQ(step.predicates, c.predicates);
        EXPECT_EQ(step.traits, c.traits);
        EXPECT_EQ(source.tests_seen, std::vector<std::size_t>{c.conjuncts});
        EXPECT_EQ(source.traits_seen, c.traits);
    }
}

TEST(StaticPlan, RegisterStartIsNotAnchored) {
    PricingAdapter source;
    source.estimates["/a"] = range(1, 1);
    Plan plan = build_plan(parsed("$$.x/a"), source);
    ASSERT_EQ(plan.branches.size(), 1u);
    EXPECT_FALSE(plan.branches[0].anchored);
    EXPECT_TRUE(source.asked.empty());
    EXPECT_FALSE(plan.branches[0].steps.at(0).scope.has_value());
    EXPECT_EQ(estimate_plan(plan), std::nullopt);
}

TEST(StaticPlan, EstimatesFoldAlongAndAcross) {
    Estimate first = range(10, 10);
    first.bytes = {5, 5};
    first.requests = 1;
    first.confidence = Confidence::Exact;
    Estimate second = range(4, 4);
    second.bytes = {7, kUnbounded};
    second.requests = 2;
    second.latency = Latency::Remote;
    second.confidence = Confidence::Bound;
    PricingAdapter source;
    source.estimates["/a"] = first;
    source.estimates["/a/b"] = second;
    source.estimates["/c"] = range(3, kUnbounded);

    std::optional<Estimate> along = estimate_plan(build_plan(parsed("/a/b"), source));
    ASSERT_TRUE(along.has_value());
    EXPECT_EQ(along->nodes, (std::pair<std::uint64_t, std::uint64_t>(4, 4)));
    EXPECT_EQ(along->bytes, (std::pair<std::uint64_t, std::uint64_t>(12, kUnbounded)));
    EXPECT_EQ(along->requests, 3u);
    EXPECT_EQ(along->latency, Latency::Remote);
    EXPECT_EQ(along->confidence, Confidence::Bound);

    source.estimates["/e"] = range(2, 5);
    std::optional<Estimate> across = estimate_plan(build_plan(parsed("/e || /c"), source));
    ASSERT_TRUE(across.has_value());
    EXPECT_EQ(across->nodes, (std::pair<std::uint64_t, std::uint64_t>(5, kUnbounded)));

    // A plain named child step after the last estimate is passed over; a
    // step with a predicate there makes the estimate unknown.
    EXPECT_TRUE(estimate_plan(build_plan(parsed("//x/y"), source)) == std::nullopt);
    source.estimates["//x"] = range(1, 2);
    EXPECT_EQ(estimate_plan(build_plan(parsed("//x/y"), source)), range(1, 2));
    EXPECT_EQ(estimate_plan(build_plan(parsed("//x/y[2]"), source)), std::nullopt);
    EXPECT_EQ(estimate_plan(build_plan(parsed("/e/*//?z"), source)), std::nullopt);
}

TEST(StaticPlan, EmptyPlanHasNoEstimate) { EXPECT_EQ(estimate_plan(Plan{}), std::nullopt); }

// ---- plan document -----------------------------------------------------------------

const char* kHead =
    ".!lusp\n.!verbatim\n\n# tolvo/plan payload \u2014 engine-emitted.\n(/meta)\ncontract=tolvo/plan\nversion=1\n";

TEST(PlanPayload, EmptyPlanIsHeadAndMeta) {
    EXPECT_EQ(write_plan_payload(Plan{}, "a\tb\nc\r\"\\"), std::string(kHead) + "query=a b c \"\\\n()\n\n");
}

TEST(PlanPayload, StoreBookDocument) {
    Estimate store = range(1, 1);
    store.requests = 0;
    store.confidence = Confidence::Exact;
    Estimate book = range(0, 4);
    book.requests = 0;
    book.confidence = Confidence::Bound;
    PricingAdapter source;
    source.estimates["/store"] = store;
    source.estimates["/store/book"] = book;
    const char* query = "/store/book[::price > 10]";
    std::string expected = std::string(kHead) + "query=/store/book[::price > 10]\n()\n\n" +
                           "[/plan/@steps]\nbranch=0\n!int\nstep=0\nanchored=true\naxis=child\nname=store\nscope=/\n"
                           "!int\nresidual=0\n!int\nnodes-min=1\n!int\nnodes-max=1\n!int\nrequests=0\n"
                           "latency=memory\nconfidence=exact\n"
                           "[/plan/@steps]\nbranch=0\n!int\nstep=1\nanchored=true\naxis=child\nname=book\n"
                           "scope=/store\nconjunct=::price > 10 (unknown)\n!int\nresidual=1\n!int\nnodes-min=0\n"
                           "!int\nnodes-max=4\n!int\nrequests=0\nlatency=memory\nconfidence=bound\n"
                           "[]\n\n"
                           "(/plan/estimate)\n!int\nnodes-min=0\n!int\nnodes-max=4\n!int\nrequests=0\n"
                           "latency=memory\nconfidence=bound\n()\n";
    EXPECT_EQ(write_plan_payload(build_plan(parsed(query), source), query), expected);
}

TEST(PlanPayload, PushedResidualAndUnboundedFields) {
    Estimate open = range(2, kUnbounded);
    open.bytes = {9, kUnbounded};
    PricingAdapter source;
    source.estimates["/a"] = open;
    source.pushed["/a"] = {0};
    std::string text = write_plan_payload(build_plan(parsed("/a[::k = \"v\"][1]"), source), "q");
    EXPECT_NE(text.find("conjunct=::k = \"v\" (residual)\n!int\nresidual=2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("!int\nnodes-min=2\n!int\nbytes-min=9\nlatency=memory\nconfidence=guess\n"), std::string::npos)
        << text;
    source.pushed["/a"] = {1};
    text = write_plan_payload(build_plan(parsed("/a[::k = \"v\"]"), source), "q");
    EXPECT_NE(text.find("(pushed)\n!int\nresidual=0\n"), std::string::npos) << text;
}

TEST(PlanPayload, NestedLabelsComeFirst) {
    PricingAdapter source;
    std::string text = write_plan_payload(build_plan(parsed("/a <=> /b || /c"), source), "q");
    auto at = [&](const char* s) { return text.find(s); };
    ASSERT_NE(at("branch=0.0\n"), std::string::npos) << text;
    ASSERT_NE(at("branch=0.1\n"), std::string::npos) << text;
    ASSERT_NE(at("branch=0\n"), std::string::npos) << text;
    EXPECT_LT(at("branch=0.1\n"), at("branch=0\n"));
    EXPECT_EQ(text.find("(/plan/estimate)"), std::string::npos);
}

TEST(Estimates, SumsSaturateAndKeepTheWeakerClaim) {
    Estimate open = range(2, kUnbounded);
    open.latency = Latency::Memory;
    open.confidence = Confidence::Exact;
    Estimate remote = range(1, 3);
    remote.bytes = std::pair<std::uint64_t, std::uint64_t>{5, kUnbounded - 1};
    remote.requests = UINT32_MAX;
    remote.latency = Latency::Remote;
    remote.confidence = Confidence::Guess;
    const Estimate sum = sum_estimates(open, remote);
    EXPECT_EQ(sum.nodes, (std::pair<std::uint64_t, std::uint64_t>{3, kUnbounded}));
    EXPECT_EQ(sum.bytes, remote.bytes);  // the one known
    EXPECT_EQ(sum.requests, UINT32_MAX);
    EXPECT_EQ(sum.latency, Latency::Remote);
    EXPECT_EQ(sum.confidence, Confidence::Guess);
    const Estimate twice = sum_estimates(remote, remote);
    EXPECT_EQ(twice.bytes, (std::pair<std::uint64_t, std::uint64_t>{10, kUnbounded}));
    EXPECT_EQ(twice.requests, UINT32_MAX);
    Estimate exact = range(1, 1);
    exact.confidence = Confidence::Exact;
    EXPECT_EQ(sum_estimates(exact, exact).confidence, Confidence::Exact);
    EXPECT_EQ(sum_estimates(exact, exact).nodes, (std::pair<std::uint64_t, std::uint64_t>{2, 2}));
}

}  // namespace
