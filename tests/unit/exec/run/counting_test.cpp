// The counting shortcuts of the driver: every query they answer gives exactly what the general
// road gives (count, the capsa's node, provenance, failure, the ordinal left current), every other
// shape is left to the general road, and the adapter's own count is asked where the path allows.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/syntax/parse/parser.h"
#include "core/value/text.h"
#include "exec/run/counting.h"
#include "exec/run/driver.h"
#include "exec/run/frame.h"
#include "exec/run/query_plan.h"
#include "formats/json/adapter.h"
#include "support/nav_support.h"

namespace tolvo {
namespace {

constexpr const char* kLibrary = R"({"library": {"book": [{"kind": "novel", "title": "A", "year": 1990, "tags": ["x", "y"]},
                                                          {"kind": "poem", "title": "B", "year": 2005},
                                                          {"kind": "novel", "title": "C", "year": 2011,
                                                           "x": {"y": 1, "x": {"y": 2}}}],
                                                 "shelf": {"book": {"kind": "novel", "title": "D"}}},
                                     "x": {"x": {"y": 3}, "y": 4},
                                     "a": [{"b": 1}, {"b": 2}, {"b": 3}]})";

// What a run of the query leaves: the one capsa's topic text, node and provenance, the failure,
// and the ordinal current at the end.
struct Ending {
    std::vector<std::string> topics;
    std::vector<NodeId> nodes;
    std::vector<std::vector<ProvenanceEntry>> entries;
    std::vector<std::uint32_t> elided;
    bool yields_values = false;
    std::optional<std::string> error;
    std::uint32_t ord = 0;
    friend bool operator==(const Ending&, const Ending&) = default;
};

void PrintTo(const Ending& e, std::ostream* os) {
    for (std::size_t i = 0; i < e.topics.size(); ++i) {
        *os << e.topics[i] << " at " << e.nodes[i] << " from";
        for (const ProvenanceEntry& entry : e.entries[i]) *os << " " << entry.node << "@" << entry.ordinal;
        *os << " +" << e.elided[i] << "; ";
    }
    *os << (e.yields_values ? "values" : "nodes") << ", ord " << e.ord << ", " << e.error.value_or("no failure");
}

Ending ending_of(const CapsaList& capsae, bool yields_values) {
    Ending out;
    for (const Capsa& capsa : capsae) {
        out.topics.push_back(capsa.topic ? value_to_string(*capsa.topic) : "<none>");
        out.nodes.push_back(capsa.node);
        out.entries.push_back(capsa.provenance.entries);
        out.elided.push_back(capsa.provenance.elided);
    }
    out.yields_values = yields_values;
    out.ord = current_ord();
    return out;
}

// The ordinal the run starts with, so that the navigation's ordinal and the count's differ.
constexpr std::uint64_t kEarlierStages = 4;

Ending general_road(const Query& query, const Adapter& adapter) {
    push_run_frame();
    set_current_ord(kEarlierStages, 0);
    QueryState state;
    CapsaList capsae = run_navigation_stages(query.branches, adapter, adapter.root(), &state, nullptr);
    capsae = run_command_stages(query.stages, std::move(capsae), 0, true, adapter, &state, nullptr);
    Ending out = ending_of(capsae, query_yields_values(query));
    pop_run_frame();
    out.error = take_run_error();
    return out;
}

std::optional<Ending> shortcut(const Query& query, const Adapter& adapter) {
    push_run_frame();
    set_current_ord(kEarlierStages, 0);
    QueryState state;
    const QueryPlan plan = plan_query(query, PlanPlace{});
    std::optional<QueryRunOutcome> outcome = count_by_shortcut(plan, adapter, adapter.root(), state, nullptr);
    std::optional<Ending> out;
    if (outcome) out = ending_of(outcome->capsae, outcome->yields_values);
    pop_run_frame();
    if (out) out->error = take_run_error();
    return out;
}

Query parsed(const char* text) {
    auto query = parse_query_text(text);
    EXPECT_TRUE(query) << text;
    return query ? std::move(*query) : Query{};
}

class CountingShortcut : public ::testing::TestWithParam<const char*> {};

TEST_P(CountingShortcut, AnswersAsTheGeneralRoadDoes) {
    auto json = parse_json(kLibrary);
    ASSERT_TRUE(json);
    const Query query = parsed(GetParam());
    std::optional<Ending> fast = shortcut(query, *json);
    ASSERT_TRUE(fast) << GetParam() << ": the shortcut declined";
    EXPECT_EQ(*fast, general_road(query, *json)) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(
    Queries, CountingShortcut,
    ::testing::Values("/library/book/* @| count", "//book @| count", "//y @| count",
                      // The x subtrees nest: each y is counted once.
                      "//x//y @| count", "//x/y @| count", "/library/*/book @| count",
                      "/library/book/*[::kind = \"novel\"] @| count",
                      "//*[::kind = \"novel\"][::year > 2000] @| count", "/a/*[::b > 1] @| count",
                      "//tags/*$ @| count",
                      // More than eight nodes: the provenance shows eight and elides the rest.
                      "//* @| count",
                      // A projection reads every node's field and keeps the navigation's ordinal.
                      "/library/book/*::title @| count", "//*::kind @| count",
                      // A field this build cannot read fails the same way on both roads.
                      "/library/book/*:::size @| count",
                      // Nothing reached: 0 at the root.
                      "/nothing/here @| count", "/library/nothing/* @| count", "//book[::kind = \"epic\"] @| count"));

std::optional<Ending> listed(const Query& query, const Adapter& adapter) {
    push_run_frame();
    set_current_ord(kEarlierStages, 0);
    QueryState state;
    std::optional<QueryRunOutcome> outcome = list_by_shortcut(plan_query(query, PlanPlace{}), adapter, adapter.root(), state);
    std::optional<Ending> out;
    if (outcome) out = ending_of(outcome->capsae, outcome->yields_values);
    pop_run_frame();
    if (out) out->error = take_run_error();
    return out;
}

class ListingShortcut : public ::testing::TestWithParam<const char*> {};

TEST_P(ListingShortcut, ListsAsTheGeneralRoadDoes) {
    auto json = parse_json(kLibrary);
    ASSERT_TRUE(json);
    const Query query = parsed(GetParam());
    std::optional<Ending> fast = listed(query, *json);
    ASSERT_TRUE(fast) << GetParam() << ": the shortcut declined";
    EXPECT_EQ(*fast, general_road(query, *json)) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(
    Queries, ListingShortcut,
    ::testing::Values("/library/book/*", "//book", "//y", "//x//y", "//x/y", "//*", "^/library/*/book",
                      "/library/book/*[::kind = \"novel\"]", "//*[::kind = \"novel\"][::year > 2000]",
                      "/a/*[::b > 1]", "//tags/*$",
                      // Projected fields, missing ones, and a field this build cannot read.
                      "/library/book/*::title", "//*::kind", "//book/*::year", "/library/book/*:::size",
                      "/nothing/here", "//book[::kind = \"epic\"]::title"));

TEST(ListingShortcut, LeavesOtherShapesToTheGeneralRoad) {
    auto json = parse_json(kLibrary);
    ASSERT_TRUE(json);
    for (const char* text : {"/library/book/*[1]", "//?book", "/library/book/* | count", "/library/book/* @| count",
                             "$$.x/library", "/library/book/*(/title)"}) {
        EXPECT_FALSE(listed(parsed(text), *json)) << text;
    }
    // Inside a scope or under a join the path is not walked.
    const Query nested = parsed("//book");
    EXPECT_EQ(plan_query(nested, PlanPlace{false, false, false}).road, Road::General);
}

TEST(CountingShortcut, LeavesOtherShapesToTheGeneralRoad) {
    auto json = parse_json(kLibrary);
    ASSERT_TRUE(json);
    for (const char* text : {"/library/book/*[1] @| count", "//?book @| count", "/library/book/* | count",
                             "/library/book/* @| count @| count", "/library/book/*::year @| sum",
                             "/library/book/* @| sort_by(::title) @| count"}) {
        EXPECT_FALSE(shortcut(parsed(text), *json)) << text;
    }
}

TEST(CountingShortcut, NoWalkInsideAScopeOrUnderAJoin) {
    auto json = parse_json(kLibrary);
    ASSERT_TRUE(json);
    const Query query = parsed("//book @| count");
    const QueryPlan plan = plan_query(query, PlanPlace{false, false, false});
    push_run_frame();
    QueryState state;
    const OperandScope scope;
    EXPECT_FALSE(count_by_shortcut(plan, *json, json->root(), state, &scope));
    pop_run_frame();
    EXPECT_FALSE(take_run_error());
}

// r with a shared child: s is listed under both p and q, as a graph may list it.
navtest::LinkTreeAdapter shared_child() {
    navtest::LinkTreeAdapter g;
    const NodeId r = g.add(std::nullopt, "r");
    const NodeId p = g.add(r, "p");
    const NodeId q = g.add(r, "p");
    const NodeId s = g.add(p, "s");
    g.add(q, "s");
    g.set_children(q, {s, 4});
    return g;
}

TEST(CountingShortcut, ANodeReachedTwiceCountsOnce) {
    const navtest::LinkTreeAdapter g = shared_child();
    for (const char* text : {"/p/s @| count", "/*/* @| count", "//s @| count"}) {
        const Query query = parsed(text);
        std::optional<Ending> fast = shortcut(query, g);
        ASSERT_TRUE(fast) << text;
        EXPECT_EQ(*fast, general_road(query, g)) << text;
    }
}

TEST(ListingShortcut, ANodeReachedTwiceIsListedOnce) {
    const navtest::LinkTreeAdapter g = shared_child();
    for (const char* text : {"/p/s", "/*/*", "//s"}) {
        const Query query = parsed(text);
        std::optional<Ending> fast = listed(query, g);
        ASSERT_TRUE(fast) << text;
        EXPECT_EQ(*fast, general_road(query, g)) << text;
    }
}

TEST(CountingShortcut, TheAdapterCountsTheLastStepBelowOneNamedNode) {
    navtest::LinkTreeAdapter g;
    const NodeId r = g.add(std::nullopt, "r");
    const NodeId a = g.add(r, "a");
    g.add(a, "b");
    std::vector<std::pair<NodeId, std::string>> asked;
    g.count_answer = [&](NodeId node, const StepRequest& request) -> std::optional<std::uint64_t> {
        std::string text = request.name ? std::string(*request.name) : "*";
        if (request.descendants) text = "//" + text;
        static constexpr const char* kOperators[] = {"=", "!=", "<", "<=", ">", ">=", "*="};
        for (const StepValueTest& test : request.tests)
            text += "[" + std::string(test.property) + (test.through.empty() ? "" : "-->") +
                    std::string(test.through) + kOperators[test.op] + value_display(*test.value) + "]";
        asked.emplace_back(node, text);
        return 41;
    };
    struct Case {
        const char* query;
        std::string request;
    };
    for (const Case& c : {Case{"/a/b @| count", "b"}, Case{"/a//* @| count", "//*"},
                          Case{"/a/b[::k = \"v\"] @| count", "b[k=v]"}, Case{"/a/b[::k > 1] @| count", "b[k>1]"},
                          Case{"/a/b[::k != true] @| count", "b[k!=true]"},
                          Case{"/a/b[::k-->::j = 2] @| count", "b[k-->j=2]"}}) {
        asked.clear();
        std::optional<Ending> fast = shortcut(parsed(c.query), g);
        ASSERT_TRUE(fast) << c.query;
        EXPECT_EQ(fast->topics, std::vector<std::string>{"41"}) << c.query;
        EXPECT_EQ(fast->nodes, std::vector<NodeId>{r}) << c.query;
        EXPECT_EQ(asked, (std::vector<std::pair<NodeId, std::string>>{{a, c.request}})) << c.query;
    }
    // Inside an enclosing scope the adapter still counts, and the stage ordinal stays as it was.
    {
        push_run_frame();
        set_current_ord(kEarlierStages, 0);
        QueryState state;
        const OperandScope scope;
        asked.clear();
        const Query query = parsed("/a/b @| count");
        const QueryPlan plan = plan_query(query, PlanPlace{false, false, false});
        std::optional<QueryRunOutcome> nested = count_by_shortcut(plan, g, r, state, &scope);
        ASSERT_TRUE(nested);
        EXPECT_EQ(asked.size(), 1u);
        EXPECT_EQ(current_ord(), kEarlierStages + 1);
        pop_run_frame();
    }
    // A projection, or a last step with a condition the adapter is not offered, is walked too.
    for (const char* text : {"/a/b::name @| count", "/a/b[::k == \"x*\"] @| count", "/a/b[::k = ::j] @| count",
                             "/a/b[::k = null] @| count", "/a/b[::k-->x::j = 2] @| count"}) {
        asked.clear();
        ASSERT_TRUE(shortcut(parsed(text), g)) << text;
        EXPECT_TRUE(asked.empty()) << text;
    }
    // Two children named a: no single node to ask, so the walk counts.
    g.add(r, "a");
    asked.clear();
    std::optional<Ending> walked = shortcut(parsed("/a/b @| count"), g);
    ASSERT_TRUE(walked);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(walked->topics, std::vector<std::string>{"1"});
}

}  // namespace
}  // namespace tolvo
