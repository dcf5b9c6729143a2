#include "exec/navigate/path_driver.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/memory/free_elsewhere.h"
#include "core/value/hash_keys.h"
#include "exec/navigate/quantified.h"
#include "exec/navigate/step_eval.h"
#include "exec/navigate/step_results.h"
#include "exec/operand/registers.h"
#include "exec/run/frame.h"

namespace tolvo {

namespace {

// The repeat key of an entry: its node, its marks and its register keys, written with length
// prefixes so that different keys never share a text.
std::string repeat_key(const FrontierEntry& entry) {
    std::string key;
    auto put_number = [&](std::uint64_t n) { key.append(reinterpret_cast<const char*>(&n), sizeof n); };
    auto put_text = [&](const std::optional<std::string>& text) {
        key.push_back(text ? '1' : '0');
        if (!text) return;
        put_number(text->size());
        key.append(*text);
    };
    put_number(entry.node);
    put_number(entry.marks.size());
    for (const MarkEntry& mark : entry.marks) {
        put_text(mark.name);
        put_number(mark.node);
    }
    for (auto& [name, text] : register_keys(entry.registers)) {
        put_text(name);
        put_text(text);
    }
    return key;
}

// A repeat's edges are appended and made distinct once per kept entry, after all repeats are in:
// a parent reached from 100,000 children would otherwise scan its edge list once per child.
void merge_repeat(FrontierEntry& kept, FrontierEntry& repeat) {
    for (std::size_t i = 0; i < kept.registers.size() && i < repeat.registers.size(); ++i)
        provenance_absorb(kept.registers[i].provenance, repeat.registers[i].provenance);
    for (ArrivedEdge& edge : repeat.arrived) kept.arrived.push_back(std::move(edge));
}


std::vector<FrontierEntry> remove_repeats(std::vector<FrontierEntry> next) {
    if (node_ids_increase(next.begin(), next.end(), [](const FrontierEntry& e) { return e.node; })) return next;
    std::vector<FrontierEntry> result;
    result.reserve(next.size());
    // An entry without marks and registers is keyed by its node alone and never shares a key
    // with one that has either, so such entries, the common kind, skip the key texts.
    NodePositions plain(next.size());
    std::unordered_map<std::string, std::size_t, KeyedTextHash> positions;
    std::vector<std::size_t> merged;  // kept entries that took a repeat's edges
    for (FrontierEntry& entry : next) {
        const std::size_t at = entry.marks.empty() && entry.registers.empty()
                                   ? plain.find_or_add(entry.node, result.size())
                                   : positions.try_emplace(repeat_key(entry), result.size()).first->second;
        if (at == result.size()) {
            result.push_back(std::move(entry));
        } else {
            if (!entry.arrived.empty()) merged.push_back(at);
            merge_repeat(result[at], entry);
        }
    }
    std::sort(merged.begin(), merged.end());
    merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
    for (std::size_t at : merged) keep_distinct_edges(result[at].arrived);
    return result;
}

std::vector<FrontierEntry> step_frontier(const Adapter& adapter, const Step& step, const StepContext& context,
                                         const std::vector<FrontierEntry>& frontier) {
    if (frontier.size() >= 2) {
        std::vector<NodeId> nodes;
        nodes.reserve(frontier.size());
        for (const FrontierEntry& entry : frontier) nodes.push_back(entry.node);
        prefetch_for_step(adapter, step, nodes);
    }
    std::vector<FrontierEntry> next;
    std::vector<StepHit> hits;
    for (const FrontierEntry& entry : frontier) {
        if (run_interrupted_at_tick()) break;
        hits.clear();
        eval_step(adapter, entry.node, step, context, entry.marks, entry.registers, hits);
        reserve_for_more(next, hits.size());
        for (StepHit& hit : hits) {
            if (run_interrupted_at_tick()) break;
            FrontierEntry& reached = next.emplace_back(FrontierEntry{entry.registers, entry.marks, hit.node, {}});
            reached.arrived.push_back(std::move(hit.edge));
        }
    }
    // The hits of a stopped step are freed elsewhere, so that Ctrl-C is answered at once.
    if (run_interrupted()) free_elsewhere(hits);
    return next;
}

std::vector<FrontierEntry> group_frontier(const Adapter& adapter, const PathGroup& group, const StepContext& context,
                                          const std::vector<FrontierEntry>& frontier) {
    std::vector<FrontierEntry> next;
    for (const FrontierEntry& entry : frontier) {
        ClosureState start{{entry.node}, entry.registers, entry.marks, std::nullopt, entry.node};
        std::optional<std::vector<ClosureState>> by_node = eval_quantified_by_node(adapter, group, start, context);
        std::vector<ClosureState> states =
            by_node ? std::move(*by_node) : eval_quantified(adapter, group, std::move(start), context);
        for (ClosureState& state : states) {
            FrontierEntry reached{std::move(state.registers), std::move(state.marks), state.node, {}};
            if (state.edge) reached.arrived.push_back(std::move(*state.edge));
            next.push_back(std::move(reached));
        }
    }
    return next;
}

}  // namespace

void prefetch_for_step(const Adapter& adapter, const Step& step, std::span<const NodeId> nodes) {
    if (nodes.size() < 2) return;
    const AxisKind axis = step.axis.kind;
    const bool outgoing = axis == AxisKind::Out || axis == AxisKind::Both ||
                          (axis == AxisKind::Resolve && !step.axis.label);
    const bool incoming = axis == AxisKind::In || axis == AxisKind::Both;
    if (outgoing) adapter.prefetch(nodes, 0);
    if (incoming) adapter.prefetch(nodes, 1);
}

std::vector<FrontierEntry> eval_path(const Adapter& adapter, std::span<const PathItem> steps, NodeId start,
                                     const StepContext& context, std::span<const MarkEntry> marks,
                                     std::span<const RegisterEntry> registers) {
    std::vector<FrontierEntry> frontier;
    frontier.push_back({{registers.begin(), registers.end()}, {marks.begin(), marks.end()}, start, {}});
    for (const PathItem& element : steps) {
        // A stopped walk's entries are no answer: freed elsewhere, so that Ctrl-C is answered at once.
        if (run_interrupted()) {
            free_elsewhere(frontier);
            return {};
        }
        if (const Mark* mark = element.as<Mark>()) {
            for (FrontierEntry& entry : frontier) entry.marks.push_back({mark->name, entry.node});
            continue;
        }
        std::vector<FrontierEntry> next;
        if (const Step* step = element.as<Step>()) next = step_frontier(adapter, *step, context, frontier);
        else if (const PathGroup* group = element.as<PathGroup>()) next = group_frontier(adapter, *group, context, frontier);
        // A push files values only inside a group: it leaves no entry.
        if (run_interrupted()) {
            free_elsewhere(frontier);
            free_elsewhere(next);
            return {};
        }
        frontier = remove_repeats(std::move(next));
        if (frontier.empty()) return frontier;
    }
    return frontier;
}

std::vector<FrontierEntry> eval_path(const Adapter& adapter, std::span<const PathItem> steps, NodeId start,
                                     QueryState* query_state, const OperandScope* scope,
                                     std::span<const std::optional<NodeId>> bound_nodes,
                                     std::span<const MarkEntry> marks, std::span<const RegisterEntry> registers) {
    StepContext context{query_state, scope, bound_nodes};
    return eval_path(adapter, steps, start, context, marks, registers);
}

std::vector<NodeId> eval_path_nodes(std::span<const PathItem> steps, const Adapter& adapter, NodeId start,
                                    QueryState* query_state,
                                    std::span<const std::optional<NodeId>> bound_nodes, const OperandScope* scope,
                                    std::span<const MarkEntry> marks, std::span<const RegisterEntry> registers) {
    std::vector<NodeId> nodes;
    for (const FrontierEntry& entry : eval_path(adapter, steps, start, query_state, scope, bound_nodes, marks, registers))
        nodes.push_back(entry.node);
    dedupe_node_ids(nodes);
    return nodes;
}

}  // namespace tolvo

namespace tolvo {

std::function<std::vector<NodeId>()> eval_root_path_node_ids(const Adapter& adapter, std::span<const PathItem> steps,
                                                             const StepContext& context,
                                                             std::span<const MarkEntry> marks,
                                                             std::span<const RegisterEntry> registers) {
    return [&adapter, steps, &context, marks, registers] {
        return eval_path_nodes(steps, adapter, adapter.root(), context.query_state, context.bound_nodes,
                               context.scope, marks, registers);
    };
}

}  // namespace tolvo
