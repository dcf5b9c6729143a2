#include "exec/run/capsa.h"

#include <gtest/gtest.h>

#include <memory>

namespace tolvo {
namespace {

Capsa sample_capsa() {
    Capsa parent = new_capsa(3, Value::make_int(1));
    parent.registers.push_back({provenance_of_node(3, 1), std::string("a"), Value::make_text("x"), 3, 1});
    parent.captures = {"c1"};
    parent.named_captures = {{"n", "t"}};
    parent.marks = {{std::nullopt, 1}, {std::string("m"), 2}};
    parent.bound_nodes = {std::nullopt, NodeId{8}};
    parent.edges = {{"ref", 1, 3}};
    CapsaList members;
    members.push_back(new_capsa(11, std::nullopt));
    parent.members = std::move(members);
    return parent;
}

TEST(Capsa, NewCapsaIsEmptyButForNodeAndTopic) {
    Capsa c = new_capsa(7, std::nullopt);
    EXPECT_EQ(c.node, 7u);
    EXPECT_FALSE(c.topic);
    EXPECT_TRUE(c.registers.empty());
    EXPECT_TRUE(c.members.empty());
    EXPECT_TRUE(c.provenance.entries.empty());
    EXPECT_EQ(c.provenance.elided, 0u);
}

TEST(Capsa, DeriveCopiesTheSixListsAndStartsWithoutMembers) {
    Capsa parent = sample_capsa();
    Capsa child = derive_capsa(inherited_state(parent), 9, std::nullopt, provenance_of_node(9, 2));
    EXPECT_EQ(child.node, 9u);
    EXPECT_FALSE(child.topic);
    EXPECT_TRUE(child.members.empty());
    ASSERT_EQ(child.registers.size(), 1u);
    EXPECT_EQ(child.registers[0].name, "a");
    EXPECT_TRUE(values_equal(child.registers[0].value, Value::make_text("x")));
    EXPECT_EQ(child.captures, parent.captures);
    EXPECT_EQ(child.named_captures, parent.named_captures);
    EXPECT_EQ(child.marks, parent.marks);
    EXPECT_EQ(child.bound_nodes, parent.bound_nodes);
    EXPECT_EQ(child.edges, parent.edges);
    EXPECT_EQ(child.provenance.entries, (std::vector<ProvenanceEntry>{{9, 2}}));
}

TEST(Capsa, CloneIsIndependentOfItsSource) {
    Capsa source = sample_capsa();
    {
        Capsa copy = clone_capsa(source);
        EXPECT_EQ(copy.members.size(), 1u);
        copy.registers.clear();
        copy.members.clear();
    }
    EXPECT_EQ(source.registers.size(), 1u);
    EXPECT_EQ(source.members.size(), 1u);
    EXPECT_EQ(source.members[0].node, 11u);
}

TEST(Capsa, DeeplyNestedGroupsAreReleasedWithoutRecursion) {
    Capsa top = new_capsa(0, std::nullopt);
    for (int i = 0; i < 200000; ++i) {
        Capsa outer = new_capsa(static_cast<NodeId>(i), std::nullopt);
        CapsaList members;
        members.push_back(std::move(top));
        outer.members = std::move(members);
        top = std::move(outer);
    }
    // Leaving scope must not overflow the stack.
}

TEST(Capsa, MembersShareOneListUntilTakenApart) {
    auto list = std::make_shared<CapsaList>();
    for (NodeId node : {1, 2, 3, 4}) list->push_back(new_capsa(node, std::nullopt));
    Capsa window = new_capsa(0, std::nullopt);
    window.members = CapsaMembers(list, 1, 3);
    ASSERT_EQ(window.members.size(), 2u);
    EXPECT_EQ(window.members[0].node, 2u);
    // Taking the run of a shared list copies it; the list stays whole for its other holders.
    CapsaList taken = window.members.take();
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[1].node, 3u);
    EXPECT_TRUE(window.members.empty());
    EXPECT_EQ(list->size(), 4u);
    // The only holder of a whole list gets it without a copy.
    window.members = std::move(taken);
    const Capsa* first = &window.members[0];
    CapsaList moved = window.members.take();
    EXPECT_EQ(moved.data(), first);
    // A moved-from list shows no members.
    Capsa group = new_capsa(0, std::nullopt);
    group.members = CapsaMembers(list, 0, 4);
    Capsa other = std::move(group);
    EXPECT_TRUE(group.members.empty());
    EXPECT_EQ(other.members.size(), 4u);
}

TEST(Capsa, ValuesSpreadOverClonesOfTheTemplate) {
    Capsa templ = sample_capsa();
    Provenance given = provenance_of_node(5, 4);
    CapsaList out = capsae_from_values(templ, {Value::make_int(1), Value::make_text("b")}, given);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_TRUE(values_equal(*out[1].topic, Value::make_text("b")));
    EXPECT_EQ(out[0].provenance.entries, given.entries);
    EXPECT_EQ(out[0].node, templ.node);
    EXPECT_EQ(out[0].marks, templ.marks);
    EXPECT_EQ(out[0].registers.size(), 1u);
}

TEST(Capsa, ArrivedEdgesStayDistinct) {
    std::vector<ArrivedEdge> edges{{"ref", 1, 2}, {"ref", 1, 2}, {"ref", 2, 2}, {"cite", 1, 2}, {"ref", 2, 2}};
    keep_distinct_edges(edges);
    EXPECT_EQ(edges, (std::vector<ArrivedEdge>{{"ref", 1, 2}, {"ref", 2, 2}, {"cite", 1, 2}}));
}

TEST(Capsa, RepeatAbsorbsProvenanceOfCapsaAndRegisters) {
    Capsa kept = new_capsa(1, std::nullopt);
    Capsa repeat = new_capsa(1, std::nullopt);
    for (NodeId n = 0; n < 6; ++n) provenance_add_entry(kept.provenance, n, 0);
    for (NodeId n = 4; n < 10; ++n) provenance_add_entry(repeat.provenance, n, 0);
    repeat.provenance.elided = 2;
    kept.registers.push_back({provenance_of_node(1, 0), std::nullopt, Value::make_int(1), 1, 0});
    repeat.registers.push_back({provenance_of_node(2, 0), std::nullopt, Value::make_int(1), 1, 0});
    repeat.registers.push_back({provenance_of_node(3, 0), std::nullopt, Value::make_int(2), 1, 0});
    absorb_repeat_capsa(kept, repeat);
    EXPECT_EQ(kept.provenance.entries.size(), 8u);
    EXPECT_EQ(kept.provenance.elided, 2u + 2u);
    ASSERT_EQ(kept.registers.size(), 1u);
    EXPECT_EQ(kept.registers[0].provenance.entries, (std::vector<ProvenanceEntry>{{1, 0}, {2, 0}}));
}

}  // namespace
}  // namespace tolvo
