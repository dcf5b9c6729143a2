#include "core/reflect/siblings.h"

#include <gtest/gtest.h>

namespace tolvo {
namespace {

TEST(SameNameSiblings, AbsentNamesMatchEachOtherOnly) {
    TolvoTree tree;
    const NodeId a = tree.add_node(std::nullopt, {}, 0);
    const NodeId b = tree.add_node("x", {}, 0);
    const NodeId c = tree.add_node(std::nullopt, {}, 0);
    const NodeId d = tree.add_node("x", {}, 0);
    const std::vector<NodeId>& kids = tree.nodes[0].children;
    EXPECT_EQ(same_name_siblings(tree.nodes, kids, a), (std::vector<NodeId>{a, c}));
    EXPECT_EQ(same_name_siblings(tree.nodes, kids, d), (std::vector<NodeId>{b, d}));
    // An id outside the table has no siblings.
    EXPECT_TRUE(same_name_siblings(tree.nodes, kids, 99).empty());
}

}  // namespace
}  // namespace tolvo
