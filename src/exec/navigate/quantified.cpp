#include "exec/navigate/quantified.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <utility>

#include "core/value/hash_keys.h"
#include "exec/navigate/candidate_test.h"
#include "exec/navigate/hop_graph.h"
#include "exec/run/frame.h"
#include "exec/navigate/step_eval.h"
#include "exec/navigate/step_results.h"
#include "exec/navigate/step_tests.h"

namespace tolvo {

// The bound is fixed for a run from Python: the messages say what the query itself can change.
std::string ceiling_message(std::uint64_t max, std::uint64_t bound) {
    return "the pattern's explicit ceiling (" + std::to_string(max) + ") exceeds the quantifier bound (" +
           std::to_string(bound) + "), which cannot be raised; write a ceiling of at most " + std::to_string(bound);
}

std::string minimum_message(std::uint64_t min, std::uint64_t bound) {
    return "the pattern's minimum (" + std::to_string(min) + ") exceeds the quantifier bound (" +
           std::to_string(bound) + "), which cannot be raised; write a minimum of at most " + std::to_string(bound);
}

std::string bound_message(std::uint64_t bound, std::uint64_t min) {
    return "quantifier bound reached at round " + std::to_string(bound) +
           " with edges still to take — the closure would be silently incomplete; the bound cannot be raised: "
           "write an explicit ceiling, e.g. {" +
           std::to_string(min) + ";" + std::to_string(bound) + "}, to take at most " + std::to_string(bound) +
           " rounds";
}

std::string walks_message(std::uint64_t cap) {
    return "the closure holds more than " + std::to_string(cap) + " walks at once; the budget allows " +
           std::to_string(cap) + " nodes";
}

bool group_accepts(const Adapter& adapter, const PathGroup& group, const StepContext& context,
                   const ClosureState& state) {
    if (!node_matches_traits(adapter, state.node, group.traits)) return false;
    if (group.predicates.empty()) return true;
    std::vector<const Condition*> run;
    for (const Predicate& p : group.predicates)
        if (const Condition* c = p.condition()) run.push_back(c);
    const ArrivedEdge* edge = state.edge ? &*state.edge : nullptr;
    ConditionSurroundings surroundings{edge, {}, state.marks, context.scope};
    return test_candidate(adapter, state.node, run, context, surroundings);
}

namespace {

// With `hops`, the walk is one whose hops never close a cycle, so no trail can refuse a node:
// states keep their start trail, and walks that differ only by the way they came are one.
void step_states(const Adapter& adapter, const Step& step, const StepContext& context, const ClosureState& state,
                 std::vector<ClosureState>& out, HopGraph* hops) {
    std::vector<StepHit> hits;
    eval_step(adapter, state.node, step, context, state.marks, state.registers, hits);
    for (StepHit& hit : hits) {
        if (hops) {
            if (!hops->add(state.node, hit.node)) return;
            ClosureState next{state.trail, state.registers, state.marks, std::move(hit.edge), hit.node};
            out.push_back(std::move(next));
            continue;
        }
        auto at = std::lower_bound(state.trail.begin(), state.trail.end(), hit.node);
        if (at != state.trail.end() && *at == hit.node) continue;
        ClosureState next;
        next.trail.reserve(state.trail.size() + 1);
        next.trail.assign(state.trail.begin(), at);
        next.trail.push_back(hit.node);
        next.trail.insert(next.trail.end(), at, state.trail.end());
        next.registers = state.registers;
        next.marks = state.marks;
        next.edge = std::move(hit.edge);
        next.node = hit.node;
        out.push_back(std::move(next));
    }
}

void push_state(const Adapter& adapter, const PatternPush& push, const StepContext& context, ClosureState state,
                std::vector<ClosureState>& out) {
    const ArrivedEdge* edge = state.edge ? &*state.edge : nullptr;
    auto [value, provenance] =
        eval_pattern_push(adapter, state.node, push, context.query_state, context.bound_nodes, edge, context.scope);
    state.registers.push_back(
        RegisterEntry{std::move(provenance), push.name, std::move(value), state.node, current_ord()});
    out.push_back(std::move(state));
}

std::vector<ClosureState> closure(const Adapter& adapter, const PathGroup& group, ClosureState start,
                                  const StepContext& context, HopGraph* hops);

// The walk's states with repeats merged, as `dedupe_merging_provenance` merges them. On the road
// that keeps no trails every state shares its start's trail, marks and (empty) registers, so two
// states are repeats exactly when their nodes and arriving edges are equal: keyed by the edge's
// ends, not hashed whole. An edge whose ends meet a kept one of another label, or a node reached
// both with and without an edge, takes the general merge.
std::vector<ClosureState> merge_repeats(std::vector<ClosureState> states, const HopGraph* hops) {
    if (!hops || states.size() < 2) return dedupe_merging_provenance(std::move(states));
    // The first state of each node, and the first of each node with each edge's two ends: a node
    // reached by many edges costs one lookup a state, not a walk over the edges met before. Both
    // ends, for the node a state stands on is the edge's source where it came by a backlink.
    struct Ends {
        NodeId node;
        NodeId source;
        NodeId target;
        bool operator==(const Ends&) const = default;
    };
    struct EndsHash {
        KeyedU64Hash hash;
        std::size_t operator()(const Ends& ends) const noexcept {
            return hash(ends.node) ^ (hash(ends.source) * 0x9E3779B97F4A7C15ull) ^
                   (hash(ends.target) * 0xC2B2AE3D27D4EB4Full);
        }
    };
    NodePositions by_node(states.size());
    std::unordered_map<Ends, std::size_t, EndsHash> by_ends;
    by_ends.reserve(states.size());
    std::vector<std::uint8_t> kept(states.size(), 0);
    for (std::size_t i = 0; i < states.size(); ++i) {
        if (run_interrupted_at_tick()) return {};
        const ClosureState& state = states[i];
        const std::size_t first = by_node.find_or_add(state.node, i);
        if (states[first].edge.has_value() != state.edge.has_value()) return dedupe_merging_provenance(std::move(states));
        if (!state.edge) {
            if (first == i) kept[i] = 1;
            continue;
        }
        const auto [at, added] = by_ends.try_emplace(Ends{state.node, state.edge->source, state.edge->target}, i);
        if (added) {
            kept[i] = 1;
        } else if (states[at->second].edge->label != state.edge->label) {
            return dedupe_merging_provenance(std::move(states));
        }
    }
    std::vector<ClosureState> out;
    out.reserve(states.size());
    for (std::size_t i = 0; i < states.size(); ++i)
        if (kept[i]) out.push_back(std::move(states[i]));
    return out;
}

// The distinct nodes of a frontier, for a prefetch.
std::vector<NodeId> nodes_of(const std::vector<ClosureState>& frontier) {
    std::vector<NodeId> nodes;
    nodes.reserve(frontier.size());
    for (const ClosureState& state : frontier) nodes.push_back(state.node);
    dedupe_node_ids(nodes);
    return nodes;
}

std::vector<ClosureState> round_of(const Adapter& adapter, std::span<const PathItem> elements,
                                   std::vector<ClosureState> frontier, const StepContext& context, HopGraph* hops) {
    for (const PathItem& element : elements) {
        if (const Mark* mark = element.as<Mark>()) {
            for (ClosureState& state : frontier) state.marks.push_back({mark->name, state.node});
            continue;
        }
        if (const Step* step = element.as<Step>(); step && frontier.size() >= 2)
            prefetch_for_step(adapter, *step, nodes_of(frontier));
        std::vector<ClosureState> out;
        for (ClosureState& state : frontier) {
            // Walks kept apart by their trails multiply round by round: each state is a unit of
            // work for the interrupt.
            if (run_interrupted_at_tick()) return {};
            if (const Step* step = element.as<Step>()) {
                step_states(adapter, *step, context, state, out, hops);
                if (hops && hops->revisits()) return {};
            } else if (const PathGroup* group = element.as<PathGroup>()) {
                std::vector<ClosureState> reached = closure(adapter, *group, state, context, nullptr);
                std::move(reached.begin(), reached.end(), std::back_inserter(out));
            } else if (const PatternPush* push = element.as<PatternPush>()) {
                push_state(adapter, *push, context, std::move(state), out);
            }
        }
        frontier = merge_repeats(std::move(out), hops);
        if (frontier.empty()) return {};
    }
    return frontier;
}

struct Emitted {
    ClosureState state;
    std::uint64_t round = 0;
};

std::vector<ClosureState> finish_by_reach(std::vector<Emitted> results, Reach reach) {
    std::vector<ClosureState> kept;
    if (results.empty()) return kept;
    std::uint64_t chosen = results.front().round;
    for (const Emitted& e : results)
        chosen = reach == Reach::Question ? std::min(chosen, e.round) : std::max(chosen, e.round);
    for (Emitted& e : results)
        if (reach == Reach::None || e.round == chosen) kept.push_back(std::move(e.state));
    return kept;
}

// Each state starts the alternatives alone: the first steps of a round are loaded for all.
void prefetch_first_steps(const Adapter& adapter, const PathGroup& group, const std::vector<ClosureState>& frontier) {
    if (frontier.size() < 2) return;
    const std::vector<NodeId> nodes = nodes_of(frontier);
    for (const std::vector<PathItem>& alternative : group.alternatives)
        if (const Step* step = alternative.empty() ? nullptr : alternative.front().as<Step>())
            prefetch_for_step(adapter, *step, nodes);
}

// Whether some state of the last round could still move on.
bool could_move_on(const Adapter& adapter, const PathGroup& group, const std::vector<ClosureState>& frontier,
                   const StepContext& context, HopGraph* hops) {
    prefetch_first_steps(adapter, group, frontier);
    for (const ClosureState& state : frontier) {
        if (run_interrupted_at_tick()) return false;
        for (const std::vector<PathItem>& alternative : group.alternatives) {
            if (!round_of(adapter, alternative, {state}, context, hops).empty()) return true;
            // A hop that closes a cycle sends the closure to the plain road: no more need be asked.
            if (hops && hops->revisits()) return false;
        }
    }
    return false;
}

std::vector<ClosureState> closure(const Adapter& adapter, const PathGroup& group, ClosureState start,
                                  const StepContext& context, HopGraph* hops) {
    const std::uint64_t bound = run_quantifier_bound().value_or(adapter.quantifier_bound());
    const std::optional<std::uint64_t> max = group.quantifier.max;
    const std::uint64_t min = group.quantifier.min;
    if (max && *max > bound) {
        record_run_error(ceiling_message(*max, bound));
        return {};
    }
    if (!max && min > bound) {
        record_run_error(minimum_message(min, bound));
        return {};
    }
    const std::uint64_t limit = max ? *max : bound;
    std::vector<Emitted> results;
    if (min == 0 && group_accepts(adapter, group, context, start)) {
        results.push_back({start, 0});
        // The nearest answer is settled: no later round can replace it, so none runs and the
        // bound cannot fail it.
        if (group.reach == Reach::Question) return finish_by_reach(std::move(results), group.reach);
    }
    std::vector<ClosureState> frontier;
    frontier.push_back(std::move(start));
    // Walks kept apart by their trails may multiply with every round: a budget's node cap bounds
    // how many of them a closure holds at once.
    const std::optional<std::uint64_t> cap = run_node_budget();
    for (std::uint64_t round = 1; round <= limit; ++round) {
        if (run_interrupted()) return {};
        prefetch_first_steps(adapter, group, frontier);
        std::vector<ClosureState> next;
        for (const ClosureState& state : frontier) {
            if (run_interrupted_at_tick()) return {};
            for (const std::vector<PathItem>& alternative : group.alternatives) {
                std::vector<ClosureState> reached = round_of(adapter, alternative, {state}, context, hops);
                if (hops && hops->revisits()) return {};
                std::move(reached.begin(), reached.end(), std::back_inserter(next));
            }
        }
        frontier = merge_repeats(std::move(next), hops);
        if (frontier.empty()) return finish_by_reach(std::move(results), group.reach);
        if (cap && frontier.size() + results.size() > *cap) {
            record_run_error(walks_message(*cap));
            return {};
        }
        if (round >= min) {
            bool emitted = false;
            for (const ClosureState& state : frontier) {
                if (run_interrupted_at_tick()) return {};
                if (!group_accepts(adapter, group, context, state)) continue;
                results.push_back({state, round});
                emitted = true;
            }
            if (emitted && group.reach == Reach::Question) return finish_by_reach(std::move(results), group.reach);
        }
    }
    if (run_interrupted()) return {};
    if (!max && could_move_on(adapter, group, frontier, context, hops)) {
        record_run_error(bound_message(bound, min));
        return {};
    }
    return finish_by_reach(std::move(results), group.reach);
}

// Trails change nothing for a walk of steps alone that carries no registers: where no hop ever
// closes a cycle, no trail refuses a node, and walks that reach a node by the same last hop take
// the same hops from there. Marks are shared by every walk, as no element adds one. A budget's
// cap counts walks kept apart by their trails, so a run with one takes the plain road.
bool trails_matter(const PathGroup& group, const ClosureState& start) {
    if (!start.registers.empty() || run_node_budget()) return true;
    for (const std::vector<PathItem>& alternative : group.alternatives)
        for (const PathItem& element : alternative)
            if (!element.as<Step>()) return true;
    return false;
}

}  // namespace

std::vector<ClosureState> quantified_round(const Adapter& adapter, std::span<const PathItem> elements,
                                           std::vector<ClosureState> frontier, const StepContext& context) {
    return round_of(adapter, elements, std::move(frontier), context, nullptr);
}

std::vector<ClosureState> eval_quantified(const Adapter& adapter, const PathGroup& group, ClosureState start,
                                          const StepContext& context) {
    return closure(adapter, group, std::move(start), context, nullptr);
}

std::optional<std::vector<ClosureState>> eval_quantified_by_node(const Adapter& adapter, const PathGroup& group,
                                                                 const ClosureState& start,
                                                                 const StepContext& context) {
    if (trails_matter(group, start)) return std::nullopt;
    HopGraph hops;
    std::vector<ClosureState> states = closure(adapter, group, start, context, &hops);
    if (hops.revisits()) return std::nullopt;
    return states;
}

}  // namespace tolvo
