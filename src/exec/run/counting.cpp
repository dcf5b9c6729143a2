#include "exec/run/counting.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "core/interrupt/interrupt.h"
#include "core/memory/free_elsewhere.h"
#include "core/value/json_lines.h"
#include "exec/navigate/path_driver.h"
#include "exec/builtins/args.h"
#include "exec/run/provenance.h"
#include "exec/run/frame.h"
#include "exec/navigate/step_eval.h"
#include "exec/navigate/step_results.h"
#include "exec/run/driver.h"
#include "exec/stages/dispatch.h"

namespace tolvo {

namespace {

NodeId branch_start(const Branch& branch, const Adapter& adapter, NodeId start) {
    return branch.anchor.kind == AnchorKind::Root ? start : adapter.root();
}

QueryRunOutcome count_answer(NodeId node, std::uint64_t count, Provenance provenance) {
    const std::uint64_t most = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    Capsa capsa = new_capsa(node, Value::make_int(static_cast<std::int64_t>(std::min(count, most))));
    capsa.provenance = std::move(provenance);
    CapsaList out;
    out.push_back(std::move(capsa));
    return QueryRunOutcome{std::move(out), true};
}

// The child host of the one node the pushed step's named steps lead to; none where a step
// finds not one node.
std::optional<NodeId> pushed_host(const PushedStep& pushed, const Branch& branch, const Adapter& adapter,
                                  NodeId start) {
    NodeId node = branch_start(branch, adapter, start);
    for (std::string_view name : pushed.names) {
        std::vector<NodeId> named = adapter.children_named(adapter.child_host(node), name);
        if (named.size() != 1) return std::nullopt;
        node = named.front();
    }
    return adapter.child_host(node);
}

// The source counts the last step from the one node the path's plain named steps lead to.
std::optional<QueryRunOutcome> pushed_down_count(const QueryPlan& plan, NodeId host, const Adapter& adapter,
                                                 const OperandScope* scope) {
    std::optional<std::uint64_t> count = adapter.push_down(host, plan.count_pushed->request);
    if (!count) return std::nullopt;
    // The general road numbers the count's stage only outside an enclosing scope.
    if (!scope) set_current_ord(0, 0);
    return count_answer(adapter.root(), *count, Provenance{});
}

// The walking count's answer where the source counts the last step itself and names the first
// nodes it keeps, the ones the count's provenance names: no list of every node is made.
std::optional<QueryRunOutcome> adapter_count(const QueryPlan& plan, NodeId host, const Adapter& adapter) {
    const std::optional<StepCount> counted =
        adapter.count_for_step(host, plan.pushed->request, ProvenanceSet::kMaxEntries);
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
std::vector<NodeId> walked_nodes(const Branch& branch, const Adapter& adapter, NodeId start, QueryState& state) {
    const StepContext context{&state, nullptr, {}};
    std::vector<NodeId> frontier{branch_start(branch, adapter, start)};
    InterruptTicker ticker;
    for (const PathItem& item : branch.steps) {
        const Step& step = *item.as<Step>();
        std::vector<NodeId> nodes;
        for (NodeId node : frontier) {
            if (ticker.tick() && run_interrupted()) break;
            eval_step_nodes(adapter, node, step, context, nodes);
        }
        // A stopped run's failure is recorded; what it walked is never its answer, and is freed
        // elsewhere, so that Ctrl-C is answered at once.
        if (run_interrupted()) {
            free_elsewhere(frontier);
            free_elsewhere(nodes);
            return {};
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
QueryRunOutcome walking_count(const Branch& branch, const Adapter& adapter, NodeId start, QueryState& state) {
    const std::vector<NodeId> counted = walked_nodes(branch, adapter, start, state);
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

// The closing's answer given to the sink, or as the list it is where there is no sink.
ValueList closed_answer(ValueList closed, const ValueSink* sink) {
    if (!sink) return closed;
    for (const Value& value : closed) (*sink)(value);
    return ValueList{};
}

// One text (a long one) as the answer, moved along, never copied: a braced list would copy it.
ValueList text_answer(std::string text, const ValueSink* sink) {
    return closed_answer(one_value(Value::make_text(std::move(text))), sink);
}

// A value read for JSON Lines: a table (or a library value standing for one) is written as its
// rows, as `jsonl` writes it.
void add_read_value(JsonLinesText& text, const Value& cell) {
    std::optional<Value> plain;
    if (const TableBody* table = table_standing_for(cell, plain)) {
        for (const ValueList& row : table->rows) text.add(row_value(*table, row));
    } else {
        text.add(cell);
    }
}

// JSON Lines of the values read at the nodes walked: each value read into one reused value and
// written at once, no list of them all made.
ValueList projection_jsonl(const Projection& projection, const std::vector<NodeId>& walked, const Adapter& adapter,
                           const ValueSink* sink) {
    JsonLinesText text(walked.size());
    Value cell;
    InterruptTicker ticker;
    for (const NodeId node : walked) {
        if (ticker.tick() && run_interrupted()) return ValueList{};
        read_node_field(adapter, node, projection, cell);
        add_read_value(text, cell);
    }
    set_current_ord(0, 0);
    return text_answer(std::move(text).take(), sink);
}

// JSON Lines of what the source hands over as it reads the properties `names` of the nodes the
// plan's pushed step finds into `places`, `write` writing each row into `text`: no node walked.
// None where the source leaves the step to the walk.
std::optional<ValueList> streamed_jsonl(const QueryPlan& plan, NodeId host, const Adapter& adapter,
                                        std::span<const std::string_view> names, std::span<Value* const> places,
                                        JsonLinesText& text, std::function<void()> write, const ValueSink* sink) {
    const RowReceiver receiver{[&text](std::uint64_t rows) { text.expect(rows); }, std::move(write)};
    const StreamedRows done = adapter.stream_properties(host, plan.pushed->request, names, places, receiver);
    if (done == StreamedRows::Declined) return std::nullopt;
    if (run_interrupted()) return ValueList{};
    set_current_ord(0, 0);
    // A failed read is recorded for the run; the walk over it would have found no node.
    if (done == StreamedRows::Failed) return text_answer(JsonLinesText().take(), sink);
    return text_answer(std::move(text).take(), sink);
}

// A path to a property closed by `jsonl`, the values handed over by the source as it reads them.
std::optional<ValueList> streamed_values(const QueryPlan& plan, const Adapter& adapter, NodeId start,
                                         const ValueSink* sink) {
    const Projection& projection = *plan.branch->projection;
    if (!plan.pushed || projection.kind != ProjectionKind::Property || !projection.key) return std::nullopt;
    const std::optional<NodeId> host = pushed_host(*plan.pushed, *plan.branch, adapter, start);
    if (!host) return std::nullopt;
    const std::string_view name = *projection.key;
    Value cell;
    Value* const place = &cell;
    JsonLinesText text;
    return streamed_jsonl(plan, *host, adapter, std::span(&name, 1), std::span(&place, 1), text,
                          [&text, &cell] { add_read_value(text, cell); }, sink);
}

// The sum, least or greatest the source gives by itself of the property at the nodes of the
// plan's pushed step; none where it leaves them to the walk.
std::optional<Value> aggregated_by_source(const QueryPlan& plan, const Adapter& adapter, NodeId start) {
    const std::optional<NodeId> host = pushed_host(*plan.pushed, *plan.branch, adapter, start);
    if (!host) return std::nullopt;
    return adapter.aggregate_down(*host, plan.pushed->request, plan.property, plan.aggregate);
}

// A path to a property closed by a command over the topics (`/t/*::v @| jsonl`): the closing's
// answer over the values read at each node reached, in order, no capsa made.
ValueList projection_closed(const QueryPlan& plan, const Adapter& adapter, NodeId start, QueryState& state,
                            const ValueSink* sink) {
    const Branch& branch = *plan.branch;
    if (!plan.aggregate.empty())
        if (std::optional<Value> given = aggregated_by_source(plan, adapter, start)) {
            set_current_ord(0, 0);
            return closed_answer(one_value(std::move(*given)), sink);
        }
    if (plan.closing_jsonl)
        if (std::optional<ValueList> streamed = streamed_values(plan, adapter, start, sink)) return std::move(*streamed);
    std::vector<NodeId> walked = walked_nodes(branch, adapter, start, state);
    if (run_interrupted()) return ValueList{};
    if (plan.closing_jsonl) return projection_jsonl(*branch.projection, walked, adapter, sink);
    ValueList topics;
    topics.reserve(walked.size());
    InterruptTicker ticker;
    for (NodeId node : walked) {
        if (ticker.tick() && run_interrupted()) {
            // Freed elsewhere: millions of values take longer to free than Ctrl-C may wait.
            free_elsewhere(walked);
            free_elsewhere(topics);
            return ValueList{};
        }
        topics.push_back(node_field_value(adapter, node, *branch.projection));
    }
    set_current_ord(0, 0);
    ValueList closed = close_topics(*plan.closing, std::move(topics), adapter);
    if (run_interrupted()) free_elsewhere(walked);
    return closed_answer(std::move(closed), sink);
}

// A record whose every field reads a property of the node, made once and its values written over
// for each row, as the walk's road writes them: the properties its fields read, and where each
// row's values go.
struct PropertyRows {
    NodeId host = 0;
    Value built;
    std::vector<std::string_view> names;
    std::vector<Value*> places;
};

// False where a field of the stage reads anything but a property, or the step has no host.
bool property_rows(const QueryPlan& plan, const Adapter& adapter, NodeId start, QueryState& state,
                   PropertyRows& rows) {
    const auto fields = record_stage_properties(*plan.stage, adapter, &state, nullptr);
    if (!fields || fields->empty()) return false;
    const std::optional<NodeId> host = pushed_host(*plan.pushed, *plan.branch, adapter, start);
    if (!host) return false;
    rows.host = *host;
    Record fresh;
    for (const auto& [field, property] : *fields) {
        fresh.push_back(RecordEntry{field, Value()});
        rows.names.push_back(property);
    }
    rows.built = Value::make_record(std::move(fresh));
    for (RecordEntry& entry : rows.built.record_mut()) rows.places.push_back(&entry.value);
    return true;
}

// JSON Lines of records whose every field reads a property of the node, handed over by the
// source as it reads them.
std::optional<ValueList> streamed_records(const QueryPlan& plan, const Adapter& adapter, NodeId start,
                                          QueryState& state, const ValueSink* sink) {
    PropertyRows rows;
    if (!property_rows(plan, adapter, start, state, rows)) return std::nullopt;
    // The names are the same in every record: written as JSON once.
    const std::vector<std::string> heads = json_record_heads(rows.built.as_record());
    JsonLinesText text;
    return streamed_jsonl(plan, rows.host, adapter, rows.names, rows.places, text,
                          [&] {
                              if (!text.add_fields(heads, rows.places)) text.add(rows.built);
                          },
                          sink);
}

// Records whose every field reads a property of the node, each handed to the sink as the source
// reads its row: no node walked, and the records are made while the source still reads. None
// where the source leaves the step to the walk.
std::optional<ValueList> sunk_records(const QueryPlan& plan, const Adapter& adapter, NodeId start, QueryState& state,
                                      const ValueSink& sink) {
    PropertyRows rows;
    if (!property_rows(plan, adapter, start, state, rows)) return std::nullopt;
    const RowReceiver receiver{{}, [&] { sink(rows.built); }};
    StepRequest request = plan.pushed->request;
    request.handed_over = true;
    const StreamedRows done = adapter.stream_properties(rows.host, request, rows.names, rows.places, receiver);
    if (done == StreamedRows::Declined) return std::nullopt;
    set_current_ord(0, 0);
    // A failed read is recorded for the run, which the rows already handed over do not answer.
    return ValueList{};
}

// A path to a property alone: the value read at each node walked, handed to the sink as it is
// read, or kept in the list without one.
ValueList projected_values(const Branch& branch, const Adapter& adapter, NodeId start, QueryState& state,
                           const ValueSink* sink) {
    const std::vector<NodeId> walked = walked_nodes(branch, adapter, start, state);
    ValueList out;
    if (!sink) out.reserve(walked.size());
    InterruptTicker ticker;
    for (NodeId node : walked) {
        if (ticker.tick() && run_interrupted()) return ValueList{};
        Value value = node_field_value(adapter, node, *branch.projection);
        if (sink) (*sink)(value);
        else out.push_back(std::move(value));
    }
    return out;
}

}  // namespace

std::optional<std::vector<NodeId>> nodes_by_shortcut(const QueryPlan& plan, const Adapter& adapter, NodeId start,
                                                     QueryState& state) {
    if (plan.road != Road::Nodes) return std::nullopt;
    return walked_nodes(*plan.branch, adapter, start, state);
}

std::optional<QueryRunOutcome> list_by_shortcut(const QueryPlan& plan, const Adapter& adapter, NodeId start,
                                                QueryState& state) {
    if (plan.road != Road::List) return std::nullopt;
    const Branch& branch = *plan.branch;
    const std::vector<NodeId> walked = walked_nodes(branch, adapter, start, state);
    CapsaList capsae;
    capsae.reserve(walked.size());
    const std::uint32_t navigation_ord = current_ord();
    InterruptTicker ticker;
    for (NodeId node : walked) {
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

std::optional<QueryRunOutcome> group_count_by_shortcut(const QueryPlan& plan, const Query& query,
                                                       const Adapter& adapter, NodeId start, QueryState& state,
                                                       const OperandScope* scope) {
    if (plan.road != Road::GroupCount) return std::nullopt;
    const std::vector<NodeId> walked = walked_nodes(*plan.branch, adapter, start, state);
    if (run_interrupted()) return QueryRunOutcome{{}, query_yields_values(query)};
    set_current_ord(0, 0);
    CapsaList groups = run_group_count_nodes(*plan.stage, walked, adapter, &state, scope);
    const std::span<const Stage> rest = std::span<const Stage>(query.stages).subspan(2);
    return QueryRunOutcome{run_command_stages(rest, std::move(groups), 2, true, adapter, &state, scope),
                           query_yields_values(query)};
}

std::optional<ValueList> values_by_shortcut(const QueryPlan& plan, const Adapter& adapter, NodeId start,
                                            QueryState& state, const ValueSink* sink) {
    if (plan.road == Road::ClosedValues) return projection_closed(plan, adapter, start, state, sink);
    if (plan.road == Road::List && plan.branch->projection)
        return projected_values(*plan.branch, adapter, start, state, sink);
    if (plan.road != Road::Values) return std::nullopt;
    if (plan.pushed && plan.closing_jsonl)
        if (std::optional<ValueList> streamed = streamed_records(plan, adapter, start, state, sink)) return streamed;
    if (plan.pushed && !plan.closing && sink)
        if (std::optional<ValueList> sunk = sunk_records(plan, adapter, start, state, *sink)) return sunk;
    const std::vector<NodeId> walked = walked_nodes(*plan.branch, adapter, start, state);
    if (run_interrupted()) return ValueList{};
    set_current_ord(0, 0);
    if (!plan.closing) return run_expr_stage_nodes(*plan.stage, walked, adapter, &state, nullptr, sink);
    if (plan.closing_jsonl) {
        // JSON Lines of records is each record's JSON on a line of its own: written as each is made.
        JsonLinesText text(walked.size());
        const ValueSink write = [&text](const Value& record) { text.add(record); };
        run_expr_stage_nodes(*plan.stage, walked, adapter, &state, nullptr, &write);
        return text_answer(std::move(text).take(), sink);
    }
    return closed_answer(
        close_topics(*plan.closing, run_expr_stage_nodes(*plan.stage, walked, adapter, &state, nullptr), adapter),
        sink);
}

std::optional<QueryRunOutcome> aggregate_by_shortcut(const QueryPlan& plan, const Adapter& adapter, NodeId start,
                                                     const OperandScope* scope) {
    if (plan.road != Road::Aggregate) return std::nullopt;
    std::optional<Value> answer = aggregated_by_source(plan, adapter, start);
    if (!answer) return std::nullopt;
    if (!scope) set_current_ord(0, 0);
    Capsa capsa = new_capsa(adapter.root(), std::move(*answer));
    CapsaList out;
    out.push_back(std::move(capsa));
    return QueryRunOutcome{std::move(out), true};
}

std::optional<QueryRunOutcome> count_by_shortcut(const QueryPlan& plan, const Adapter& adapter, NodeId start,
                                                 QueryState& state, const OperandScope* scope) {
    if (plan.road != Road::Count) return std::nullopt;
    // Both requests start from the same node: the named steps are followed once. A request the
    // source names the nodes of is also one it may count, so `count_pushed` is there for both.
    const std::optional<NodeId> host =
        plan.count_pushed ? pushed_host(*plan.count_pushed, *plan.branch, adapter, start) : std::optional<NodeId>{};
    if (host && plan.count_pushed)
        if (std::optional<QueryRunOutcome> pushed = pushed_down_count(plan, *host, adapter, scope)) return pushed;
    if (host && plan.pushed)
        if (std::optional<QueryRunOutcome> counted = adapter_count(plan, *host, adapter)) return counted;
    if (!plan.walked) return std::nullopt;
    return walking_count(*plan.branch, adapter, start, state);
}

std::optional<QueryRunOutcome> run_by_road(const QueryPlan& plan, const Query& query, const Adapter& adapter,
                                           NodeId start, QueryState& state, const OperandScope* scope) {
    switch (plan.road) {
    case Road::Count:
        return count_by_shortcut(plan, adapter, start, state, scope);
    case Road::Aggregate:
        return aggregate_by_shortcut(plan, adapter, start, scope);
    case Road::List:
        return list_by_shortcut(plan, adapter, start, state);
    case Road::GroupCount:
        return group_count_by_shortcut(plan, query, adapter, start, state, scope);
    // Only the run's entry takes these roads, before the driver is called.
    case Road::Values:
    case Road::ClosedValues:
    case Road::Nodes:
    case Road::General:
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace tolvo
