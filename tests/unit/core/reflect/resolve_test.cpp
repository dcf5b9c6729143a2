#include "core/reflect/resolve.h"

#include <gtest/gtest.h>

namespace tolvo {
namespace {

TolvoTree tree_of(const std::string& query) {
    auto tree = TolvoTree::from_query_text(query);
    EXPECT_TRUE(tree) << query << ": " << (tree ? "" : tree.error().display());
    return tree ? std::move(*tree) : TolvoTree{};
}

std::vector<NodeId> nodes_named(const TolvoTree& tree, std::string_view kind) {
    std::vector<NodeId> out;
    for (NodeId id = 0; id < tree.nodes.size(); ++id)
        if (tree.nodes[id].name == kind) out.push_back(id);
    return out;
}

// Where the n-th recall (from 0) resolves: the kind and "name" of the target, or "none".
std::string target_of(const TolvoTree& tree, std::size_t n, std::string_view kind = "recall",
                      std::string_view property = "ref") {
    const std::vector<NodeId> from = nodes_named(tree, kind);
    if (n >= from.size()) return "no such node";
    const std::optional<NodeId> target = tree.resolve(from[n], property, std::nullopt);
    if (!target) return "none";
    std::string out = tree.nodes[*target].name.value_or("?");
    if (const Value* name = tree.find_property(*target, "name")) out += " " + name->as_text();
    return out + " #" + std::to_string(*target);
}

struct RecallCase {
    const char* query;
    std::size_t recall;
    const char* expected;  // kind and name of the target, without its id; or "none"
};

class RegisterReferences : public ::testing::TestWithParam<RecallCase> {};

TEST_P(RegisterReferences, ResolveToTheSettingNode) {
    const TolvoTree tree = tree_of(GetParam().query);
    std::string got = target_of(tree, GetParam().recall);
    if (const std::size_t hash = got.find(" #"); hash != std::string::npos) got.resize(hash);
    EXPECT_EQ(got, GetParam().expected) << GetParam().query;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RegisterReferences,
    ::testing::Values(
        RecallCase{"/a | .k | $.k", 0, "push k"},
        // Two pushes of one name before the recall: the later one.
        RecallCase{"/a | .k | /b | .k(1) | $.k", 0, "expr-push k"},
        // A push after the recall in the same query is the last candidate, so it wins.
        RecallCase{"/a | .k | $.k | .k(2)", 0, "expr-push k"},
        RecallCase{"/a | .x | .y | $.", 0, "push y"},
        RecallCase{"/a | .x | .y | $.1", 0, "push x"},
        RecallCase{"/a | .x | .y | $.+2", 0, "push y"},
        RecallCase{"/a | .x | $.0", 0, "none"},
        RecallCase{"/a | .x | $.5", 0, "none"},
        RecallCase{"/a | .x1 | $.x1", 0, "push x1"},
        RecallCase{"/a | .x | $.y", 0, "none"},
        // Subcontexts set registers too; aggregate and record pushes do not.
        RecallCase{"/a | .s(/b) | $.s", 0, "subcontext s"},
        RecallCase{"/a @| .g(count) | $.g", 0, "none"},
        RecallCase{"/a | .r%(x = 1) | $.r", 0, "none"},
        // A sub-query sees the outer pushes before it and all of its own.
        RecallCase{"/a | .o | .s(/b | $.o) | .late", 0, "push o"},
        RecallCase{"/a | .s(/b | $.late) | .late", 0, "none"},
        RecallCase{"/a | .s(/b | $.in | .in)", 0, "push in"},
        // Only the "$." forms resolve.
        RecallCase{"/a | .x | @.", 0, "none"},
        RecallCase{"/a | .x | %.", 0, "none"}));

TEST(RegisterReferences, AggregateRecallsAndPeerRegistersNeverResolve) {
    const TolvoTree tree = tree_of("/a | .k @| $.k");
    EXPECT_EQ(target_of(tree, 0, "agg-recall"), "none");
    const TolvoTree peer = tree_of("/a | .k | /b:.k");
    EXPECT_EQ(target_of(peer, 0, "peer-reg"), "none");
    // Another property of a recall resolves nothing.
    const TolvoTree plain = tree_of("/a | .k | $.k");
    EXPECT_EQ(target_of(plain, 0, "recall", "name"), "none");
}

TEST(BranchReferences, ContextIndexCountsTheBranchesWhereTheyStand) {
    // The joined query's branch comes first: it is the outer query's first child.
    const TolvoTree tree = tree_of("/a <=> /b | $$1");
    const std::vector<NodeId> branches = nodes_named(tree, "branch");
    ASSERT_EQ(branches.size(), 2u);
    EXPECT_EQ(tree.nodes[branches[0]].parent, nodes_named(tree, "query").at(1));
    const std::vector<NodeId> contexts = nodes_named(tree, "context");
    ASSERT_EQ(contexts.size(), 1u);
    EXPECT_EQ(tree.resolve(contexts[0], "index", std::nullopt), branches[0]);
    EXPECT_FALSE(tree.resolve(contexts[0], "ref", std::nullopt));
}

TEST(BranchReferences, CollectBranchesTakesNestedQueriesWhereTheyStand) {
    TolvoTree tree;
    const NodeId outer = tree.add_node("query", {}, 0);
    const NodeId first = tree.add_node("branch", {}, outer);
    const NodeId inner = tree.add_node("query", {}, outer);
    const NodeId nested = tree.add_node("branch", {}, inner);
    tree.add_node("pipeline", {}, outer);
    const NodeId last = tree.add_node("branch", {}, outer);
    EXPECT_EQ(collect_branches(tree, outer), (std::vector<NodeId>{first, nested, last}));
    const NodeId context = tree.add_node("context", {{"index", Value::make_int(3)}}, nested);
    EXPECT_EQ(tree.resolve(context, "index", std::nullopt), last);
    const NodeId zero = tree.add_node("context", {{"index", Value::make_int(0)}}, nested);
    EXPECT_FALSE(tree.resolve(zero, "index", std::nullopt));
    const NodeId beyond = tree.add_node("context", {{"index", Value::make_int(4)}}, nested);
    EXPECT_FALSE(tree.resolve(beyond, "index", std::nullopt));
}

TEST(RegisterReferences, ARecallOutsideAnyQueryResolvesNothing) {
    TolvoTree tree;
    tree.add_node("push", {{"name", Value::make_text("k")}}, 0);
    const NodeId recall = tree.add_node("recall", {{"ref", Value::make_text("$.k")}}, 0);
    EXPECT_FALSE(enclosing_query(tree, recall));
    EXPECT_FALSE(tree.resolve(recall, "ref", std::nullopt));
}

}  // namespace
}  // namespace tolvo
