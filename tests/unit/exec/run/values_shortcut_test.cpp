// The values shortcut of the top-level run: a path and one expression or record stage answer,
// value for value and failure for failure, what the general road answers, and every other shape
// is left to the general road.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/syntax/parse/parser.h"
#include "core/value/text.h"
#include "exec/run/counting.h"
#include "exec/run/driver.h"
#include "exec/run/entry.h"
#include "exec/run/frame.h"
#include "exec/run/query_plan.h"
#include "formats/json/adapter.h"

namespace tolvo::values_shortcut_test {
namespace {

constexpr const char* kLibrary = R"({"library": {"book": [{"kind": "novel", "title": "A", "year": 1990, "tags": ["x", "y"]},
                                                          {"kind": "poem", "title": "B", "year": 2005},
                                                          {"kind": "novel", "title": "C", "year": 2011,
                                                           "x": {"y": 1, "x": {"y": 2}}}],
                                                 "shelf": {"book": {"kind": "novel", "title": "D"}}},
                                     "a": [{"b": 1}, {"b": 2}, {"b": 3}]})";

struct Answer {
    std::vector<std::string> values;
    std::optional<std::string> error;
    friend bool operator==(const Answer&, const Answer&) = default;
};

void PrintTo(const Answer& a, std::ostream* os) {
    for (const std::string& v : a.values) *os << v << "; ";
    *os << a.error.value_or("no failure");
}

Answer answer_of(const ValueList& values) {
    Answer out;
    for (const Value& v : values) out.values.push_back(value_to_string(v));
    return out;
}

Query parsed(const char* text) {
    auto query = parse_query_text(text);
    EXPECT_TRUE(query) << text;
    return query ? std::move(*query) : Query{};
}

Answer general_road(const Query& query, const Adapter& adapter) {
    push_run_frame();
    QueryRunOutcome outcome = run_query(query, adapter, adapter.root(), nullptr, nullptr);
    RunEntryResult result = collect_run_results(std::move(outcome.capsae), outcome.yields_values);
    pop_run_frame();
    const ValueList* values = std::get_if<ValueList>(&result);
    EXPECT_TRUE(values) << "the general road gave nodes";
    Answer out = values ? answer_of(*values) : Answer{};
    out.error = take_run_error();
    return out;
}

// With a sink, the values go to it and the list the shortcut gives is empty.
std::optional<Answer> shortcut(const Query& query, const Adapter& adapter, bool sunk = false) {
    push_run_frame();
    QueryState state;
    ValueList taken;
    const ValueSink sink = [&taken](const Value& value) { taken.push_back(value); };
    const QueryPlan plan = plan_query(query, PlanPlace{true, true, true});
    std::optional<ValueList> values = values_by_shortcut(plan, adapter, adapter.root(), state, sunk ? &sink : nullptr);
    pop_run_frame();
    std::optional<Answer> out;
    if (values && sunk) {
        EXPECT_TRUE(values->empty());
    }
    if (values) out = answer_of(sunk ? taken : *values);
    std::optional<std::string> error = take_run_error();
    if (out) out->error = std::move(error);
    return out;
}

class ValuesShortcut : public ::testing::TestWithParam<const char*> {};

TEST_P(ValuesShortcut, AnswersAsTheGeneralRoadDoes) {
    auto json = parse_json(kLibrary);
    ASSERT_TRUE(json);
    const Query query = parsed(GetParam());
    std::optional<Answer> fast = shortcut(query, *json);
    ASSERT_TRUE(fast) << GetParam() << ": the shortcut declined";
    const Answer slow = general_road(query, *json);
    EXPECT_EQ(*fast, slow) << GetParam();
    EXPECT_EQ(shortcut(query, *json, true), fast) << GetParam() << ", handed to a sink";
}

INSTANTIATE_TEST_SUITE_P(
    Queries, ValuesShortcut,
    ::testing::Values("/library/book/* | ::title", "//book | ::title", "/library/book/* | ::year + 1",
                      "/library/book/* | ::tags", "/library/book/*[::kind = \"novel\"] | ::year + 0",
                      // The stage's position and the node's own origin.
                      "/library/book/* | $ord", "/library/book/* | :::@origin",
                      "/library/book/* | %(n = $ord; t = ::title)", "/library/book/* | %(o = :::@origin; k = ::kind)",
                      "/library/book/* | %%(t = ::title; y = ::year)", "//*[::kind = \"novel\"] | %(t = ::title)",
                      // A nested query per node, a field the build cannot read, nothing reached.
                      "/library/book/* | (/tags/* @| count)", "/library/book/* | %(n = (/tags/* @| count))",
                      "/library/book/* | :::size", "/library/book/* | %(s = :::size; t = ::title)",
                      "/nothing/here | ::title", "/a/* | %(b = ::b; c = ::c)",
                      // Fields whose names come from each node, so that one node's record
                      // differs from the last one's; fields that fail for some nodes only,
                      // between nodes whose records are made.
                      "/library/book/* | %(@(::kind; ::title) = @(::year; ::tags))",
                      "/library/book/* | %(novel = 0; @(::kind) = @(::year))",
                      "/library/book/* | %%(novel = 0; @(::kind) = @(::year))",
                      "/library/book/* | %(@(::kind; ::title) = ::tags)",
                      // A record stage, or a path to a property, closed over the values it makes.
                      "/library/book/* | %(t = ::title; x = ::x) @| jsonl", "/library/book/* | %(t = ::tags) @| json",
                      "/library/book/* | %(@(::kind) = ::tags) @| jsonl", "/library/book/*::title @| jsonl",
                      "//book::tags @| jsonl", "/library/book/*::x @| json", "/library/book/*::year @| mean",
                      "/library/book/*::nope @| jsonl", "/nothing/here::title @| jsonl",
                      "/library/book/*::tags @| join(\"-\")",
                      // A path to a property alone.
                      "/library/book/*::title", "//book::tags", "/library/book/*::x", "/nothing/here::title"));

TEST(ValuesShortcut, LeavesOtherShapesToTheGeneralRoad) {
    auto json = parse_json(kLibrary);
    ASSERT_TRUE(json);
    for (const char* text : {"/library/book/*", "/library/book/*[1] | ::title", "/library/book/*::title | ::year",
                             "/library/book/* | ::title | ::year", "/library/book/* @| count",
                             "/library/book/* | /tags/*", "/library/book/* | %(all = @*)",
                             "/library/book/* | %(all = @*::title)"}) {
        EXPECT_FALSE(shortcut(parsed(text), *json)) << text;
    }
}

}  // namespace
}  // namespace tolvo::values_shortcut_test
