// Path cases over a JSON document: every tree axis, name and trait tests, the leaf flag,
// positions and reach.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exec/navigate/step_tests.h"
#include "formats/json/adapter.h"
#include "support/nav_support.h"

namespace tolvo {
namespace {

using navtest::run_path;

constexpr std::string_view kDocument = R"({"a":{"b":1,"c":{"b":2}},"d":[{"b":3},{"e":4}],"f":"x"})";

JsonAdapter document() {
    auto parsed = parse_json(kDocument);
    EXPECT_TRUE(parsed);
    return std::move(*parsed);
}

std::string paths_of(const Adapter& adapter, const std::vector<FrontierEntry>& frontier) {
    std::string out;
    for (const FrontierEntry& e : frontier) {
        if (!out.empty()) out += ' ';
        out += node_path(adapter, e.node);
    }
    return out;
}

TEST(JsonNavigation, PathCases) {
    const JsonAdapter adapter = document();
    const std::vector<navtest::PathCase> cases = {
        {"/a", "/a"},
        {"/a/*", "/a/b /a/c"},
        {"/nope", ""},
        {"/nope/*", ""},
        {"//b", "/a/b /a/c/b /d/0/b"},
        {"//?b", "/a/b"},
        {"//!b", "/a/c/b /d/0/b"},
        {"//b[1]", "/a/b"},
        {"//b[-1]", "/d/0/b"},
        {"//?b[2..]", "/a/c/b /d/0/b"},  // the reach applies after the brackets
        {"/*/*[1]", "/a/b /d/0"},
        {"/*[2]", "/d"},
        {"/*[-1]", "/f"},
        {"/*[2..]", "/d /f"},
        {"/*[9]", ""},
        {"/*$", "/f"},
        {"/a//*$", "/a/b /a/c/b"},
        {"/*<array>", "/d"},
        {"/*<!scalar>", "/a /d"},
        {"*//b", "/a/b /a/c/b /d/0/b"},
                {"/a/c/b\\", "/a/c"},
        {"/a/c/b\\c", "/a/c"},
        {"/a/c/b\\a", ""},
        {"/a\\", "/"},
        {"\\", ""},
        {"/a/c/b\\\\", "/a/c /a /"},
        {"/a/c/b\\\\?", "/a/c"},
        {"/a/c/b\\\\!", "/"},
        {"/a/c/b\\\\a", "/a"},
        {"/a/c\\$", ""},
        {"/a>*", "/d"},
        {"/d<*", "/a"},
        {"/a<*", ""},
        {"/f>*", ""},
        {"/a>>*", "/d /f"},
        {"/f<<*", "/a /d"},
        {"/f<<?*", "/d"},
        {"/f<<!*", "/a"},
        {"/f<<*[1]", "/a"},
        {"/a>>?*", "/d"},
        {"/a>>f", "/f"},
        {"/a/b>*/b", "/a/c/b"},
        {"/*/*\\", "/a /d"},
        {"/a/b>>*\\\\", "/a /"},
    };
    for (const navtest::PathCase& c : cases) {
        navtest::PathRun run = run_path(adapter, c.path, adapter.root());
        EXPECT_EQ(paths_of(adapter, run.frontier), c.reached) << c.path;
        EXPECT_FALSE(run.error) << c.path << ": " << run.error.value_or("");
    }
}

TEST(JsonNavigation, QuantifiedGroups) {
    const JsonAdapter adapter = document();
    struct GroupCase {
        const char* path;
        std::optional<std::uint64_t> bound;
        const char* reached;
        const char* error;  // empty: none
    };
    const std::vector<GroupCase> cases = {
        {"(/*){2}", std::nullopt, "/a/b /a/c /d/0 /d/1", ""},
        {"(/*)+", std::nullopt, "/a /d /f /a/b /a/c /d/0 /d/1 /a/c/b /d/0/b /d/1/e", ""},
        {"(/*)*", std::nullopt, "/ /a /d /f /a/b /a/c /d/0 /d/1 /a/c/b /d/0/b /d/1/e", ""},
        {"(/*)+!", std::nullopt, "/a/c/b /d/0/b /d/1/e", ""},
        {"(/*)+<scalar>?", std::nullopt, "/f", ""},
        {"(/*)+<scalar>!", std::nullopt, "/a/c/b /d/0/b /d/1/e", ""},
        {"(/a|/d)/*", std::nullopt, "/a/b /a/c /d/0 /d/1", ""},
        {"(//b)+", std::nullopt, "/a/b /a/c/b /d/0/b", ""},
        {"/a/c/b(\\\\*)+", std::nullopt, "/a/c /a /", ""},
        {"(/*)+", 3, "/a /d /f /a/b /a/c /d/0 /d/1 /a/c/b /d/0/b /d/1/e", ""},
        {"(/*)+", 2, "", "quantifier bound reached at round 2 with edges still to take — the closure would be silently incomplete; the bound cannot be raised: write an explicit ceiling, e.g. {1;2}, to take at most 2 rounds"},
        {"(/*){3}", 2, "", "the pattern's explicit ceiling (3) exceeds the quantifier bound (2), which cannot be raised; write a ceiling of at most 2"},
        {"(/*){3;}", 2, "", "the pattern's minimum (3) exceeds the quantifier bound (2), which cannot be raised; write a minimum of at most 2"},
        {"(/*){1;2}", 2, "/a /d /f /a/b /a/c /d/0 /d/1", ""},
        {"(/*)*?", 0, "/", ""},
    };
    for (const GroupCase& c : cases) {
        navtest::PathRun run = run_path(adapter, c.path, adapter.root(), c.bound);
        EXPECT_EQ(paths_of(adapter, run.frontier), c.reached) << c.path;
        EXPECT_EQ(run.error.value_or(""), c.error) << c.path;
    }
}

TEST(JsonNavigation, EmptyPathAndMarks) {
    const JsonAdapter adapter = document();
    navtest::PathRun empty;
    push_run_frame();
    empty.frontier = eval_path(adapter, {}, adapter.root(), nullptr, nullptr, {}, {}, {});
    pop_run_frame();
    ASSERT_EQ(empty.frontier.size(), 1u);
    EXPECT_EQ(empty.frontier[0].node, adapter.root());
    EXPECT_TRUE(empty.frontier[0].arrived.empty());

    // Marks taken at different nodes keep two entries apart at one node.
    navtest::PathRun marked = run_path(adapter, "/a/* .m\\", adapter.root());
    ASSERT_EQ(marked.frontier.size(), 2u);
    EXPECT_EQ(marked.frontier[0].node, marked.frontier[1].node);
    EXPECT_EQ(node_path(adapter, marked.frontier[0].marks.at(0).node), "/a/b");
    EXPECT_EQ(node_path(adapter, marked.frontier[1].marks.at(0).node), "/a/c");
    EXPECT_EQ(marked.frontier[0].marks.at(0).name, std::optional<std::string>("m"));

    // Without marks the same two hops are one entry holding both edges.
    navtest::PathRun merged = run_path(adapter, "/a/*\\", adapter.root());
    ASSERT_EQ(merged.frontier.size(), 1u);
    ASSERT_EQ(merged.frontier[0].arrived.size(), 2u);
    EXPECT_EQ(merged.frontier[0].arrived[0].label, "[parent]");
    EXPECT_EQ(node_path(adapter, merged.frontier[0].arrived[0].source), "/a/b");
    EXPECT_EQ(node_path(adapter, merged.frontier[0].arrived[1].source), "/a/c");
}

TEST(JsonNavigation, ArrivedEdgesOfTreeHops) {
    const JsonAdapter adapter = document();
    struct EdgeCase {
        const char* path;
        const char* label;
        const char* source;
    };
    const std::vector<EdgeCase> cases = {
        {"/a/c", "[child]", "/a"},
        {"//c/b", "[child]", "/a/c"},
        {"/a//b[2]", "[child]", "/a/c"},  // a grandchild arrives from its own parent
        {"/a/c/b\\\\!", "[parent]", "/a"},
        {"/a>>f", "[next]", "/a"},        // a far sibling still arrives from the start
        {"/f<<a", "[prev]", "/f"},
    };
    for (const EdgeCase& c : cases) {
        navtest::PathRun run = run_path(adapter, c.path, adapter.root());
        ASSERT_EQ(run.frontier.size(), 1u) << c.path;
        ASSERT_EQ(run.frontier[0].arrived.size(), 1u) << c.path;
        const ArrivedEdge& edge = run.frontier[0].arrived[0];
        EXPECT_EQ(edge.label, c.label) << c.path;
        EXPECT_EQ(node_path(adapter, edge.source), c.source) << c.path;
        EXPECT_EQ(edge.target, run.frontier[0].node) << c.path;
    }
}

TEST(JsonNavigation, SubtreeInDocumentOrder) {
    const JsonAdapter adapter = document();
    std::vector<NodeId> nodes{99};
    collect_subtree_nodes(adapter, adapter.children(adapter.root()).front(), nodes);
    std::vector<std::string> paths;
    for (std::size_t i = 1; i < nodes.size(); ++i) paths.push_back(node_path(adapter, nodes[i]));
    EXPECT_EQ(nodes.front(), 99u);
    EXPECT_EQ(paths, (std::vector<std::string>{"/a", "/a/b", "/a/c", "/a/c/b"}));
}

TEST(JsonNavigation, ConditionsThroughTheOperandEvaluator) {
    const JsonAdapter adapter = document();
    const std::vector<navtest::PathCase> cases = {
        {"//*[::b = 2]", "/a/c"},
        {"/d/*[::b = 3]", "/d/0"},
        {"/d/*[::b = 3 || ::e = 4]", "/d/0 /d/1"},
        {"/*[/b]", "/a"},
        {"/d/*[/e]", "/d/1"},
        {"//b[\\\\d]", "/d/0/b"},
        {"//b[\\d]", ""},
        {"//*[/b][2]", "/a/c"},
        {"//*[2][/b]", ""},
        {"//b[$- = \"[child]\"]", "/a/b /a/c/b /d/0/b"},
        {"/a/*[>*]", "/a/b"},
    };
    for (const navtest::PathCase& c : cases) {
        navtest::PathRun run = run_path(adapter, c.path, adapter.root());
        EXPECT_EQ(paths_of(adapter, run.frontier), c.reached) << c.path;
        EXPECT_FALSE(run.error) << c.path << ": " << run.error.value_or("");
    }
}

}  // namespace
}  // namespace tolvo
