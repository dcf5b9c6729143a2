#include "exec/navigate/candidate_test.h"

#include <algorithm>
#include <utility>

#include "core/syntax/visitor.h"
#include "exec/navigate/positions.h"
#include "exec/operand/operand.h"
#include "exec/run/frame.h"

namespace tolvo {

namespace {

// Finds a `$$N` anywhere in a condition (nested paths and their brackets included) whose entry
// in the bindings is absent; N counts from 1, and 0 reads as 1.
class UnsetSlotSearch final : public QueryVisitor {
public:
    explicit UnsetSlotSearch(std::span<const std::optional<NodeId>> bindings) : bindings_(bindings) {}
    void visit_expr(const Expr& expr) override {
        if (const ContextExpr* c = expr.as<ContextExpr>(); c && c->kind == ContextKind::Bound) {
            const std::uint64_t slot = c->number == 0 ? 1 : c->number;
            if (slot <= bindings_.size() && !bindings_[slot - 1]) found = true;
        }
        if (!found) walk_expr(*this, expr);
    }
    bool found = false;

private:
    std::span<const std::optional<NodeId>> bindings_;
};

bool mentions_unset_slot(const Condition& condition, std::span<const std::optional<NodeId>> bindings) {
    UnsetSlotSearch search(bindings);
    search.visit_condition(condition);
    return search.found;
}

// Finds a `$$N` anywhere in a condition, nested paths and their brackets included.
class BoundSlotSearch final : public QueryVisitor {
public:
    void visit_expr(const Expr& expr) override {
        if (const ContextExpr* c = expr.as<ContextExpr>(); c && c->kind == ContextKind::Bound) found = true;
        if (!found) walk_expr(*this, expr);
    }
    bool found = false;
};

bool mentions_bound_slot(const Condition& condition) {
    BoundSlotSearch search;
    search.visit_condition(condition);
    return search.found;
}

struct JoinSearch {
    const Adapter& adapter;
    NodeId node;
    std::span<const Condition* const> run;
    QueryState* state;
    const ConditionSurroundings& surroundings;
    JoinBindings stack;

    std::size_t joined() const { return state ? state->candidates.size() : 0; }

    bool conditions_hold() {
        for (const Condition* condition : run) {
            // Without joined nodes no slot can be unset; the search is skipped.
            if (!stack.empty() && mentions_unset_slot(*condition, stack)) continue;
            if (!eval_step_condition(adapter, node, *condition, state, stack, surroundings)) return false;
        }
        return true;
    }

    bool search() {
        const std::size_t depth = stack.size();
        if (depth < joined()) {
            for (NodeId candidate : state->candidates[depth]) {
                stack.push_back(candidate);
                bool found = search();
                stack.pop_back();
                if (found) return true;
            }
            if (depth >= state->optional.size() || state->optional[depth] != 1) return false;
            stack.push_back(std::nullopt);
            bool found = search();
            stack.pop_back();
            return found;
        }
        if (!conditions_hold()) return false;
        // Recorded only after every condition ran: conditions run nested paths that test nodes
        // against the same state.
        if (joined() > 0) state->recorded.try_emplace(node, stack);
        return true;
    }
};

ArrivedEdge child_edge_from_parent(const Adapter& adapter, NodeId node) {
    return ArrivedEdge{"[child]", adapter.parent(node).value_or(node), node};
}

}  // namespace

bool match_step_predicates(const Adapter& adapter, NodeId node, std::span<const Condition* const> run,
                           QueryState* query_state, const ConditionSurroundings& surroundings) {
    // Another operand layer may read the bindings where the condition does not name them.
    if (!query_state || query_state->candidates.empty() || !step_operands_are_evaluator()) {
        JoinSearch search{adapter, node, run, query_state, surroundings, {}};
        return search.search();
    }
    // A condition that reads no joined node holds or fails whatever the bindings: it is settled
    // once for the node, before any joined candidate is looked at, and only the others take part
    // in the search. The node passes under the same first bindings as when every condition is
    // tested under each of them.
    std::vector<const Condition*> bound;
    for (const Condition* condition : run) {
        if (mentions_bound_slot(*condition)) {
            bound.push_back(condition);
            continue;
        }
        if (!eval_step_condition(adapter, node, *condition, query_state, {}, surroundings)) return false;
    }
    JoinSearch search{adapter, node, bound, query_state, surroundings, {}};
    return search.search();
}

bool test_candidate(const Adapter& adapter, NodeId node, std::span<const Condition* const> run,
                    const StepContext& context, const ConditionSurroundings& surroundings) {
    if (context.bound_nodes.empty())
        return match_step_predicates(adapter, node, run, context.query_state, surroundings);
    for (const Condition* condition : run)
        if (!eval_step_condition(adapter, node, *condition, context.query_state, context.bound_nodes, surroundings))
            return false;
    return true;
}

bool nothing_joined(const StepContext& context) {
    return step_operands_are_evaluator() && context.bound_nodes.empty() &&
           (!context.query_state || context.query_state->candidates.empty());
}

namespace {

// Whether the conditions are decided without the joined nodes: the executor's own operands, no
// bindings given, and no condition that reads a `$$N`.
bool reads_no_joined_node(const StepContext& context, std::span<const Condition* const> run) {
    return step_operands_are_evaluator() && context.bound_nodes.empty() &&
           std::none_of(run.begin(), run.end(), [](const Condition* c) { return mentions_bound_slot(*c); });
}

// A run of conditions with nothing joined: each decided in order, as the join search decides
// them when it has no joined nodes, a comparison of a property with a number through its
// prepared test where that answers.
class PlainRun {
public:
    PlainRun(const Adapter& adapter, std::span<const Condition* const> run) : adapter_(adapter), run_(run) {
        for (const Condition* condition : run) tests_.push_back(NumberTest::of(*condition, adapter));
    }

    bool holds(NodeId node, QueryState* query_state, const ConditionSurroundings& surroundings) const {
        for (std::size_t i = 0; i < run_.size(); ++i) {
            if (tests_[i])
                if (const std::optional<bool> holds = tests_[i]->holds(node)) {
                    if (!*holds) return false;
                    continue;
                }
            if (!eval_step_condition(adapter_, node, *run_[i], query_state, {}, surroundings)) return false;
        }
        return true;
    }

private:
    const Adapter& adapter_;
    std::span<const Condition* const> run_;
    std::vector<std::optional<NumberTest>> tests_;
};

}  // namespace

void apply_candidate_brackets(const Adapter& adapter, std::vector<StepCandidate>& candidates,
                              std::span<const Predicate> brackets, const StepContext& context,
                              std::span<const MarkEntry> marks, std::span<const RegisterEntry> registers) {
    std::vector<const Condition*> run;
    std::size_t i = 0;
    while (i < brackets.size()) {
        if (brackets[i].positional()) {
            candidates = select_by_position(std::move(candidates), brackets[i]);
            ++i;
            continue;
        }
        run.clear();
        for (; i < brackets.size() && !brackets[i].positional(); ++i) run.push_back(brackets[i].condition());
        // Conditions that read no joined node are decided as with nothing joined; the join search
        // then only finds and records the first bindings of a node that passed them.
        const bool joined = !nothing_joined(context);
        const bool plain_run = !joined || reads_no_joined_node(context, run);
        const std::optional<PlainRun> plain =
            plain_run ? std::optional<PlainRun>(std::in_place, adapter, run) : std::nullopt;
        std::size_t kept = 0;
        for (std::size_t j = 0; j < candidates.size(); ++j) {
            if (run_interrupted_at_tick()) break;
            ConditionSurroundings surroundings{&candidates[j].edge, registers, marks, context.scope};
            const NodeId node = candidates[j].node;
            const bool holds =
                plain ? plain->holds(node, context.query_state, surroundings) &&
                            (!joined || match_step_predicates(adapter, node, {}, context.query_state, surroundings))
                      : test_candidate(adapter, node, run, context, surroundings);
            if (!holds) continue;
            if (kept != j) candidates[kept] = std::move(candidates[j]);
            ++kept;
        }
        candidates.resize(kept);
    }
}

std::vector<NodeId> apply_step_brackets(const Adapter& adapter, std::vector<NodeId> nodes, const Step& step,
                                        const StepContext& context) {
    if (step.predicates.empty()) return nodes;
    std::vector<StepCandidate> candidates;
    candidates.reserve(nodes.size());
    for (NodeId node : nodes) candidates.push_back({node, 0, child_edge_from_parent(adapter, node)});
    apply_candidate_brackets(adapter, candidates, step.predicates, context, {}, {});
    nodes.clear();
    for (const StepCandidate& c : candidates) nodes.push_back(c.node);
    return nodes;
}

}  // namespace tolvo
