// The pairwise built-ins as commands: the whole-context form after "@|", which reduces the context
// to one capsa holding the measure, and the per-capsa form after "|", which measures each group
// capsa's members.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exec/commands/pairwise.h"
#include "support/query_lines.h"

namespace tolvo {
namespace {

// Row 2 has a text for `a`, row 4 no `a` at all: numeric measures leave both out.
constexpr const char* kRows = R"({"rows": [{"a": 1, "b": 2}, {"a": 2, "b": 4}, {"a": "x", "b": 1},
                                          {"a": 3, "b": 6}, {"b": 5}]})";

// Predictions `y` against truths `t`; the last row has no prediction and is left out, while
// false and 0 are labels like any other.
constexpr const char* kLabels = R"({"p": [{"y": true, "t": true}, {"y": true, "t": false},
                                          {"y": false, "t": 0}, {"t": true}]})";

struct LinesCase {
    const char* query;
    const char* input;
    std::vector<std::string> lines;
};

class PairwiseLines : public ::testing::TestWithParam<LinesCase> {};

TEST_P(PairwiseLines, GiveTheMeasure) {
    const LinesCase& c = GetParam();
    EXPECT_EQ(run_lines(c.query, c.input), c.lines) << c.query;
}

INSTANTIATE_TEST_SUITE_P(
    WholeContext, PairwiseLines,
    ::testing::Values(
        LinesCase{"/rows/* @| corr(::a; ::b)", kRows, {"1"}},
        LinesCase{"/rows/* | ::a | .x | ::b | .y @| corr($.x; $.y)", kRows, {"1"}},
        LinesCase{"/rows/* @| spearman(::a; ::b)", kRows, {"1"}},
        LinesCase{"/rows/* @| delta(::a; ::b)", kRows, {"2"}},
        // The third capsa is position 3 although the second-to-last gives no pair: y = 1, 2, 4.
        LinesCase{"/rows/* @| corr(::a; $ord)", kRows, {"0.9819805060619659"}},
        // Labels: (1, 2), (2, 4), (x, 1), (3, 6); p_o = 0, p_e = 1/8.
        LinesCase{"/rows/* @| kappa(::a; ::b)", kRows, {"-0.14285714285714285"}},
        LinesCase{"/p/* @| precision(::y; ::t)", kLabels, {"0.5"}},
        LinesCase{"/p/* @| recall(::y; ::t)", kLabels, {"1"}},
        LinesCase{"/p/* @| f1(::y; ::t)", kLabels, {"0.6666666666666666"}},
        LinesCase{"/rows/0 @| corr(::a; ::b)", kRows, {""}},
        LinesCase{"/rows/0 @| kappa(::a; ::b)", kRows, {"0"}},
        LinesCase{"/nothing/* @| corr(::a; ::b)", kRows, {""}},
        LinesCase{"/rows/* @| corr(::a; ::b) @| count", kRows, {"1"}}));

INSTANTIATE_TEST_SUITE_P(
    PerCapsaWithoutGroups, PairwiseLines,
    ::testing::Values(LinesCase{"/rows/* | corr(::a; ::b)", kRows, {"", "", "", "", ""}},
                      LinesCase{"/p/* | kappa(::y; ::t)", kLabels, {"", "", "", ""}}));

struct DrivenRun {
    CapsaList capsae;
    std::optional<std::string> error;
};

DrivenRun drive(const JsonAdapter& doc, const std::string& text) {
    auto query = parse_query_text(text);
    EXPECT_TRUE(query) << text;
    if (!query) return {};
    push_run_frame();
    QueryRunOutcome outcome = drive_query(*query, doc, doc.root());
    pop_run_frame();
    return {std::move(outcome.capsae), take_run_error()};
}

NodeId at(const JsonAdapter& doc, const char* pointer) { return *doc.node_at_pointer(doc.root(), pointer); }

// The one result capsa stands at the first capsa's node and holds every capsa's provenance,
// the skipped ones included, and nothing else of them.
TEST(PairStatistics, OneCapsaAtTheFirstNodeWithTheWholeProvenance) {
    auto doc = parse_json(kRows);
    ASSERT_TRUE(doc);
    const DrivenRun run = drive(*doc, "/rows/* @| corr(::a; ::b)");
    ASSERT_FALSE(run.error) << *run.error;
    ASSERT_EQ(run.capsae.size(), 1u);
    const Capsa& out = run.capsae.front();
    EXPECT_EQ(out.node, at(*doc, "/rows/0"));
    ASSERT_TRUE(out.topic);
    EXPECT_EQ(value_to_string(*out.topic), "1");
    std::vector<NodeId> nodes;
    for (const ProvenanceEntry& e : out.provenance.entries) nodes.push_back(e.node);
    EXPECT_EQ(nodes, (std::vector<NodeId>{at(*doc, "/rows/0"), at(*doc, "/rows/1"), at(*doc, "/rows/2"),
                                          at(*doc, "/rows/3"), at(*doc, "/rows/4")}));
    EXPECT_TRUE(provenance_parts(out.provenance).empty());
    EXPECT_TRUE(out.registers.empty());
    EXPECT_TRUE(out.members.empty());
}

TEST(PairStatistics, ProvenanceHoldsEightEntriesAndCountsTheRest) {
    std::string json = "[";
    for (int i = 0; i < 20; ++i) json += std::string(i ? "," : "") + std::to_string(i);
    json += "]";
    auto doc = parse_json(json.c_str());
    ASSERT_TRUE(doc);
    const DrivenRun run = drive(*doc, "/* @| corr($ord; $ord)");
    ASSERT_EQ(run.capsae.size(), 1u);
    ASSERT_TRUE(run.capsae[0].topic);
    EXPECT_EQ(value_to_string(*run.capsae[0].topic), "1");
    EXPECT_EQ(run.capsae[0].provenance.entries.size(), 8u);
    EXPECT_EQ(run.capsae[0].provenance.elided, 12u);
}

TEST(PairStatistics, AnEmptyContextGivesOneNullCapsaAtTheRoot) {
    auto doc = parse_json(kRows);
    ASSERT_TRUE(doc);
    const DrivenRun run = drive(*doc, "/nothing/* @| kappa(::a; ::b)");
    ASSERT_EQ(run.capsae.size(), 1u);
    EXPECT_EQ(run.capsae[0].node, doc->root());
    ASSERT_TRUE(run.capsae[0].topic);
    EXPECT_TRUE(run.capsae[0].topic->is_null());
    EXPECT_TRUE(run.capsae[0].provenance.entries.empty());
}

// Group capsae as a grouping command leaves them: a topic standing for the group, the member
// capsae inside.
Capsa group_of(const JsonAdapter& doc, const char* key, std::vector<const char*> pointers) {
    Capsa group = new_capsa(at(doc, pointers.front()), Value::make_text(key));
    group.provenance = provenance_of_node(group.node, 2);
    CapsaList members;
    for (const char* pointer : pointers) members.push_back(new_capsa(at(doc, pointer), std::nullopt));
    group.members = std::move(members);
    return group;
}

const Command& stage_command(const Query& query) { return query.stages.back().as<CmdStage>()->command; }

struct GroupCase {
    const char* call;
    std::vector<std::string> topics;  // per capsa: the three groups, then a capsa without members
};

class PairwisePerGroup : public ::testing::TestWithParam<GroupCase> {};

TEST_P(PairwisePerGroup, MeasuresEachGroupsMembers) {
    const GroupCase& c = GetParam();
    auto doc = parse_json(kRows);
    ASSERT_TRUE(doc);
    auto query = parse_query_text(std::string("/rows/* | ") + c.call);
    ASSERT_TRUE(query);
    CapsaList capsae;
    capsae.push_back(group_of(*doc, "even", {"/rows/0", "/rows/1", "/rows/3"}));
    capsae.push_back(group_of(*doc, "odd", {"/rows/2", "/rows/4"}));
    capsae.push_back(group_of(*doc, "two", {"/rows/1", "/rows/2"}));
    capsae.push_back(new_capsa(at(*doc, "/rows/4"), Value::make_int(7)));
    const CapsaList before = capsae;
    push_run_frame();
    const CapsaList out = pairwise_closing(stage_command(*query), std::move(capsae), StageContext{*doc});
    pop_run_frame();
    EXPECT_FALSE(take_run_error());
    ASSERT_EQ(out.size(), before.size());
    std::vector<std::string> topics;
    for (std::size_t i = 0; i < out.size(); ++i) {
        ASSERT_TRUE(out[i].topic);
        topics.push_back(value_to_string(*out[i].topic));
        EXPECT_TRUE(out[i].members.empty());
        EXPECT_EQ(out[i].node, before[i].node);
        EXPECT_EQ(out[i].provenance.entries, before[i].provenance.entries);
    }
    EXPECT_EQ(topics, c.topics) << c.call;
}

INSTANTIATE_TEST_SUITE_P(
    Groups, PairwisePerGroup,
    ::testing::Values(
        // The "odd" group has no numeric pair; "two" has one pair, too few for a correlation.
        GroupCase{"corr(::a; ::b)", {"1", "", "", ""}},
        // Positions count inside the group: 1, 2, 3 against b = 2, 4, 6; 1, 2 against 1, 5;
        // 1, 2 against 4, 1.
        GroupCase{"corr($ord; ::b)", {"1", "1", "-1", ""}},
        GroupCase{"delta(::a; ::b)", {"2", "", "", ""}},
        // Labels keep the text "x" and leave out only the missing `a`; in "even" the label 2 is
        // a first and a second value once each, so p_e = 1/9.
        GroupCase{"kappa(::a; ::b)", {"-0.125", "0", "0", ""}}));

}  // namespace
}  // namespace tolvo
