#include "exec/run/macro_expansion.h"

#include <gtest/gtest.h>

#include "core/reflect/builders.h"
#include "core/syntax/parse/parser.h"
#include "core/value/text.h"
#include "exec/run/frame.h"
#include "formats/json/adapter.h"
#include "support/query_lines.h"

namespace tolvo {
namespace {

std::shared_ptr<const Adapter> json(const char* text) {
    auto parsed = parse_json(text);
    EXPECT_TRUE(parsed);
    return std::make_shared<JsonAdapter>(std::move(*parsed));
}

TolvoTree one_argument(const char* name, const Expr& expr) { return reflect_macro_arguments({{name, {&expr}, false}}); }

TEST(DataTolvoTree, TheDatasetHangsUnderTheRootAsData) {
    const Expr one = Expr::literal(Value::make_int(1));
    auto data = json(R"({"x": {"y": 1}, "z": 2})");
    const DataTolvoTree tree(one_argument("a", one), data);
    const std::vector<NodeId> top = tree.children(0);
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(tree.name(top[0]), "a");
    const NodeId root = top.back();
    EXPECT_EQ(root, DataTolvoTree::kDataBit);
    EXPECT_EQ(tree.name(root), "data");
    EXPECT_EQ(tree.parent(root), NodeId{0});
    const std::vector<NodeId> below = tree.children(root);
    ASSERT_EQ(below.size(), 2u);
    for (NodeId id : below) EXPECT_NE(id & DataTolvoTree::kDataBit, 0u);
    EXPECT_EQ(tree.name(below[0]), "x");
    // A dataset node keeps its id: its child's parent is the id it had.
    const std::vector<NodeId> deeper = tree.children(below[0]);
    ASSERT_EQ(deeper.size(), 1u);
    EXPECT_EQ(tree.parent(deeper[0]), below[0]);
    EXPECT_EQ(tree.data_node_id(data->root()), root);
    // Query nodes hold no members and resolve nothing here, unlike in the argument tree alone.
    EXPECT_TRUE(tree.member_names(top[0]).empty());
    EXPECT_FALSE(tree.tree().member_names(top[0]).empty());
    EXPECT_EQ(tree.children_named(0, "data"), (std::vector<NodeId>{root}));
    // Ids beyond the registered dataset nodes and beyond the tree answer empty.
    EXPECT_TRUE(tree.children(DataTolvoTree::kDataBit | 999).empty());
    EXPECT_FALSE(tree.name(DataTolvoTree::kDataBit | 999));
    EXPECT_TRUE(tree.children(999).empty());
    EXPECT_EQ(tree.walks_for_references(), data->walks_for_references());
    EXPECT_EQ(tree.metadata(0, "vocabulary")->as_int(), 2);
}

TEST(DataTolvoTree, IdsAreHandedOutInOrderOfFirstSight) {
    auto data = json(R"([1, 2, 3])");
    const DataTolvoTree tree(TolvoTree{}, data);
    const std::vector<NodeId> items = data->children(data->root());
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(tree.data_node_id(items[2]), DataTolvoTree::kDataBit);
    EXPECT_EQ(tree.data_node_id(items[0]), DataTolvoTree::kDataBit | 1);
    EXPECT_EQ(tree.data_node_id(items[2]), DataTolvoTree::kDataBit);
    EXPECT_EQ(tree.dataset_node(DataTolvoTree::kDataBit | 1), items[0]);
}

std::vector<std::string> values_over(const TolvoTree& tree, const std::string& query_text) {
    auto query = parse_query_text(query_text);
    EXPECT_TRUE(query) << query_text;
    if (!query) return {};
    RunEntryResult result = run_over_tree(*query, tree);
    EXPECT_FALSE(take_run_error());
    std::vector<std::string> out;
    if (const auto* nodes = std::get_if<std::vector<NodeId>>(&result))
        for (NodeId node : *nodes) out.push_back(tree.locator(node));
    else
        for (const Value& value : std::get<ValueList>(result)) out.push_back(value_to_string(value));
    return out;
}

TEST(RunOverTree, QueriesReadTheReflectedTree) {
    auto tree = TolvoTree::from_query_text("/a/b[::x = 1] | .k | $.k @| count");
    ASSERT_TRUE(tree);
    using Lines = std::vector<std::string>;
    EXPECT_EQ(values_over(*tree, "/query/branch/step::matcher"), (Lines{"a", "b"}));
    EXPECT_EQ(values_over(*tree, "/query/pipeline/*:::name"), (Lines{"push", "expr", "agg"}));
    EXPECT_EQ(values_over(*tree, "//recall::ref-->::name"), (Lines{"k"}));
    EXPECT_EQ(values_over(*tree, "^::::vocabulary"), (Lines{"2"}));
    // Query nodes have no traits: a plain trait or "*" holds for none, a negated one for all.
    EXPECT_EQ(values_over(*tree, "//*<x>"), Lines{});
    EXPECT_EQ(values_over(*tree, "//*<*>"), Lines{});
    EXPECT_EQ(values_over(*tree, "//literal"), (Lines{"/query/branch/step[2]/predicate/compare/literal"}));
    // A leaf-only step keeps the childless query nodes.
    EXPECT_EQ(values_over(*tree, "/query/pipeline/*$:::name"), (Lines{"push", "agg"}));
    EXPECT_EQ(values_over(*tree, "/query/*<!x>:::name"), (Lines{"branch", "pipeline"}));
}

TEST(RunOverTree, AValueMatchOverTheWholeTreeIsRefused) {
    auto tree = TolvoTree::from_query_text("/a");
    auto query = parse_query_text("//step::matcher=>(::matcher)");
    ASSERT_TRUE(tree && query);
    run_over_tree(*query, *tree);
    const std::optional<std::string> failure = take_run_error();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->rfind("value match over the whole arbor: this source does not open to the walk", 0), 0u)
        << *failure;
}

using Lines = std::vector<std::string>;

struct MacroCase {
    const char* query;
    const char* json;
    Lines expected;
};

class MacroBodies : public ::testing::TestWithParam<MacroCase> {};

TEST_P(MacroBodies, RunOverTheirArguments) {
    EXPECT_EQ(run_lines(GetParam().query, GetParam().json), GetParam().expected) << GetParam().query;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MacroBodies,
    ::testing::Values(
        MacroCase{"macro &m($a): /* @| count | \"/x${$_}\"; &m(1)", R"({"x1": 10})", {"/x1"}},
        MacroCase{"macro &m($a): /a::form | \"${$_}::v\"; &m(/k)", R"({"k": {"v": 5}})", {"5"}},
        MacroCase{"macro &m!($a): /* @| count | \"/x${$_}\"; &m!(1)", R"({"x1": 1, "x2": 2})", {"/x2"}},
        MacroCase{"macro &m: ^ | \"@| .x(count)\"; /n/*:: @| &m | $.x", R"({"n": [1, 2, 3]})", {"3", "3", "3"}},
        // A rest parameter lists its expressions, each with its own form.
        MacroCase{"macro &m($a; @rest): /rest/*::form @| join(\" || \"); &m(0; /p; /q)",
                  R"({"p": 1, "q": 2})", {"/p", "/q"}},
        // The rest parameter's own node has no form of its own.
        MacroCase{"macro &m($a; @rest): /rest | \"/${::form:-none}\"; &m(0; /p)", R"({"none": 3})", {"/none"}},
        // The dataset is read under /data.
        MacroCase{"macro &m!: /data/k:: | \"/${$_}\"; &m!", R"({"k": "z", "z": 7})", {"/z"}}));

}  // namespace
}  // namespace tolvo
