// Conditions in step and group brackets: the edge each candidate arrived by, the order of
// condition runs and positions, given join bindings and the search over the query's join, and
// pushes inside groups.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exec/navigate/candidate_test.h"
#include "support/nav_support.h"

namespace tolvo {
namespace {

using navtest::compared_text;
using navtest::FnStepOperands;
using navtest::LinkTreeAdapter;
using navtest::names_of;
using navtest::run_path;

// r -> a -> a1 -> a2, r -> b; a links to b (k), b links to a2 (m).
LinkTreeAdapter tree() {
    LinkTreeAdapter g;
    NodeId r = g.add(std::nullopt, "r");
    NodeId a = g.add(r, "a");
    NodeId a1 = g.add(a, "a1");
    NodeId a2 = g.add(a1, "a2");
    NodeId b = g.add(r, "b");
    g.link(a, "k", b);
    g.link(b, "m", a2);
    return g;
}

std::string edge_text(const ArrivedEdge& e) {
    return e.label + ":" + std::to_string(e.source) + ">" + std::to_string(e.target);
}

struct EdgeCase {
    const char* path;
    NodeId start;
    const char* seen;  // the edge of every candidate tested, in order
};

TEST(BracketConditions, EveryCandidateSeesItsOwnEdge) {
    const LinkTreeAdapter g = tree();
    std::string seen;
    FnStepOperands operands([&](NodeId, const Condition&, auto, const ConditionSurroundings& s) {
        if (!seen.empty()) seen += ' ';
        seen += s.edge ? edge_text(*s.edge) : "none";
        return true;
    });
    StepOperandsScope installed(operands);
    const std::vector<EdgeCase> cases = {
        {"/*[$-]", 0, "[child]:0>1 [child]:0>4"},
        {"//*[$-]", 0, "[child]:0>1 [child]:1>2 [child]:2>3 [child]:0>4"},
        {"*//*[$-]", 1, "[child]:0>1 [child]:1>2 [child]:2>3"},
        {"\\*[$-]", 3, "[parent]:3>2"},
        {"\\\\*[$-]", 3, "[parent]:3>2 [parent]:2>1 [parent]:1>0"},
        {">*[$-]", 1, "[next]:1>4"},
        {"<*[$-]", 4, "[prev]:4>1"},
        {">>*[$-]", 1, "[next]:1>4"},
        {"<<*[$-]", 4, "[prev]:4>1"},
        {"->*[$-]", 1, "k:1>4"},
        {"<-*[$-]", 3, "m:4>3"},
        {"--*[$-]", 4, "m:4>3 k:1>4"},
        {"(->*)+[$-]", 1, "k:1>4 m:4>3"},
        // Steps inside a group test their candidates with their own edges too.
        {"(->*[$-])+", 1, "k:1>4 m:4>3"},
        {"(<-*[$-])+", 3, "m:4>3 k:1>4"},
        {"(//*[$-]){1}", 1, "[child]:1>2 [child]:2>3"},
        {"(\\\\*[$-]){1}", 3, "[parent]:3>2 [parent]:2>1 [parent]:1>0"},
        {"(--*[$-]){1}", 4, "m:4>3 k:1>4"},
    };
    for (const EdgeCase& c : cases) {
        seen.clear();
        navtest::PathRun run = run_path(g, c.path, c.start);
        EXPECT_EQ(seen, c.seen) << c.path;
        EXPECT_FALSE(run.error) << c.path;
    }
}

TEST(BracketConditions, PlainNodeListsArriveFromTheirParents) {
    const LinkTreeAdapter g = tree();
    std::string seen;
    FnStepOperands operands([&](NodeId node, const Condition&, auto, const ConditionSurroundings& s) {
        if (!seen.empty()) seen += ' ';
        seen += s.edge ? edge_text(*s.edge) : "none";
        return node != 4;
    });
    StepOperandsScope installed(operands);
    std::vector<PathItem> conditioned = navtest::path_of("/*[$-][2]");
    std::vector<PathItem> plain = navtest::path_of("/*");
    push_run_frame();
    // The root has no parent and arrives from itself; the run keeps a1, r and a, and [2] picks r.
    EXPECT_EQ(apply_step_brackets(g, {2, 0, 4, 1}, *conditioned.at(0).as<Step>(), StepContext{}),
              (std::vector<NodeId>{0}));
    EXPECT_EQ(seen, "[child]:1>2 [child]:0>0 [child]:0>4 [child]:0>1");
    EXPECT_EQ(apply_step_brackets(g, {2, 2, 4}, *plain.at(0).as<Step>(), StepContext{}),
              (std::vector<NodeId>{2, 2, 4}));
    EXPECT_TRUE(apply_step_brackets(g, {}, *conditioned.at(0).as<Step>(), StepContext{}).empty());
    pop_run_frame();
}

// Holds when the edge's label is the text the condition compares with.
FnStepOperands label_test() {
    return FnStepOperands([](NodeId, const Condition& c, auto, const ConditionSurroundings& s) {
        return s.edge && s.edge->label == compared_text(c);
    });
}

TEST(BracketConditions, RunsAndPositionsInWrittenOrder) {
    LinkTreeAdapter g;
    NodeId a = g.add(std::nullopt, "a");
    NodeId b = g.add(std::nullopt, "b");
    NodeId c = g.add(std::nullopt, "c");
    g.link(a, "x", b);
    g.link(a, "y", b);
    g.link(a, "x", c);
    FnStepOperands operands = label_test();
    StepOperandsScope installed(operands);
    const std::vector<navtest::PathCase> cases = {
        {"->*[$- = \"y\"]", "b"},
        {"->*[$- = \"x\"]", "b c"},
        {"->*[$- = \"x\"][2]", "c"},  // the position counts the survivors
        {"->*[2][$- = \"x\"]", ""},   // the second candidate arrived by y
        {"->*[3][$- = \"x\"]", "c"},
        {"->*[$- = \"x\"][$- = \"y\"]", ""},
    };
    for (const navtest::PathCase& pc : cases) {
        navtest::PathRun run = run_path(g, pc.path, a);
        EXPECT_EQ(names_of(g, run.frontier), pc.reached) << pc.path;
    }
    // The entry records the edge its candidate test used.
    navtest::PathRun y = run_path(g, "->*[$- = \"y\"]", a);
    ASSERT_EQ(y.frontier.size(), 1u);
    EXPECT_EQ(y.frontier[0].arrived, (std::vector<ArrivedEdge>{{"y", a, b}}));
}

// The operand evaluator itself answers here: `$-` is the label of the edge the candidate arrived
// by, and `$-::prop` the property of that link, as `@-::prop` reads it.
TEST(BracketConditions, TheEdgeOperandReadsTheCandidatesEdge) {
    LinkTreeAdapter g;
    NodeId a = g.add(std::nullopt, "a");
    NodeId b = g.add(a, "b");
    NodeId c = g.add(std::nullopt, "c");
    g.link(a, "x", b);
    g.link(a, "y", b);
    g.link(a, "x", c);
    g.link(c, "y", a);
    g.link_answer = [&](NodeId source, std::string_view label, NodeId target,
                        std::string_view property) -> std::optional<Value> {
        if (property != "w") return std::nullopt;
        return Value::make_int(static_cast<std::int64_t>(10 * source + target) + (label == "y" ? 100 : 0));
    };
    const std::vector<navtest::PathCase> cases = {
        {"->*[$- = \"y\"]", "b"},
        {"->*[$- = \"x\"]", "b c"},
        {"->*[$- != \"x\"]", "b"},
        {"->*[$-::w = 2]", "c"},
        {"->*[$-::w = 101]", "b"},
        {"->*[$-::w > 100]", "b"},
        {"->*[$-::missing]", ""},
        {"/*[$- = \"[child]\"]", "b"},
        {"(->*)+[$- = \"x\"]", "b c"},
        {"(->*)+[$-::w = 2]", "c"},
    };
    for (const navtest::PathCase& pc : cases) {
        navtest::PathRun run = run_path(g, pc.path, a);
        EXPECT_EQ(names_of(g, run.frontier), pc.reached) << pc.path;
        EXPECT_EQ(run.error, std::nullopt) << pc.path;
    }
}

TEST(BracketConditions, ConditionsSeeTheRegistersAndMarksOfTheirEntry) {
    const LinkTreeAdapter g = tree();
    std::vector<MarkEntry> marks;
    FnStepOperands operands([&](NodeId, const Condition&, auto, const ConditionSurroundings& s) {
        marks.assign(s.marks.begin(), s.marks.end());
        return true;
    });
    StepOperandsScope installed(operands);
    run_path(g, "/a .m/*[$-]", 0);
    EXPECT_EQ(marks, (std::vector<MarkEntry>{{std::string("m"), 1}}));
}

TEST(BracketConditions, GivenBindingsAreUsedAndNothingIsRecorded) {
    const LinkTreeAdapter g = tree();
    std::vector<std::optional<NodeId>> seen;
    FnStepOperands operands([&](NodeId, const Condition&, std::span<const std::optional<NodeId>> bindings, auto&) {
        seen.assign(bindings.begin(), bindings.end());
        return true;
    });
    StepOperandsScope installed(operands);
    QueryState state;
    state.candidates = {{1, 4}};
    const std::vector<std::optional<NodeId>> given{4};
    navtest::PathRun run = run_path(g, "/*[$-]", 0, std::nullopt, &state, given);
    EXPECT_EQ(names_of(g, run.frontier), "a b");
    EXPECT_EQ(seen, given);
    EXPECT_TRUE(state.recorded.empty());
}

TEST(BracketConditions, JoinSearchRecordsTheFirstPassingBindings) {
    const LinkTreeAdapter g = tree();
    // Passes only when the first joined expression is bound to b (4).
    FnStepOperands operands([&](NodeId, const Condition&, std::span<const std::optional<NodeId>> bindings, auto&) {
        return !bindings.empty() && bindings[0] == std::optional<NodeId>(4);
    });
    StepOperandsScope installed(operands);

    QueryState state;
    state.candidates = {{1, 4}, {}};
    state.optional = {0, 1};  // the second may stay unbound
    navtest::PathRun run = run_path(g, "/*[$-]", 0, std::nullopt, &state);
    EXPECT_EQ(names_of(g, run.frontier), "a b");
    EXPECT_EQ(state.recorded.at(1), (JoinBindings{4, std::nullopt}));
    // A node keeps the bindings it first passed under.
    state.recorded[4] = {1, std::nullopt};
    run_path(g, "/*[$-]", 0, std::nullopt, &state);
    EXPECT_EQ(state.recorded.at(4), (JoinBindings{1, std::nullopt}));

    QueryState unmatched;
    unmatched.candidates = {{1, 4}, {}};  // the second has nothing and may not stay unbound
    EXPECT_EQ(names_of(g, run_path(g, "/*[$-]", 0, std::nullopt, &unmatched).frontier), "");
    EXPECT_TRUE(unmatched.recorded.empty());

    // A step without conditions does not search the join.
    EXPECT_EQ(names_of(g, run_path(g, "/*", 0, std::nullopt, &unmatched).frontier), "a b");
}

TEST(BracketConditions, ConditionsOnAnUnboundNodeAreSkipped) {
    const LinkTreeAdapter g = tree();
    FnStepOperands operands([](NodeId, const Condition&, auto, auto&) { return false; });
    StepOperandsScope installed(operands);
    QueryState state;
    state.candidates = {{}};
    state.optional = {1};
    // `/*[$$1 = 1]`, which the parser keeps for joined expressions.
    std::vector<PathItem> path = navtest::path_of("/*[$- = 1]");
    ASSERT_EQ(path.size(), 1u);
    path[0].as<Step>()->predicates[0].condition()->as<CompareCond>()->left = Expr{ContextExpr{ContextKind::Bound, 1, {}, {}}};
    push_run_frame();
    std::vector<FrontierEntry> reached = eval_path(g, path, 0, &state, nullptr, {}, {}, {});
    pop_run_frame();
    EXPECT_EQ(reached.size(), 2u);
    EXPECT_EQ(state.recorded.at(1), (JoinBindings{std::nullopt}));

    // Bindings the item already carries are taken as they are: the condition on the absent
    // node is evaluated, and fails.
    const std::vector<std::optional<NodeId>> given{std::nullopt};
    QueryState untouched;
    push_run_frame();
    EXPECT_TRUE(eval_path(g, path, 0, &untouched, nullptr, given, {}, {}).empty());
    pop_run_frame();
    EXPECT_TRUE(untouched.recorded.empty());
}

TEST(BracketConditions, TheOperandEvaluatorReadsTheEdge) {
    LinkTreeAdapter g;
    NodeId a = g.add(std::nullopt, "a");
    NodeId b = g.add(std::nullopt, "b");
    NodeId c = g.add(std::nullopt, "c");
    g.link(a, "x", b);
    g.link(a, "y", b);
    g.link(a, "x", c);
    // No answerer installed: the conditions go to the operand evaluator.
    const std::vector<navtest::PathCase> cases = {
        {"->*[$- = \"y\"]", "b"},
        {"->*[$- = \"x\"][2]", "c"},
        {"->*[$- != \"x\"]", "b"},
        {"(->*)+[$- = \"x\"]", "b c"},
    };
    for (const navtest::PathCase& pc : cases) {
        navtest::PathRun run = run_path(g, pc.path, a);
        EXPECT_EQ(names_of(g, run.frontier), pc.reached) << pc.path;
        EXPECT_FALSE(run.error) << pc.path;
    }
}

TEST(GroupConditions, SeeTheStateEdgeAndMarks) {
    const LinkTreeAdapter g = tree();
    FnStepOperands operands = label_test();
    StepOperandsScope installed(operands);
    // a -k-> b -m-> a2: only the state that arrived by m is emitted, yet b is still expanded.
    navtest::PathRun run = run_path(g, "(->*)+[$- = \"m\"]", 1);
    EXPECT_EQ(names_of(g, run.frontier), "a2");
    EXPECT_EQ(run.frontier.at(0).arrived, (std::vector<ArrivedEdge>{{"m", 4, 3}}));
}

TEST(GroupPushes, FileARegisterAtTheStateNode) {
    const LinkTreeAdapter g = tree();
    FnStepOperands operands = label_test();
    StepOperandsScope installed(operands);
    push_run_frame();
    set_current_ord(0, 3);
    std::vector<PathItem> path = navtest::path_of("(->* .p($-))+");
    std::vector<FrontierEntry> reached = eval_path(g, path, 1, nullptr, nullptr, {}, {}, {});
    const std::uint32_t ord = current_ord();
    pop_run_frame();
    ASSERT_EQ(reached.size(), 2u);
    ASSERT_EQ(reached[0].registers.size(), 1u);
    EXPECT_EQ(reached[0].registers[0].name, std::optional<std::string>("p"));
    EXPECT_EQ(reached[0].registers[0].value.as_text(), "b@k");
    EXPECT_EQ(reached[0].registers[0].node, 4u);
    EXPECT_EQ(reached[0].registers[0].ord, ord);
    ASSERT_EQ(reached[1].registers.size(), 2u);
    EXPECT_EQ(reached[1].registers[1].value.as_text(), "a2@m");
    // The push keeps the state's node and edge.
    EXPECT_EQ(reached[1].arrived, (std::vector<ArrivedEdge>{{"m", 4, 3}}));
}

}  // namespace
}  // namespace tolvo
