#include "exec/navigate/step_results.h"

#include <gtest/gtest.h>

namespace tolvo {
namespace {

struct DedupeCase {
    std::vector<NodeId> input;
    std::vector<NodeId> expected;
};

class DedupeNodeIds : public ::testing::TestWithParam<DedupeCase> {};

TEST_P(DedupeNodeIds, KeepsFirstOccurrences) {
    std::vector<NodeId> ids = GetParam().input;
    dedupe_node_ids(ids);
    EXPECT_EQ(ids, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, DedupeNodeIds,
                         ::testing::Values(DedupeCase{{5, 3, 5, 1, 3}, {5, 3, 1}}, DedupeCase{{}, {}},
                                           DedupeCase{{7, 7, 7}, {7}},
                                           DedupeCase{{~0ull, 0, ~0ull, 1}, {~0ull, 0, 1}},
                                           DedupeCase{{1, 4, 9}, {1, 4, 9}}, DedupeCase{{1, 4, 4, 9}, {1, 4, 9}},
                                           DedupeCase{{1, 4, 9, 4}, {1, 4, 9}}));

TEST(DedupeNodeIds, ALongListKeepsEveryFirstOccurrence) {
    // Descending, then every id again: the table of positions grows many times over.
    std::vector<NodeId> ids;
    std::vector<NodeId> expected;
    for (NodeId id = 5000; id-- > 0;) expected.push_back(id * 7919);
    ids = expected;
    ids.insert(ids.end(), expected.rbegin(), expected.rend());
    dedupe_node_ids(ids);
    EXPECT_EQ(ids, expected);
}

struct DepthCase {
    std::uint8_t mode;
    std::vector<NodeId> expected;
};

class SelectByDepth : public ::testing::TestWithParam<DepthCase> {};

TEST_P(SelectByDepth, KeepsTheChosenDepth) {
    // a=1 at depth 2, b=2 and c=3 at depth 1, d=4 at depth 3, and b again at depth 1.
    std::vector<DepthPair> pairs{{1, 2}, {2, 1}, {3, 1}, {4, 3}, {2, 1}};
    EXPECT_EQ(select_by_depth(pairs, GetParam().mode), GetParam().expected);
    EXPECT_TRUE(select_by_depth({}, GetParam().mode).empty());
}

INSTANTIATE_TEST_SUITE_P(Modes, SelectByDepth,
                         ::testing::Values(DepthCase{0, {1, 2, 3, 4, 2}}, DepthCase{1, {2, 3, 2}},
                                           DepthCase{2, {4}}, DepthCase{9, {4}}));

TEST(CapsaeAtNode, AnswersAscendingPositionsAndBuildsOnce) {
    std::vector<Capsa> capsae;
    for (NodeId n : {4, 9, 4, 2, 4}) capsae.push_back(new_capsa(n, std::nullopt));
    CapsaNodeIndex index;
    EXPECT_FALSE(index.built());
    auto at4 = capsae_at_node(capsae, index, 4);
    EXPECT_EQ(std::vector<std::size_t>(at4.begin(), at4.end()), (std::vector<std::size_t>{0, 2, 4}));
    EXPECT_TRUE(index.built());
    EXPECT_TRUE(capsae_at_node(capsae, index, 5).empty());
    auto again = capsae_at_node(capsae, index, 4);
    EXPECT_EQ(again.data(), at4.data());  // same storage: not rebuilt
}

LabelMatcher label(const char* text, bool negated = false) { return {Matcher::name(text), negated}; }

struct LabelCase {
    const char* label;
    LabelSelection alts;
    Matcher matcher;
    std::vector<Link> expected;
};

class GroupLabelsByNode : public ::testing::TestWithParam<LabelCase> {};

TEST_P(GroupLabelsByNode, Selects) {
    // Node 7 is reached by links labelled a and b, node 8 only by a.
    const std::vector<Link> links{{"a", 7}, {"a", 8}, {"b", 7}};
    Step step;
    step.alts = GetParam().alts;
    step.matcher = GetParam().matcher;
    EXPECT_EQ(group_labels_by_node(step, links), GetParam().expected) << GetParam().label;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GroupLabelsByNode,
    ::testing::Values(
        LabelCase{"no compound, any", {}, Matcher::any(), {{"a", 7}, {"a", 8}, {"b", 7}}},
        LabelCase{"no compound, name", {}, Matcher::name("b"), {{"b", 7}}},
        LabelCase{"a and b", {{label("a")}, {label("b")}}, Matcher::any(), {{"a", 7}}},
        LabelCase{"a and not b", {{label("a")}, {label("b", true)}}, Matcher::any(), {{"a", 8}}},
        LabelCase{"b or c", {{label("c"), label("b")}}, Matcher::any(), {{"a", 7}}},
        LabelCase{"compound ignores matcher", {{label("a")}}, Matcher::name("zzz"), {{"a", 7}, {"a", 8}}}));

ClosureState walk(std::vector<NodeId> trail, NodeId node, NodeId prov_node) {
    ClosureState w;
    w.trail = std::move(trail);
    w.node = node;
    w.registers.push_back({provenance_of_node(prov_node, 1), std::string("r"), Value::make_int(1), node, 1});
    return w;
}

TEST(DedupeMergingProvenance, RepeatsMergeRegisterProvenance) {
    std::vector<ClosureState> walks{walk({1, 2}, 2, 100), walk({1, 3}, 2, 101), walk({1, 2}, 2, 102)};
    auto out = dedupe_merging_provenance(std::move(walks));
    ASSERT_EQ(out.size(), 2u);  // different trails stay apart
    EXPECT_EQ(out[0].registers[0].provenance.entries, (std::vector<ProvenanceEntry>{{100, 1}, {102, 1}}));
    EXPECT_EQ(out[1].trail, (std::vector<NodeId>{1, 3}));
}

TEST(DedupeMergingProvenance, FullRegisterCountsTheRestAndSaturates) {
    ClosureState kept = walk({1}, 1, 0);
    for (NodeId n = 1; n < 8; ++n) provenance_add_entry(kept.registers[0].provenance, n, 1);
    kept.registers[0].provenance.elided = 4294967290u;
    ClosureState repeat = walk({1}, 1, 50);
    provenance_add_entry(repeat.registers[0].provenance, 51, 1);
    repeat.registers[0].provenance.elided = 10;
    auto out = dedupe_merging_provenance({kept, repeat});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].registers[0].provenance.entries.size(), 8u);
    EXPECT_EQ(out[0].registers[0].provenance.elided, 4294967295u);
}

struct KeyCase {
    const char* label;
    void (*change)(ClosureState&);
    bool repeats;
};

class WalkKeyParts : public ::testing::TestWithParam<KeyCase> {};

TEST_P(WalkKeyParts, DecideRepeats) {
    ClosureState a = walk({1, 2}, 2, 100);
    a.edge = ArrivedEdge{"ref", 1, 2};
    ClosureState b = a;
    GetParam().change(b);
    EXPECT_EQ(dedupe_merging_provenance({a, b}).size(), GetParam().repeats ? 1u : 2u) << GetParam().label;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WalkKeyParts,
    ::testing::Values(
        KeyCase{"register provenance only", [](ClosureState& w) { w.registers[0].provenance = provenance_of_node(7, 7); }, true},
        KeyCase{"same display text", [](ClosureState& w) { w.registers[0].value = Value::make_text("1"); }, true},
        KeyCase{"register name", [](ClosureState& w) { w.registers[0].name = "s"; }, false},
        KeyCase{"register value", [](ClosureState& w) { w.registers[0].value = Value::make_int(2); }, false},
        KeyCase{"marks", [](ClosureState& w) { w.marks.push_back({std::string("m"), 2}); }, false},
        KeyCase{"edge label", [](ClosureState& w) { w.edge->label = "cite"; }, false},
        KeyCase{"no edge", [](ClosureState& w) { w.edge.reset(); }, false},
        KeyCase{"node", [](ClosureState& w) { w.node = 3; }, false}));

}  // namespace
}  // namespace tolvo
