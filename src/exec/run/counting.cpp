#include "exec/run/counting.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/adapter/step_offer.h"
#include "core/interrupt/interrupt.h"
#include "core/value/json_lines.h"
#include "exec/navigate/path_driver.h"
#include "exec/run/provenance.h"
#include "exec/run/frame.h"
#include "exec/navigate/step_eval.h"
#include "exec/navigate/step_results.h"
#include "exec/run/driver.h"
#include "exec/stages/dispatch.h"

namespace tolvo {

namespace {

// The one branch of a query of the form path `@| count`, when the path starts at the start node
// or at the root.
const Branch* counted_branch(const Query& query) {
    if (!query.correlations.empty() || query.branches.size() != 1 || query.stages.size() != 1) return nullptr;
    const AggStage* agg = query.stages.front().as<AggStage>();
    if (!agg || agg->command.name != "count" || !agg->command.args.empty()) return nullptr;
    const Branch& branch = query.branches.front();
    if (branch.anchor.kind != AnchorKind::Root && branch.anchor.kind != AnchorKind::Caret) return nullptr;
    return &branch;
}

NodeId branch_start(const Branch& branch, const Adapter& adapter, NodeId start) {
    return branch.anchor.kind == AnchorKind::Root ? start : adapter.root();
}

// A child or plain descendants step over the tree; edge-label selections and the `//?`, `//!`
// reaches are left to the general road.
bool tree_step(const Step& step) {
    return step.alts.empty() && step.axis.reach == Reach::None &&
           (step.axis.kind == AxisKind::Child || step.axis.kind == AxisKind::Descendant);
}

bool plain_named_child(const Step& step) {
    return tree_step(step) && step.axis.kind == AxisKind::Child && step.matcher.kind == MatcherKind::Name &&
           step.traits.empty() && step.predicates.empty() && !step.leaf;
}

QueryRunOutcome count_answer(NodeId node, std::uint64_t count, Provenance provenance) {
    const std::uint64_t most = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    Capsa capsa = new_capsa(node, Value::make_int(static_cast<std::int64_t>(std::min(count, most))));
    capsa.provenance = std::move(provenance);
    CapsaList out;
    out.push_back(std::move(capsa));
    return QueryRunOutcome{std::move(out), true};
}

// The last step of a path as the adapter may answer it from the one node the path's plain named
// steps lead to: that node's child host and the step's request, its one bracket offered by
// `offer`.
struct PushedStep {
    NodeId host = 0;
    StepRequest request;
};

std::optional<PushedStep> pushed_step(const Branch& branch, const Adapter& adapter, NodeId start,
                                      std::optional<StepValueTest> (*offer)(const Predicate&)) {
    if (branch.steps.empty()) return std::nullopt;
    NodeId node = branch_start(branch, adapter, start);
    for (std::size_t i = 0; i + 1 < branch.steps.size(); ++i) {
        const Step* step = branch.steps[i].as<Step>();
        if (!step || !plain_named_child(*step)) return std::nullopt;
        std::vector<NodeId> named = adapter.children_named(adapter.child_host(node), step->matcher.text);
        if (named.size() != 1) return std::nullopt;
        node = named.front();
    }
    const Step* last = branch.steps.back().as<Step>();
    if (!last || !tree_step(*last) || !last->traits.empty() || last->leaf || last->predicates.size() > 1)
        return std::nullopt;
    if (last->matcher.kind != MatcherKind::Name && last->matcher.kind != MatcherKind::Any) return std::nullopt;
    StepRequest request;
    if (last->matcher.kind == MatcherKind::Name) request.name = last->matcher.text;
    request.descendants = last->axis.kind == AxisKind::Descendant;
    if (!last->predicates.empty()) {
        std::optional<StepValueTest> test = offer(last->predicates.front());
        if (!test) return std::nullopt;
        request.tests.push_back(*test);
    }
    return PushedStep{adapter.child_host(node), std::move(request)};
}

// The adapter counts the last step from the one node the path's plain named steps lead to.
std::optional<QueryRunOutcome> pushed_down_count(const Branch& branch, const Adapter& adapter, NodeId start,
                                                 const OperandScope* scope) {
    if (branch.projection) return std::nullopt;
    const std::optional<PushedStep> pushed = pushed_step(branch, adapter, start, &offered_count_test);
    if (!pushed) return std::nullopt;
    std::optional<std::uint64_t> count = adapter.push_down(pushed->host, pushed->request);
    if (!count) return std::nullopt;
    // The general road numbers the count's stage only outside an enclosing scope.
    if (!scope) set_current_ord(0, 0);
    return count_answer(adapter.root(), *count, Provenance{});
}

// The walking count's answer where the adapter counts the last step itself and names the first
// nodes it keeps, the ones the count's provenance names: no list of every node is made.
std::optional<QueryRunOutcome> adapter_count(const Branch& branch, const Adapter& adapter, NodeId start,
                                             const QueryState& state, const OperandScope* scope) {
    if (branch.projection || scope || !state.candidates.empty()) return std::nullopt;
    const std::optional<PushedStep> pushed = pushed_step(branch, adapter, start, &offered_test);
    if (!pushed) return std::nullopt;
    const std::optional<StepCount> counted =
        adapter.count_for_step(pushed->host, pushed->request, ProvenanceSet::kMaxEntries);
    if (!counted) return std::nullopt;
    set_current_ord(0, 0);
    const std::uint32_t ord = current_ord();
    ProvenanceSet origin;
    for (NodeId node : counted->first) provenance_add_entry(origin, node, ord);
    const std::uint64_t elided = counted->count - origin.entries.size();
    origin.elided = static_cast<std::uint32_t>(std::min<std::uint64_t>(elided, std::numeric_limits<std::uint32_t>::max()));
    const NodeId anchor = counted->first.empty() ? adapter.root() : counted->first.front();
    return count_answer(anchor, counted->count, provenance_from_entries(std::move(origin)));
}

// The path walked over node ids by the step evaluator itself, repeats removed after each step as
// the path driver removes them: the last step's distinct nodes, in the general road's order.
// None for a path the walk does not cover (marks, groups, positions, edge selections), inside an
// enclosing scope or under a join.
std::optional<std::vector<NodeId>> walked_nodes(const Branch& branch, const Adapter& adapter, NodeId start,
                                                QueryState& state, const OperandScope* scope) {
    if (scope || !state.candidates.empty() || branch.steps.empty()) return std::nullopt;
    std::vector<const Step*> steps;
    for (const PathItem& item : branch.steps) {
        const Step* step = item.as<Step>();
        if (!step || !tree_step(*step)) return std::nullopt;
        if (std::any_of(step->predicates.begin(), step->predicates.end(),
                        [](const Predicate& p) { return p.positional(); }))
            return std::nullopt;
        steps.push_back(step);
    }
    const StepContext context{&state, nullptr, {}};
    std::vector<NodeId> frontier{branch_start(branch, adapter, start)};
    InterruptTicker ticker;
    for (const Step* step : steps) {
        std::vector<NodeId> nodes;
        for (NodeId node : frontier) {
            // A stopped run's failure is recorded; what it walked is never its answer.
            if (ticker.tick() && run_interrupted()) return std::vector<NodeId>{};
            eval_step_nodes(adapter, node, *step, context, nodes);
        }
        dedupe_node_ids(nodes);
        frontier = std::move(nodes);
        if (frontier.empty()) break;
    }
    return frontier;
}

// The counted nodes' count. The answer stands where the general road's count stands (on the
// first node counted, else the root) and carries the provenance it would carry: each counted
// node, under the count's own ordinal, or under the navigation's with a projection, at most
// eight and the rest elided.
std::optional<QueryRunOutcome> walking_count(const Branch& branch, const Adapter& adapter, NodeId start,
                                             QueryState& state, const OperandScope* scope) {
    const std::optional<std::vector<NodeId>> walked = walked_nodes(branch, adapter, start, state, scope);
    if (!walked) return std::nullopt;
    const std::vector<NodeId>& counted = *walked;
    ProvenanceSet origin;
    if (branch.projection) {
        // The general road reads each node's field as it makes the capsa, before the count's stage.
        const std::uint32_t navigation_ord = current_ord();
        InterruptTicker ticker;
        for (NodeId node : counted) {
            if (ticker.tick() && run_interrupted()) break;
            node_field_value(adapter, node, *branch.projection);
            provenance_add_entry(origin, node, navigation_ord);
        }
        set_current_ord(0, 0);
    } else {
        set_current_ord(0, 0);
        const std::uint32_t ord = current_ord();
        for (NodeId node : counted) provenance_add_entry(origin, node, ord);
    }
    const NodeId anchor = counted.empty() ? adapter.root() : counted.front();
    return count_answer(anchor, counted.size(), provenance_from_entries(std::move(origin)));
}

}  // namespace

namespace {

// The one branch of a query that is a path and nothing else, from the root or the start.
const Branch* listed_branch(const Query& query) {
    if (!query.correlations.empty() || query.branches.size() != 1 || !query.stages.empty()) return nullptr;
    const Branch& branch = query.branches.front();
    if (branch.anchor.kind != AnchorKind::Root && branch.anchor.kind != AnchorKind::Caret) return nullptr;
    return &branch;
}

}  // namespace

std::optional<std::vector<NodeId>> nodes_by_shortcut(const Query& query, const Adapter& adapter, NodeId start,
                                                     QueryState& state) {
    const Branch* branch = listed_branch(query);
    if (!branch || branch->projection) return std::nullopt;
    return walked_nodes(*branch, adapter, start, state, nullptr);
}

std::optional<QueryRunOutcome> list_by_shortcut(const Query& query, const Adapter& adapter, NodeId start,
                                                QueryState& state, const OperandScope* scope) {
    const Branch* listed = listed_branch(query);
    if (!listed) return std::nullopt;
    const Branch& branch = *listed;
    const std::optional<std::vector<NodeId>> walked = walked_nodes(branch, adapter, start, state, scope);
    if (!walked) return std::nullopt;
    CapsaList capsae;
    capsae.reserve(walked->size());
    const std::uint32_t navigation_ord = current_ord();
    InterruptTicker ticker;
    for (NodeId node : *walked) {
        if (ticker.tick() && run_interrupted()) break;
        Capsa capsa = new_capsa(node, std::nullopt);
        if (branch.projection) {
            capsa.provenance = provenance_of_node(node, navigation_ord);
            capsa.topic = node_field_value(adapter, node, *branch.projection);
        }
        capsae.push_back(std::move(capsa));
    }
    return QueryRunOutcome{std::move(capsae), branch.projection.has_value()};
}

std::optional<QueryRunOutcome> group_count_by_shortcut(const Query& query, const Adapter& adapter, NodeId start,
                                                       QueryState& state, const OperandScope* scope) {
    if (!query.correlations.empty() || query.branches.size() != 1 || !fused_group_count(query.stages, 0))
        return std::nullopt;
    const Branch& branch = query.branches.front();
    if (branch.projection || (branch.anchor.kind != AnchorKind::Root && branch.anchor.kind != AnchorKind::Caret) ||
        !group_count_takes_nodes(query.stages.front()))
        return std::nullopt;
    const std::optional<std::vector<NodeId>> walked = walked_nodes(branch, adapter, start, state, scope);
    if (!walked) return std::nullopt;
    if (run_interrupted()) return QueryRunOutcome{{}, query_yields_values(query)};
    set_current_ord(0, 0);
    CapsaList groups = run_group_count_nodes(query.stages.front(), *walked, adapter, &state, scope);
    const std::span<const Stage> rest = std::span<const Stage>(query.stages).subspan(2);
    return QueryRunOutcome{run_command_stages(rest, std::move(groups), 2, true, adapter, &state, scope),
                           query_yields_values(query)};
}

namespace {

// A path to a property closed by a command over the topics (`/t/*::v @| jsonl`): the closing's
// answer over the values read at each node reached, in order, no capsa made.
std::optional<ValueList> projection_closed(const Query& query, const Adapter& adapter, NodeId start,
                                           QueryState& state, const ValueSink* sink) {
    const Branch& branch = query.branches.front();
    // A count, sum, least or greatest the adapter may give itself is left to the driver's own shortcuts.
    const AggStage* agg = query.stages.size() == 1 ? query.stages.front().as<AggStage>() : nullptr;
    if (agg && agg->command.args.empty() &&
        (agg->command.name == "count" || agg->command.name == "sum" || agg->command.name == "min" ||
         agg->command.name == "max"))
        return std::nullopt;
    if (query.stages.size() != 1 || !closes_over_topics(query.stages.front()) || !branch.projection ||
        branch.projection->kind != ProjectionKind::Property ||
        (branch.anchor.kind != AnchorKind::Root && branch.anchor.kind != AnchorKind::Caret))
        return std::nullopt;
    const std::optional<std::vector<NodeId>> walked = walked_nodes(branch, adapter, start, state, nullptr);
    if (!walked) return std::nullopt;
    if (run_interrupted()) return ValueList{};
    ValueList topics;
    topics.reserve(walked->size());
    InterruptTicker ticker;
    for (NodeId node : *walked) {
        if (ticker.tick() && run_interrupted()) return ValueList{};
        topics.push_back(node_field_value(adapter, node, *branch.projection));
    }
    set_current_ord(0, 0);
    ValueList closed = close_topics(query.stages.front(), std::move(topics), adapter);
    if (!sink) return closed;
    for (const Value& value : closed) (*sink)(value);
    return ValueList{};
}

}  // namespace

std::optional<ValueList> values_by_shortcut(const Query& query, const Adapter& adapter, NodeId start,
                                            QueryState& state, const ValueSink* sink) {
    if (!query.correlations.empty() || query.branches.size() != 1 || query.stages.empty()) return std::nullopt;
    if (std::optional<ValueList> closed = projection_closed(query, adapter, start, state, sink)) return closed;
    if (!expr_stage_takes_nodes(query.stages.front())) return std::nullopt;
    // A closing over the topics may follow a record stage, which gives every capsa one.
    const Stage* closing = query.stages.size() == 2 ? &query.stages[1] : nullptr;
    if (query.stages.size() > 2 || (closing && (!is_record_stage(query.stages.front()) || !closes_over_topics(*closing))))
        return std::nullopt;
    const Branch& branch = query.branches.front();
    if (branch.projection || (branch.anchor.kind != AnchorKind::Root && branch.anchor.kind != AnchorKind::Caret))
        return std::nullopt;
    const std::optional<std::vector<NodeId>> walked = walked_nodes(branch, adapter, start, state, nullptr);
    if (!walked) return std::nullopt;
    if (run_interrupted()) return ValueList{};
    set_current_ord(0, 0);
    if (!closing) return run_expr_stage_nodes(query.stages.front(), *walked, adapter, &state, nullptr, sink);
    const AggStage* agg = closing->as<AggStage>();
    if (agg && agg->command.name == "jsonl" && agg->command.args.empty()) {
        // JSON Lines of records is each record's JSON on a line of its own: written as each is made.
        std::string text;
        bool first = true;
        const ValueSink write = [&](const Value& record) {
            if (!first) text += '\n';
            first = false;
            append_json(record, text);
        };
        run_expr_stage_nodes(query.stages.front(), *walked, adapter, &state, nullptr, &write);
        Value lines = Value::make_text(std::move(text));
        if (!sink) return ValueList{std::move(lines)};
        (*sink)(lines);
        return ValueList{};
    }
    ValueList closed = close_topics(*closing, run_expr_stage_nodes(query.stages.front(), *walked, adapter, &state,
                                                                   nullptr),
                                    adapter);
    if (!sink) return closed;
    for (const Value& value : closed) (*sink)(value);
    return ValueList{};
}

std::optional<QueryRunOutcome> aggregate_by_shortcut(const Query& query, const Adapter& adapter, NodeId start,
                                                     const OperandScope* scope) {
    if (!query.correlations.empty() || query.branches.size() != 1 || query.stages.size() != 1) return std::nullopt;
    const AggStage* agg = query.stages.front().as<AggStage>();
    if (!agg || !agg->command.args.empty() ||
        (agg->command.name != "sum" && agg->command.name != "min" && agg->command.name != "max"))
        return std::nullopt;
    const Branch& branch = query.branches.front();
    if ((branch.anchor.kind != AnchorKind::Root && branch.anchor.kind != AnchorKind::Caret) || !branch.projection ||
        branch.projection->kind != ProjectionKind::Property || !branch.projection->key)
        return std::nullopt;
    const std::optional<PushedStep> pushed = pushed_step(branch, adapter, start, &offered_test);
    if (!pushed) return std::nullopt;
    std::optional<Value> answer =
        adapter.aggregate_down(pushed->host, pushed->request, *branch.projection->key, agg->command.name);
    if (!answer) return std::nullopt;
    if (!scope) set_current_ord(0, 0);
    Capsa capsa = new_capsa(adapter.root(), std::move(*answer));
    CapsaList out;
    out.push_back(std::move(capsa));
    return QueryRunOutcome{std::move(out), true};
}

std::optional<QueryRunOutcome> count_by_shortcut(const Query& query, const Adapter& adapter, NodeId start,
                                                 QueryState& state, const OperandScope* scope) {
    const Branch* branch = counted_branch(query);
    if (!branch) return std::nullopt;
    if (std::optional<QueryRunOutcome> pushed = pushed_down_count(*branch, adapter, start, scope)) return pushed;
    if (std::optional<QueryRunOutcome> counted = adapter_count(*branch, adapter, start, state, scope)) return counted;
    return walking_count(*branch, adapter, start, state, scope);
}

}  // namespace tolvo
