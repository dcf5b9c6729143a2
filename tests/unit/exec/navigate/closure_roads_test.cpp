// A closure walked by node alone, where trails cannot change it, against the walk that keeps
// every trail (which a run with a budget takes): over random graphs with and without cycles,
// both give the same entries, edges, marks and errors for many pattern shapes.

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/nav_support.h"

namespace tolvo {
namespace {

using navtest::LinkTreeAdapter;

// `count` nodes below a root r, each with links to later nodes only (so no walk of links can
// return), or anywhere when `cycles`; some carry the trait "end", some links repeat a target
// under another label.
LinkTreeAdapter random_graph(std::mt19937& random, std::size_t count, bool cycles) {
    LinkTreeAdapter g;
    const NodeId r = g.add(std::nullopt, "r");
    for (std::size_t i = 0; i < count; ++i) {
        // Nested in part, so that child and descendant steps have more than one level.
        const NodeId parent = i >= 2 && random() % 3 == 0 ? 1 + random() % i : r;
        g.add(parent, "n" + std::to_string(i), random() % 3 == 0 ? std::vector<std::string>{"end"}
                                                                 : std::vector<std::string>{});
    }
    for (std::size_t from = 1; from <= count; ++from) {
        const std::size_t links = random() % 4;
        for (std::size_t k = 0; k < links; ++k) {
            const std::size_t to = cycles ? 1 + random() % count : from + 1 + random() % (count + 1);
            if (to > count) continue;
            g.link(from, random() % 2 ? "x" : "y", to);
        }
    }
    return g;
}

navtest::PathRun run_with_budget(const Adapter& adapter, std::string_view text, NodeId start,
                                 std::optional<std::uint64_t> bound, bool budget) {
    std::vector<PathItem> path = navtest::path_of(text);
    RunOptions options;
    options.quantifier_bound = bound;
    if (budget) options.budget = Budget{std::uint64_t{1} << 60, std::nullopt, std::nullopt, false};
    push_run_frame(options);
    navtest::PathRun run;
    run.frontier = eval_path(adapter, path, start, nullptr, nullptr, {}, {}, {});
    pop_run_frame();
    run.error = take_run_error();
    return run;
}

TEST(ClosureRoads, ByNodeAndByTrailAgree) {
    const std::vector<const char*> shapes = {
        "(->*)+", "(->*)*", "(->*){2}", "(->*){1;3}", "(->x)+", "(->*|->y){1;4}", "(->x->*){1;3}",
        "(--*)+", "(<-*){0;5}", "(->*)+<end>", "(->*)+<end>?", "(->*)*<end>?", "(->*){2;}!", "(->*)+!",
        "(->*){0}", "(//*){0;}", "(/*)+", "(/*|->*){1;4}", "/*(->*){1;3}", "(->*)+/*", "(->*)+->x",
        ".m(->*){1;3}", "(->* .m){1;3}", "((->*){1;2}){1;2}", "(->*)+(->*)+", "(\\*)*",
    };
    std::mt19937 random(7);
    std::size_t compared = 0;
    for (int graph = 0; graph < 60; ++graph) {
        const bool cycles = graph % 2 == 1;
        const LinkTreeAdapter g = random_graph(random, 3 + graph % 7, cycles);
        for (const char* shape : shapes) {
            for (NodeId start = 0; start < 4; ++start) {
                for (std::optional<std::uint64_t> bound : {std::optional<std::uint64_t>{}, std::optional<std::uint64_t>{3}}) {
                    const navtest::PathRun by_node = run_with_budget(g, shape, start, bound, false);
                    const navtest::PathRun by_trail = run_with_budget(g, shape, start, bound, true);
                    const std::string where = std::string(shape) + " from " + std::to_string(start) + " in graph " +
                                              std::to_string(graph);
                    EXPECT_EQ(by_node.error, by_trail.error) << where;
                    ASSERT_EQ(by_node.frontier.size(), by_trail.frontier.size()) << where;
                    for (std::size_t i = 0; i < by_node.frontier.size(); ++i) {
                        EXPECT_EQ(by_node.frontier[i].node, by_trail.frontier[i].node) << where;
                        EXPECT_EQ(by_node.frontier[i].arrived, by_trail.frontier[i].arrived) << where;
                        EXPECT_EQ(by_node.frontier[i].marks, by_trail.frontier[i].marks) << where;
                    }
                    compared += by_node.frontier.size();
                }
            }
        }
    }
    // The cases reach something: a comparison of empty answers would prove nothing.
    EXPECT_GT(compared, 10000u);
}

// Generations of two nodes, each linking to both of the next, as merges of a history do.
TEST(ClosureRoads, EachRoundLoadsItsFrontierAtOnce) {
    LinkTreeAdapter g;
    const NodeId r = g.add(std::nullopt, "r");
    for (int i = 0; i < 2 * 12; ++i) g.add(r, "n" + std::to_string(i));
    for (NodeId from = 1; from + 2 <= 2 * 12; ++from) {
        const NodeId next = from % 2 == 1 ? from + 2 : from + 1;
        g.link(from, "parent", next);
        g.link(from, "parent", next + 1);
    }
    for (const bool budget : {false, true}) {
        std::vector<std::vector<NodeId>> log;
        g.prefetch_log = &log;
        const navtest::PathRun run = run_with_budget(g, "(->parent){0;10}", 1, std::nullopt, budget);
        EXPECT_FALSE(run.error);
        // n0 and the two nodes of each of the 10 generations after it.
        EXPECT_EQ(run.frontier.size(), 21u);
        // Round 1 leaves n0 alone; each later round leaves the two nodes of a generation.
        ASSERT_EQ(log.size(), 9u);
        EXPECT_EQ(log.front(), (std::vector<NodeId>{0, 3, 4}));
        EXPECT_EQ(log.back(), (std::vector<NodeId>{0, 19, 20}));
    }
}

}  // namespace
}  // namespace tolvo
