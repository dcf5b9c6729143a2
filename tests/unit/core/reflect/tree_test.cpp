#include "core/reflect/tree.h"

#include <gtest/gtest.h>

#include "core/reflect/builders.h"
#include "core/syntax/parse/parser.h"
#include "core/syntax/unparse.h"

namespace tolvo::tree_test {
namespace {

// One line per node below the root, indented by depth: the name, then each
// property as key=value in the query text form of the value.
std::string shape(const TolvoTree& tree) {
    std::string out;
    std::vector<std::pair<NodeId, std::size_t>> stack;
    for (auto it = tree.nodes[0].children.rbegin(); it != tree.nodes[0].children.rend(); ++it) stack.emplace_back(*it, 0);
    while (!stack.empty()) {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        out += std::string(depth * 2, ' ') + tree.nodes[node].name.value_or("?");
        for (const auto& [key, value] : tree.nodes[node].properties) out += " " + key + "=" + unparse_value(value);
        out += "\n";
        const auto& kids = tree.nodes[node].children;
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.emplace_back(*it, depth + 1);
    }
    return out;
}

TolvoTree tree_of(const std::string& query) {
    auto tree = TolvoTree::from_query_text(query);
    EXPECT_TRUE(tree) << query << ": " << (tree ? "" : tree.error().display());
    return tree ? std::move(*tree) : TolvoTree{};
}

struct ShapeCase {
    const char* query;
    const char* shape;
};

class NodeShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(NodeShapes, ReflectEveryConstruct) {
    EXPECT_EQ(shape(tree_of(GetParam().query)), GetParam().shape) << GetParam().query;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NodeShapes,
    ::testing::Values(
        ShapeCase{"/a/b",
                  "query\n"
                  "  branch\n"
                  "    step axis=\"/\" matcher=\"a\" matcher-kind=\"name\" leaf=false\n"
                  "    step axis=\"/\" matcher=\"b\" matcher-kind=\"name\" leaf=false\n"},
        // A query with stages but no path has no branch; one without stages no pipeline.
        ShapeCase{"/a | count",
                  "query\n"
                  "  branch\n"
                  "    step axis=\"/\" matcher=\"a\" matcher-kind=\"name\" leaf=false\n"
                  "  pipeline\n"
                  "    cmd name=\"count\"\n"},
        ShapeCase{"/a[::x = 1]",
                  "query\n"
                  "  branch\n"
                  "    step axis=\"/\" matcher=\"a\" matcher-kind=\"name\" leaf=false\n"
                  "      predicate kind=\"expr\"\n"
                  "        compare op=\"=\"\n"
                  "          path\n"
                  "            projection kind=\"property\" key=\"x\"\n"
                  "          literal value=1 type=\"int\"\n"},
        ShapeCase{"/a[2]/b[1..3]",
                  "query\n"
                  "  branch\n"
                  "    step axis=\"/\" matcher=\"a\" matcher-kind=\"name\" leaf=false\n"
                  "      predicate kind=\"index\" value=2\n"
                  "    step axis=\"/\" matcher=\"b\" matcher-kind=\"name\" leaf=false\n"
                  "      predicate kind=\"range\" from=1 to=3\n"},
        // The axis flag shows only on the axes that carry one.
        ShapeCase{"//?a\\\\!b",
                  "query\n"
                  "  branch\n"
                  "    step axis=\"//?\" matcher=\"a\" matcher-kind=\"name\" leaf=false\n"
                  "    step axis=\"\\\\\\\\!\" matcher=\"b\" matcher-kind=\"name\" leaf=false\n"},
        ShapeCase{"/*/x$",
                  "query\n"
                  "  branch\n"
                  "    step axis=\"/\" matcher=\"*\" matcher-kind=\"any\" leaf=false\n"
                  "    step axis=\"/\" matcher=\"x\" matcher-kind=\"name\" leaf=true\n"},
        ShapeCase{"/a*<x || y && !z>",
                  "query\n"
                  "  branch\n"
                  "    step axis=\"/\" matcher=\"a*\" matcher-kind=\"glob\" leaf=false\n"
                  // One trait node per group of the normal form, (x || y) && (x || !z).
                  "      trait alts=x, y\n"
                  "      trait alts=x, !z\n"},
        ShapeCase{"/a::ref-->b",
                  "query\n"
                  "  branch\n"
                  "    step axis=\"/\" matcher=\"a\" matcher-kind=\"name\" leaf=false\n"
                  "    step axis=\"-->\" matcher=\"*\" matcher-kind=\"any\" leaf=false property=\"ref\" label=\"b\"\n"},
        ShapeCase{"/a::k=>(/b/*::id)",
                  "query\n"
                  "  branch\n"
                  "    step axis=\"/\" matcher=\"a\" matcher-kind=\"name\" leaf=false\n"
                  "    step axis=\"=>\" matcher=\"*\" matcher-kind=\"any\" leaf=false property=\"k\" target=\"id\" "
                  "scope=\"/b/*\"\n"},
        ShapeCase{"/a | .k | $.k @| count",
                  "query\n"
                  "  branch\n"
                  "    step axis=\"/\" matcher=\"a\" matcher-kind=\"name\" leaf=false\n"
                  "  pipeline\n"
                  "    push name=\"k\"\n"
                  "    expr\n"
                  "      recall ref=\"$.k\"\n"
                  "    agg name=\"count\"\n"},
        ShapeCase{"/a | py:f(1; --n=2 -q)",
                  "query\n"
                  "  branch\n"
                  "    step axis=\"/\" matcher=\"a\" matcher-kind=\"name\" leaf=false\n"
                  "  pipeline\n"
                  "    cmd lib=\"py\" name=\"f\"\n"
                  "      literal value=1 type=\"int\"\n"
                  "      option name=\"--n\"\n"
                  "        literal value=2 type=\"int\"\n"
                  "      option name=\"-q\"\n"},
        ShapeCase{"/a | ($_ + 1) * 2",
                  "query\n"
                  "  branch\n"
                  "    step axis=\"/\" matcher=\"a\" matcher-kind=\"name\" leaf=false\n"
                  "  pipeline\n"
                  "    expr\n"
                  "      arith op=\"*\"\n"
                  "        arith op=\"+\"\n"
                  "          topic\n"
                  "          literal value=1 type=\"int\"\n"
                  "        literal value=2 type=\"int\"\n"},
        ShapeCase{"/a <=> /b[::k = $*::k]",
                  "query\n"
                  "  query role=\"correlation\"\n"
                  "    branch\n"
                  "      step axis=\"/\" matcher=\"b\" matcher-kind=\"name\" leaf=false\n"
                  "        predicate kind=\"expr\"\n"
                  "          compare op=\"=\"\n"
                  "            path\n"
                  "              projection kind=\"property\" key=\"k\"\n"
                  "            context\n"
                  "              projection kind=\"property\" key=\"k\"\n"
                  "  branch\n"
                  "    step axis=\"/\" matcher=\"a\" matcher-kind=\"name\" leaf=false\n"},
        ShapeCase{"^::::vocabulary",
                  "query\n"
                  "  branch anchored=true\n"
                  "    projection kind=\"adapter\" key=\"vocabulary\"\n"}));

TEST(TolvoTree, CommandNamesSplitAtTheirFirstColon) {
    struct Case {
        const char* name;
        const char* properties;
    };
    for (const Case& c : {Case{"py:y:z", "lib=\"py\" name=\"y:z\""}, Case{":z", "name=\":z\""},
                          Case{"z:", "name=\"z:\""}, Case{"count", "name=\"count\""}}) {
        TolvoTree tree;
        reflect_stage(tree, Stage{AggStage{Command{c.name, {}}}}, 0);
        std::string properties;
        for (const auto& [key, value] : tree.nodes.at(1).properties)
            properties += (properties.empty() ? "" : " ") + key + "=" + unparse_value(value);
        EXPECT_EQ(*tree.nodes.at(1).name, "agg");
        EXPECT_EQ(properties, c.properties) << c.name;
    }
}

TEST(TolvoTree, LocatorsNumberSiblingsThatShareAName) {
    const TolvoTree tree = tree_of("/a | count | sort | count | count");
    // root > query > [branch, pipeline > [cmd, cmd, cmd, cmd]]
    const NodeId query = tree.nodes[0].children.at(0);
    const NodeId pipeline = tree.nodes[query].children.at(1);
    const std::vector<NodeId>& cmds = tree.nodes[pipeline].children;
    ASSERT_EQ(cmds.size(), 4u);
    EXPECT_EQ(tree.locator(cmds[0]), "/query/pipeline/cmd[1]");
    EXPECT_EQ(tree.locator(cmds[2]), "/query/pipeline/cmd[3]");
    EXPECT_EQ(tree.locator(tree.nodes[query].children.at(0)), "/query/branch");
    EXPECT_EQ(tree.locator(query), "/query");
    EXPECT_EQ(tree.locator(0), "/");
    EXPECT_EQ(tree.locator(tree.nodes.size()), "/");
    EXPECT_EQ(tree.locator(~NodeId{0}), "/");
}

TEST(TolvoTree, UnnamedSiblingsShareTheirNumbering) {
    TolvoTree tree;
    const NodeId a = tree.add_node(std::nullopt, {}, 0);
    const NodeId b = tree.add_node("x", {}, 0);
    const NodeId c = tree.add_node(std::nullopt, {}, 0);
    EXPECT_EQ(tree.locator(a), "/[1]");
    EXPECT_EQ(tree.locator(b), "/x");
    EXPECT_EQ(tree.locator(c), "/[2]");
}

TEST(TolvoTree, TextIsTrimmedAndErrorsComeFromTheParser) {
    const TolvoTree tree = tree_of("  /a \n");
    EXPECT_EQ(tree.text, "/a");
    auto bad = TolvoTree::from_query_text("/a[");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().kind, ErrorKind::Parse);
}

TEST(TolvoTree, AdapterAnswers) {
    const TolvoTree tree = tree_of("/a | .k | $.k @| count");
    EXPECT_FALSE(tree.name(0));
    EXPECT_EQ(tree.metadata(0, "source")->as_text(), "/a | .k | $.k @| count");
    EXPECT_EQ(tree.metadata(0, "vocabulary")->as_int(), 2);
    EXPECT_FALSE(tree.metadata(1, "source"));
    EXPECT_FALSE(tree.walks_for_references());
    EXPECT_TRUE(tree.declares_references());
    const NodeId step = tree.nodes[tree.nodes[1].children.at(0)].children.at(0);
    EXPECT_EQ(tree.default_value(step)->as_text(), "a");
    EXPECT_TRUE(tree.properties(step).empty());
    EXPECT_EQ(tree.property(step, "matcher-kind")->as_text(), "name");
    EXPECT_FALSE(tree.property(step, "missing"));
    EXPECT_EQ(tree.member_names(1), (std::vector<std::string>{"branch", "pipeline"}));
    EXPECT_TRUE(tree.children(tree.nodes.size()).empty());
    EXPECT_TRUE(tree.contains(0));
    EXPECT_TRUE(tree.contains(step));
    EXPECT_FALSE(tree.contains(tree.nodes.size() + 5));
}

TEST(TolvoTree, LabelPropertiesByKind) {
    const TolvoTree tree = tree_of("/a | . | .k");
    const NodeId pipeline = tree.nodes[1].children.at(1);
    // A push without a name has no value; one with a name shows it.
    EXPECT_FALSE(tree.default_value(tree.nodes[pipeline].children.at(0)));
    EXPECT_EQ(tree.default_value(tree.nodes[pipeline].children.at(1))->as_text(), "k");
}

TEST(TolvoTree, MacroArgumentsGiveFormsToTheirExpressions) {
    auto one = parse_query_text("/x | /k::v");
    ASSERT_TRUE(one);
    const Expr path = Expr{PathExpr{one->branches.at(0)}};
    const Expr literal = Expr::literal(Value::make_int(1));
    const Expr text = Expr::literal(Value::make_text("t"));
    const TolvoTree tree =
        reflect_macro_arguments({{"a", {&path}, false}, {"rest", {&literal, &text}, true}});
    EXPECT_TRUE(tree.text.empty());
    EXPECT_EQ(shape(tree),
              "a form=\"/x\"\n"
              "  path form=\"/x\"\n"
              "    step axis=\"/\" matcher=\"x\" matcher-kind=\"name\" leaf=false\n"
              "rest\n"
              "  literal value=1 type=\"int\" form=\"1\"\n"
              "  literal value=\"t\" type=\"text\" form=\"\\\"t\\\"\"\n");
}

TEST(TolvoTree, LongChainsNeedNoNativeStack) {
    // A left-deep chain built by hand, far beyond what any native recursion could take.
    Expr chain = Expr::literal(Value::make_int(0));
    constexpr int kLinks = 200000;
    for (int i = 1; i <= kLinks; ++i)
        chain = Expr{ArithExpr{std::move(chain), Expr::literal(Value::make_int(i)), ArithOp::Add}};
    TolvoTree tree;
    reflect_expr(tree, chain, 0);
    EXPECT_EQ(tree.nodes.size(), 1u + 2u * kLinks + 1u);
    EXPECT_EQ(*tree.nodes[1].name, "arith");
    EXPECT_EQ(*tree.nodes[kLinks + 1].name, "literal");
    EXPECT_EQ(tree.nodes[kLinks + 1].properties.at(0).second.as_int(), 0);
    // The last link's right operand hangs under the top node, last.
    EXPECT_EQ(tree.nodes[tree.nodes[1].children.at(1)].properties.at(0).second.as_int(), kLinks);
    // Tearing the hand-built chain down is the syntax tree's affair, not this test's.
    std::vector<Expr> parts;
    while (ArithExpr* arith = chain.as<ArithExpr>()) {
        Expr left = std::move(*arith->left);
        parts.push_back(std::move(chain));
        chain = std::move(left);
    }
}

TEST(TolvoTree, TypeNamesFollowTheValueVariants) {
    EXPECT_EQ(value_type_name(Value()), "null");
    EXPECT_EQ(value_type_name(Value::make_text("x")), "text");
    EXPECT_EQ(value_type_name(Value::make_list(ValueList{})), "list");
}

}  // namespace
}  // namespace tolvo::tree_test
