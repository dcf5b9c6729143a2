// Path cases over a small source with links: the link axes and their label tests, quantified
// groups with their bound and its three messages, and the guard against a tree with a cycle.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exec/navigate/quantified.h"
#include "exec/navigate/step_tests.h"
#include "support/nav_support.h"

namespace tolvo {
namespace {

using navtest::LinkTreeAdapter;
using navtest::names_of;
using navtest::run_path;

// r with children a, b, c, d; a links to b twice (x, y) and to c (x); b and c link to d (z).
LinkTreeAdapter diamond() {
    LinkTreeAdapter g;
    NodeId r = g.add(std::nullopt, "r");
    NodeId a = g.add(r, "a", {"start"});
    NodeId b = g.add(r, "b");
    NodeId c = g.add(r, "c");
    NodeId d = g.add(r, "d", {"end"});
    g.link(a, "x", b);
    g.link(a, "y", b);
    g.link(a, "x", c);
    g.link(b, "z", d);
    g.link(c, "z", d);
    return g;
}

// n0 -> n1 -> ... -> n<length>, all children of the root r; `back` adds n<length> -> n0.
LinkTreeAdapter chain(std::size_t length, bool back = false) {
    LinkTreeAdapter g;
    NodeId r = g.add(std::nullopt, "r");
    for (std::size_t i = 0; i <= length; ++i) g.add(r, "n" + std::to_string(i));
    for (std::size_t i = 0; i < length; ++i) g.link(i + 1, "next", i + 2);
    if (back) g.link(length + 1, "next", 1);
    return g;
}

struct LinkCase {
    const char* path;
    NodeId start;
    const char* reached;
};

TEST(LinkNavigation, LinkAxes) {
    const LinkTreeAdapter g = diamond();
    const std::vector<LinkCase> cases = {
        {"->*", 1, "b c"},
        {"->x", 1, "b c"},
        {"->y", 1, "b"},
        {"->(x && y)", 1, "b"},
        {"->(x && !y)", 1, "c"},
        {"->(q)", 1, ""},
        {"->(x || y)", 1, "b c"},
        {"->(!y)", 1, "c"},
        {"->(y || q)", 1, "b"},
        {"->*<end>", 2, "d"},
        {"->*->*", 1, "d"},
        {"<-*", 4, "b c"},
        {"<-x", 2, "a"},
        {"--*", 2, "d a"},
        {"--*$", 2, "d a"},
        {"->*", 4, ""},
        {"->*[2]", 1, "b"},  // positions count the links: b, b, c
        {"->*[3]", 1, "c"},
    };
    for (const LinkCase& c : cases) {
        navtest::PathRun run = run_path(g, c.path, c.start);
        EXPECT_EQ(names_of(g, run.frontier), c.reached) << c.path;
        EXPECT_FALSE(run.error) << c.path << ": " << run.error.value_or("");
    }
}

TEST(LinkNavigation, LinkEdgesKeepTheLinkDirection) {
    const LinkTreeAdapter g = diamond();
    navtest::PathRun out = run_path(g, "->*", 1);
    ASSERT_EQ(out.frontier.size(), 2u);
    // Two links to b: one entry, both edges.
    EXPECT_EQ(out.frontier[0].arrived, (std::vector<ArrivedEdge>{{"x", 1, 2}, {"y", 1, 2}}));
    EXPECT_EQ(out.frontier[1].arrived, (std::vector<ArrivedEdge>{{"x", 1, 3}}));

    // A label selection tests a node's labels together; the node arrives by its first link.
    navtest::PathRun selected = run_path(g, "->(y || q)", 1);
    ASSERT_EQ(selected.frontier.size(), 1u);
    EXPECT_EQ(selected.frontier[0].arrived, (std::vector<ArrivedEdge>{{"x", 1, 2}}));

    navtest::PathRun in = run_path(g, "<-*", 4);
    ASSERT_EQ(in.frontier.size(), 2u);
    EXPECT_EQ(in.frontier[0].arrived, (std::vector<ArrivedEdge>{{"z", 2, 4}}));

    navtest::PathRun both = run_path(g, "--*", 2);
    ASSERT_EQ(both.frontier.size(), 2u);
    EXPECT_EQ(both.frontier[0].arrived, (std::vector<ArrivedEdge>{{"z", 2, 4}}));
    EXPECT_EQ(both.frontier[1].arrived, (std::vector<ArrivedEdge>{{"x", 1, 2}, {"y", 1, 2}}));
}

TEST(LinkNavigation, PrefetchBeforeLinkStepsOfSeveralEntries) {
    LinkTreeAdapter g = diamond();
    std::vector<std::vector<NodeId>> log;
    g.prefetch_log = &log;
    run_path(g, "->*", 1);
    EXPECT_TRUE(log.empty());  // one entry: nothing to batch
    run_path(g, "/*--*", 0);
    EXPECT_EQ(log, (std::vector<std::vector<NodeId>>{{0, 1, 2, 3, 4}, {1, 1, 2, 3, 4}}));
    log.clear();
    run_path(g, "/*/*", 0);
    EXPECT_TRUE(log.empty());
}

struct GroupCase {
    const char* path;
    std::size_t length;  // of the chain walked from n0
    std::optional<std::uint64_t> bound;
    const char* reached;
    const char* error;  // empty: none
};

TEST(QuantifiedGroups, RoundsBoundsAndMessages) {
    const std::string bound32 = bound_message(32, 1);
    const std::vector<GroupCase> cases = {
        {"(->*)+", 3, std::nullopt, "n1 n2 n3", ""},
        {"(->*)*", 3, std::nullopt, "n0 n1 n2 n3", ""},
        {"(->*){2}", 3, std::nullopt, "n2", ""},
        {"(->*){0}", 3, std::nullopt, "n0", ""},
        {"(->*){2;}", 3, std::nullopt, "n2 n3", ""},
        {"(->*){1;2}", 40, std::nullopt, "n1 n2", ""},  // a ceiling ends the closure: no bound check
        {"(->*)+!", 3, std::nullopt, "n3", ""},
        {"(->*){2;}?", 3, std::nullopt, "n2", ""},
        {"(->*)+", 32, std::nullopt, "", ""},  // checked below: all 32 nodes, no error
        {"(->*)+", 40, std::nullopt, "", "quantifier bound reached at round 32 with edges still to take — the closure would be silently incomplete; the bound cannot be raised: write an explicit ceiling, e.g. {1;32}, to take at most 32 rounds"},
        {"(->*){40}", 3, std::nullopt, "", "the pattern's explicit ceiling (40) exceeds the quantifier bound (32), which cannot be raised; write a ceiling of at most 32"},
        {"(->*){32}", 40, std::nullopt, "n32", ""},
        {"(->*){40;}", 3, std::nullopt, "", "the pattern's minimum (40) exceeds the quantifier bound (32), which cannot be raised; write a minimum of at most 32"},
        {"(->*){5;}", 3, std::nullopt, "", ""},
        {"(->*)+", 5, 3, "", "quantifier bound reached at round 3 with edges still to take — the closure would be silently incomplete; the bound cannot be raised: write an explicit ceiling, e.g. {1;3}, to take at most 3 rounds"},
        {"(->*)*", 0, 0, "n0", ""},
        {"(->*)*", 2, 0, "", "quantifier bound reached at round 0 with edges still to take — the closure would be silently incomplete; the bound cannot be raised: write an explicit ceiling, e.g. {0;0}, to take at most 0 rounds"},
        // The nearest answer of a group that may take no round is its seed: settled at round 0,
        // it never runs into the bound.
        {"(->*)*?", 40, std::nullopt, "n0", ""},
        {"(->*)*?", 2, 0, "n0", ""},
        {"(->*)+", 3, 0, "", "the pattern's minimum (1) exceeds the quantifier bound (0), which cannot be raised; write a minimum of at most 0"},
        // A run option above the default bound lets ceilings and open groups go further.
        {"(->*){2;40}!", 45, 50, "n40", ""},
        {"(->*){2;}!", 45, 50, "n45", ""},
        {"(->*){2;}!", 45, std::nullopt, "", "quantifier bound reached at round 32 with edges still to take — the closure would be silently incomplete; the bound cannot be raised: write an explicit ceiling, e.g. {2;32}, to take at most 32 rounds"},
    };
    for (const GroupCase& c : cases) {
        const LinkTreeAdapter g = chain(c.length);
        navtest::PathRun run = run_path(g, c.path, 1, c.bound);
        if (std::string(c.path) == "(->*)+" && c.length == 32 && !c.bound) {
            EXPECT_EQ(run.frontier.size(), 32u);
        } else {
            EXPECT_EQ(names_of(g, run.frontier), c.reached) << c.path << " over " << c.length;
        }
        EXPECT_EQ(run.error.value_or(""), c.error) << c.path << " over " << c.length;
    }
}

TEST(QuantifiedGroups, TrailsKeepWalksSimple) {
    const LinkTreeAdapter loop = chain(1, true);  // n0 -> n1 -> n0
    navtest::PathRun around = run_path(loop, "(->*)+", 1);
    EXPECT_EQ(names_of(loop, around.frontier), "n1");
    EXPECT_FALSE(around.error);

    // Links both ways lead straight back to a, which the trail keeps out.
    const LinkTreeAdapter g = diamond();
    navtest::PathRun both = run_path(g, "(--*)+", 1);
    EXPECT_EQ(names_of(g, both.frontier), "b c d");
    EXPECT_FALSE(both.error);

    // Two walks reach d over a diamond: in the group they differ by trail and edge, at the path
    // level they are one entry that keeps both edges.
    std::vector<PathItem> path = navtest::path_of("(->*){2}");
    const PathGroup& group = *path.at(0).as<PathGroup>();
    push_run_frame();
    std::vector<ClosureState> states = eval_quantified(g, group, ClosureState{{1}, {}, {}, std::nullopt, 1}, {});
    pop_run_frame();
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0].trail, (std::vector<NodeId>{1, 2, 4}));
    EXPECT_EQ(states[1].trail, (std::vector<NodeId>{1, 3, 4}));
    navtest::PathRun merged = run_path(g, "(->*){2}", 1);
    ASSERT_EQ(merged.frontier.size(), 1u);
    EXPECT_EQ(merged.frontier[0].arrived, (std::vector<ArrivedEdge>{{"z", 2, 4}, {"z", 3, 4}}));
}

TEST(QuantifiedGroups, MarksInsideGroupsAreKept) {
    const LinkTreeAdapter g = diamond();
    // The alternatives reach each node by the same trail and edge and differ only in the mark
    // they leave: no walk may be merged away with its mark.
    navtest::PathRun run = run_path(g, "(->x .m|->x .n)", 1);
    ASSERT_EQ(run.frontier.size(), 4u);
    EXPECT_EQ(run.frontier[0].marks, (std::vector<MarkEntry>{{std::string("m"), 2}}));
    EXPECT_EQ(run.frontier[1].marks, (std::vector<MarkEntry>{{std::string("m"), 3}}));
    EXPECT_EQ(run.frontier[2].marks, (std::vector<MarkEntry>{{std::string("n"), 2}}));
    EXPECT_EQ(run.frontier[3].marks, (std::vector<MarkEntry>{{std::string("n"), 3}}));
}

TEST(QuantifiedGroups, LandingTestsSelectWithoutPruning) {
    const LinkTreeAdapter g = diamond();
    const std::vector<LinkCase> cases = {
        {"(->*)+<end>", 1, "d"},
        // The nearest landing is the first round that lands anything, here round 2.
        {"(->*)+<end>?", 1, "d"},
        {"(->*)*<start>?", 1, "a"},
        {"(->*)*<end>!", 1, "d"},
        {"(->*)+<start>", 1, ""},
    };
    for (const LinkCase& c : cases) {
        navtest::PathRun run = run_path(g, c.path, c.start);
        EXPECT_EQ(names_of(g, run.frontier), c.reached) << c.path;
        EXPECT_FALSE(run.error) << c.path << ": " << run.error.value_or("");
    }
}

TEST(LinkNavigation, ALinkToItself) {
    LinkTreeAdapter g;
    NodeId r = g.add(std::nullopt, "r");
    NodeId s = g.add(r, "s");
    g.link(s, "self", s);
    const std::vector<LinkCase> cases = {
        {"->*", s, "s"},
        {"<-*", s, "s"},
        {"--*", s, "s"},  // reached twice, the same edge both times: one entry
        {"(->*)+", s, ""},  // the walk never steps back onto its start
        {"(->*)*", s, "s"},
    };
    for (const LinkCase& c : cases) {
        navtest::PathRun run = run_path(g, c.path, c.start);
        EXPECT_EQ(names_of(g, run.frontier), c.reached) << c.path;
        EXPECT_FALSE(run.error) << c.path << ": " << run.error.value_or("");
    }
    navtest::PathRun both = run_path(g, "--*", s);
    ASSERT_EQ(both.frontier.size(), 1u);
    EXPECT_EQ(both.frontier[0].arrived, (std::vector<ArrivedEdge>{{"self", s, s}}));
}

TEST(StepTests, TraitFilter) {
    LinkTreeAdapter g;
    NodeId with = g.add(std::nullopt, "w", {"t"});
    NodeId without = g.add(std::nullopt, "o");
    struct TraitCase {
        NormalForm clauses;
        bool with_trait;
        bool without_traits;
    };
    const std::vector<TraitCase> cases = {
        {{}, true, true},
        {{{}}, false, false},  // an empty clause holds for no node
        {{{"*"}}, true, false},
        {{{"!*"}}, false, true},
        {{{"t"}}, true, false},
        {{{"!t"}}, false, true},
        {{{"!x"}}, true, true},
        {{{"x"}}, false, false},
        {{{"a", "!b"}}, true, true},
        {{{"a", "*"}}, true, false},
        {{{"t"}, {"!*"}}, false, false},
        {{{"x", "t"}, {"*"}}, true, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(node_matches_traits(g, with, cases[i].clauses), cases[i].with_trait) << "case " << i;
        EXPECT_EQ(node_matches_traits(g, without, cases[i].clauses), cases[i].without_traits) << "case " << i;
    }
}

// r -> a -> b, where b also lists a among its children.
LinkTreeAdapter looping_tree() {
    LinkTreeAdapter g;
    NodeId r = g.add(std::nullopt, "r");
    NodeId a = g.add(r, "a");
    NodeId b = g.add(a, "b");
    g.set_children(b, {a});
    return g;
}

TEST(CycleGuard, WalksOverACycleFailTheRun) {
    const LinkTreeAdapter g = looping_tree();
    for (const char* path : {"//*", "*//*", "//?x", "/a//b"}) {
        navtest::PathRun run = run_path(g, path, 0);
        EXPECT_EQ(run.error.value_or(""), tree_cycle_message(1)) << path;
    }
    push_run_frame();
    std::vector<NodeId> nodes;
    collect_subtree_nodes(g, 0, nodes);
    pop_run_frame();
    EXPECT_EQ(nodes, (std::vector<NodeId>{0, 1, 2}));
    EXPECT_EQ(take_run_error(), tree_cycle_message(1));

    LinkTreeAdapter up = looping_tree();
    up.set_parent(1, 2);  // a and b are each other's parent
    navtest::PathRun climb = run_path(up, "\\\\", 2);
    EXPECT_EQ(climb.error.value_or(""), tree_cycle_message(2));

    // The loop of parents need not pass through the start: c climbs to b, a, b, ...
    NodeId c = up.add(2, "c");
    for (const char* path : {"\\\\", "\\\\?*", "\\\\!*", "\\\\r"}) {
        navtest::PathRun run = run_path(up, path, c);
        EXPECT_EQ(run.error.value_or(""), tree_cycle_message(2)) << path;
        EXPECT_TRUE(run.frontier.empty()) << path;
    }
    // Inside a group the walk meets the same guard.
    EXPECT_EQ(run_path(g, "(//*)+", 0).error.value_or(""), tree_cycle_message(1));
    EXPECT_EQ(run_path(up, "(\\\\*)+", c).error.value_or(""), tree_cycle_message(2));
}

TEST(CycleGuard, ACycleFoundAtAnyDepthOfAChain) {
    // r -> n1 -> ... -> n40, and n40 lists one node of its own chain among its children: a shallow
    // one, one just past the first sixteen, and a deep one.
    for (NodeId back : {NodeId{3}, NodeId{17}, NodeId{38}}) {
        LinkTreeAdapter g;
        NodeId last = g.add(std::nullopt, "r");
        for (int i = 0; i < 40; ++i) last = g.add(last, "n");
        g.set_children(last, {back});
        navtest::PathRun run = run_path(g, "//n", 0);
        EXPECT_EQ(run.error.value_or(""), tree_cycle_message(back)) << back;
        EXPECT_TRUE(run.frontier.empty()) << back;
    }
    // A chain as deep whose nodes sit on no loop is walked to its end.
    LinkTreeAdapter g;
    NodeId last = g.add(std::nullopt, "r");
    for (int i = 0; i < 40; ++i) last = g.add(last, "n");
    navtest::PathRun run = run_path(g, "//n", 0);
    EXPECT_FALSE(run.error);
    EXPECT_EQ(run.frontier.size(), 40u);
}

TEST(CycleGuard, ANodeUnderTwoParentsIsNoCycle) {
    LinkTreeAdapter g;
    NodeId r = g.add(std::nullopt, "r");
    NodeId a = g.add(r, "a");
    NodeId b = g.add(r, "b");
    NodeId shared = g.add(a, "s");
    g.set_children(b, {shared});
    navtest::PathRun run = run_path(g, "//s", r);
    EXPECT_EQ(names_of(g, run.frontier), "s");  // listed twice, one entry after repeats go
    EXPECT_FALSE(run.error);
    push_run_frame();
    std::vector<NodeId> nodes;
    collect_subtree_nodes(g, r, nodes);
    pop_run_frame();
    EXPECT_EQ(nodes, (std::vector<NodeId>{r, a, shared, b, shared}));
    EXPECT_FALSE(take_run_error());
}

TEST(LinkNavigation, ASiblingListedTwiceIsFoundAtItsFirstPlace) {
    LinkTreeAdapter g;
    NodeId r = g.add(std::nullopt, "r");
    NodeId a = g.add(r, "a");
    NodeId b = g.add(r, "b");
    NodeId c = g.add(r, "c");
    g.set_children(r, {a, b, a, c});
    EXPECT_EQ(names_of(g, run_path(g, ">*", a).frontier), "b");
    EXPECT_EQ(names_of(g, run_path(g, "<*", a).frontier), "");
    EXPECT_EQ(names_of(g, run_path(g, ">>*", a).frontier), "b a c");
    EXPECT_EQ(names_of(g, run_path(g, "<<*", c).frontier), "a b");
}

TEST(LinkNavigation, OnlyTheChildStepAsksForTheChildHost) {
    LinkTreeAdapter g;
    NodeId r = g.add(std::nullopt, "r");
    NodeId a = g.add(r, "a");
    NodeId own = g.add(a, "x");
    NodeId b = g.add(r, "b");
    NodeId hosted_x = g.add(b, "x");
    NodeId hosted_y = g.add(b, "y");
    g.hosts[a] = b;
    struct HostCase {
        const char* path;
        std::vector<NodeId> reached;
    };
    const std::vector<HostCase> cases = {
        {"/x", {hosted_x}},
        {"/*", {hosted_x, hosted_y}},
        {"//x", {own}},
        {"*//x", {own}},
    };
    for (const HostCase& c : cases) {
        navtest::PathRun run = run_path(g, c.path, a);
        std::vector<NodeId> reached;
        for (const FrontierEntry& e : run.frontier) reached.push_back(e.node);
        EXPECT_EQ(reached, c.reached) << c.path;
    }
    // The hosted child still arrives from the node the step left.
    navtest::PathRun hosted = run_path(g, "/x", a);
    ASSERT_EQ(hosted.frontier.size(), 1u);
    EXPECT_EQ(hosted.frontier[0].arrived, (std::vector<ArrivedEdge>{{"[child]", a, hosted_x}}));
}

TEST(LinkNavigation, RootPathNodesRunWhenCalled) {
    LinkTreeAdapter g = diamond();
    std::vector<PathItem> path = navtest::path_of("/*->*");
    StepContext context;
    auto walk = eval_root_path_node_ids(g, path, context, {}, {});
    push_run_frame();
    // b and d are each reached twice; every node comes once, in first-found order.
    EXPECT_EQ(walk(), (std::vector<NodeId>{2, 3, 4}));
    pop_run_frame();
}

TEST(LinkNavigation, OutsideNodesJoinTheWholeArbor) {
    LinkTreeAdapter g = diamond();
    g.add_outside("o");
    EXPECT_EQ(names_of(g, run_path(g, "*//*", 0).frontier), "r a b c d o");
    EXPECT_EQ(names_of(g, run_path(g, "*//o", 2).frontier), "o");
    EXPECT_EQ(names_of(g, run_path(g, "*//*", 2).frontier), "b o");  // a leaf, then the outside
    EXPECT_EQ(names_of(g, run_path(g, "//*", 0).frontier), "a b c d");
}

}  // namespace
}  // namespace tolvo
