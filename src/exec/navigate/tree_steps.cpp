// The tree walks: children, descendants, the whole arbor, parent and ancestors.

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/adapter/step_offer.h"
#include "core/interrupt/interrupt.h"
#include "core/value/hash_keys.h"
#include "exec/run/frame.h"
#include "exec/navigate/step_eval.h"
#include "exec/navigate/step_results.h"
#include "exec/navigate/step_tests.h"

namespace tolvo {

namespace {

ArrivedEdge child_edge(const Adapter& adapter, NodeId from, NodeId node) {
    return ArrivedEdge{"[child]", adapter.parent(node).value_or(from), node};
}

// The one property filter a children or descendants step offers the adapter: its first bracket,
// when that compares a plainly named property with a literal.
std::optional<StepValueTest> filter_offer(const Step& step) {
    if (step.predicates.empty()) return std::nullopt;
    return offered_test(step.predicates.front());
}

// How many children a step keeps at most when its first bracket picks a leading range of
// positions and nothing but the brackets tests a child; none for every other step.
std::optional<std::uint64_t> leading_children(const Step& step) {
    if (step.predicates.empty() || step.matcher.kind != MatcherKind::Any || !step.traits.empty() || step.leaf)
        return std::nullopt;
    const Predicate& first = step.predicates.front();
    if (const std::int64_t* index = std::get_if<std::int64_t>(&first.node))
        return *index >= 1 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(*index)) : std::nullopt;
    const PredicateSlice* slice = std::get_if<PredicateSlice>(&first.node);
    if (!slice || (slice->start && *slice->start < 1) || !slice->end || *slice->end < 1) return std::nullopt;
    return static_cast<std::uint64_t>(*slice->end);
}

// What the rest of the query reads of the nodes the step finds, when that is known.
const std::vector<std::string>* step_reads(const StepFinish& f) {
    const QueryState* state = f.context.query_state;
    if (!state || !state->last_step_reads || state->last_step_reads->step != &f.step) return nullptr;
    return &state->last_step_reads->properties;
}

// Asks the adapter to answer the step itself; none when it leaves the step to the walk.
std::optional<StepCandidates> adapter_answer(const Adapter& adapter, NodeId node, const StepFinish& f, bool deep,
                                             bool& applied) {
    const Step& step = f.step;
    StepRequest request;
    if (step.matcher.kind == MatcherKind::Name) request.name = step.matcher.text;
    request.descendants = deep;
    request.joined = !nothing_joined(f.context);
    if (std::optional<StepValueTest> offer = filter_offer(step)) request.tests.push_back(*offer);
    if (!deep) request.leading = leading_children(step);
    if (!deep)
        if (const std::vector<std::string>* reads = step_reads(f)) request.reads = *reads;
    std::optional<StepCandidates> answer = adapter.children_for_step(node, request);
    applied = answer && !request.tests.empty() && !answer->applied.empty() && answer->applied.front() != 0;
    return answer;
}

// Candidates handed over at once when a walk keeps only nodes and the brackets allow slices.
constexpr std::size_t kCandidateSlice = 4096;

void child_axis_step(const StepFinish& f, NodeId node) {
    const Adapter& adapter = f.adapter;
    const NodeId host = adapter.child_host(node);
    const bool by_name = f.step.matcher.kind == MatcherKind::Name;
    const bool sliced = f.nodes && f.takes_slices();
    bool applied = false;
    std::vector<StepCandidate> candidates;
    auto passes = [&](NodeId child) {
        return by_name ? candidate_matches_step_test(adapter, child, f.step)
                       : node_matches_step_test(adapter, child, f.step);
    };
    auto consider = [&](NodeId child) {
        if (passes(child)) candidates.push_back({child, 1, ArrivedEdge{"[child]", node, child}});
        if (sliced && candidates.size() == kCandidateSlice) {
            f(std::move(candidates), applied);
            candidates = {};
            candidates.reserve(kCandidateSlice);
        }
    };
    auto reserve = [&](std::size_t n) { candidates.reserve(sliced ? std::min(n, kCandidateSlice) : n); };
    if (std::optional<StepCandidates> answer = adapter_answer(adapter, host, f, false, applied)) {
        // With every bracket applied and no reach, what the finish would keep of a candidate is its node.
        const std::size_t left = f.step.predicates.size() - (applied ? 1 : 0);
        if (f.nodes && left == 0 && f.step.axis.reach == Reach::None) {
            for (const Candidate& c : answer->candidates)
                if (passes(c.first)) f.nodes->push_back(c.first);
            return;
        }
        reserve(answer->candidates.size());
        for (const Candidate& c : answer->candidates) {
            if (run_interrupted_at_tick()) return;
            consider(c.first);
        }
    } else if (by_name) {
        const std::vector<NodeId> named = adapter.children_named(host, f.step.matcher.text);
        reserve(named.size());
        for (NodeId child : named) {
            if (run_interrupted_at_tick()) return;
            consider(child);
        }
    } else {
        const std::vector<NodeId> children = adapter.children(host);
        reserve(children.size());
        for (NodeId child : children) {
            if (run_interrupted_at_tick()) return;
            consider(child);
        }
    }
    f(std::move(candidates), applied);
}

void descendant_step(const StepFinish& f, NodeId node) {
    const Adapter& adapter = f.adapter;
    std::vector<StepCandidate> candidates;
    bool applied = false;
    std::optional<StepCandidates> answer;
    if (f.step.matcher.kind == MatcherKind::Name) answer = adapter_answer(adapter, node, f, true, applied);
    if (answer) {
        candidates.reserve(answer->candidates.size());
        for (const Candidate& c : answer->candidates)
            if (candidate_matches_step_test(adapter, c.first, f.step))
                candidates.push_back({c.first, c.second, child_edge(adapter, node, c.first)});
    } else {
        std::vector<DepthPair> pairs;
        if (!collect_matching_descendants(adapter, node, f.step, pairs, step_reads(f))) return;
        // With no bracket, what the finish would keep of a candidate is its node at the chosen depth.
        if (f.nodes && f.step.predicates.empty()) {
            std::vector<NodeId> kept = select_by_depth(std::move(pairs), static_cast<std::uint8_t>(f.step.axis.reach));
            f.nodes->insert(f.nodes->end(), kept.begin(), kept.end());
            return;
        }
        candidates.reserve(pairs.size());
        InterruptTicker ticker;
        for (const DepthPair& p : pairs) {
            if (ticker.tick() && run_interrupted()) return;
            candidates.push_back({p.node, p.depth, child_edge(adapter, node, p.node)});
        }
    }
    f(std::move(candidates), applied);
}

void universal_step(const StepFinish& f, NodeId node) {
    const Adapter& adapter = f.adapter;
    std::vector<StepCandidate> candidates;
    if (node_matches_step_test(adapter, node, f.step)) candidates.push_back({node, 0, child_edge(adapter, node, node)});
    std::vector<DepthPair> pairs;
    if (!collect_matching_descendants(adapter, node, f.step, pairs, step_reads(f))) return;
    for (const DepthPair& p : pairs) candidates.push_back({p.node, p.depth, child_edge(adapter, node, p.node)});
    for (NodeId outside : adapter.non_tree_nodes())
        if (node_matches_step_test(adapter, outside, f.step))
            candidates.push_back({outside, 0, child_edge(adapter, node, outside)});
    f(std::move(candidates));
}

void parent_step(const StepFinish& f, NodeId node) {
    std::vector<StepCandidate> candidates;
    std::optional<NodeId> parent = f.adapter.parent(node);
    if (parent && node_matches_step_test(f.adapter, *parent, f.step))
        candidates.push_back({*parent, 1, ArrivedEdge{"[parent]", node, *parent}});
    f(std::move(candidates));
}

// Nearest first; each ancestor arrives by "[parent]" from the node just below it on the chain.
void ancestor_step(const StepFinish& f, NodeId node) {
    std::vector<StepCandidate> candidates;
    std::unordered_set<NodeId, KeyedU64Hash> seen{node};
    NodeId current = node;
    for (std::uint64_t depth = 1;; ++depth) {
        std::optional<NodeId> parent = f.adapter.parent(current);
        if (!parent) break;
        if (!seen.insert(*parent).second) {
            record_run_error(tree_cycle_message(*parent));
            return;
        }
        if (node_matches_step_test(f.adapter, *parent, f.step))
            candidates.push_back({*parent, depth, ArrivedEdge{"[parent]", current, *parent}});
        current = *parent;
    }
    f(std::move(candidates));
}

}  // namespace

void eval_tree_step(const StepFinish& finish, NodeId node) {
    switch (finish.step.axis.kind) {
    case AxisKind::Child: child_axis_step(finish, node); return;
    case AxisKind::Descendant: descendant_step(finish, node); return;
    case AxisKind::Universal: universal_step(finish, node); return;
    case AxisKind::Parent: parent_step(finish, node); return;
    default: ancestor_step(finish, node); return;
    }
}

}  // namespace tolvo
