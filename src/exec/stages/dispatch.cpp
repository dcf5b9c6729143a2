#include "exec/stages/dispatch.h"

#include <string>
#include <vector>

#include "core/memory/out_of_memory.h"
#include "exec/commands/ordering.h"
#include "exec/navigate/positions.h"
#include "exec/stages/registers.h"
#include "exec/run/frame.h"
#include "exec/run/provenance_scope.h"
#include "exec/stages/spread.h"
#include "exec/stages/walkers.h"

namespace tolvo {

namespace {

CapsaList select_stage(const SelectStage& select, CapsaList capsae, const StageContext& context) {
    if (const Condition* condition = select.predicate.condition())
        return filter_capsae(*condition, std::move(capsae), context);
    return select_capsae_by_position(std::move(capsae), select.predicate);
}

// How a message of running out of memory names the stage: its command, or its kind.
std::pair<std::string_view, std::string_view> stage_place(const Stage& stage) {
    if (const auto* cmd = stage.as<CmdStage>()) return {"the stage | ", cmd->command.name};
    if (const auto* agg = stage.as<AggStage>()) return {"the stage @| ", agg->command.name};
    switch (stage.kind()) {
    case StageKind::Nav: return {"a step of the path", {}};
    case StageKind::Filter:
    case StageKind::Select: return {"a filter stage", {}};
    default: return {"a stage of the query", {}};
    }
}

CapsaList dispatch(const Stage& stage, CapsaList capsae, const StageContext& context) {
    const auto [what, name] = stage_place(stage);
    const MemoryPlace place(what, name);
    switch (stage.kind()) {
    case StageKind::Cmd: return run_command_stage(stage.as<CmdStage>()->command, false, std::move(capsae), context);
    case StageKind::Agg: return run_command_stage(stage.as<AggStage>()->command, true, std::move(capsae), context);
    case StageKind::Expr: return evaluate_expr_stage(stage.as<ExprStage>()->expr, std::move(capsae), context);
    case StageKind::Select: return select_stage(*stage.as<SelectStage>(), std::move(capsae), context);
    case StageKind::Filter: return filter_capsae(stage.as<FilterStage>()->condition, std::move(capsae), context);
    case StageKind::Spread: return spread_expand(std::move(capsae), stage.as<SpreadStage>()->outer);
    case StageKind::Nav: return navigate_capsae(stage.as<NavStage>()->branch, std::move(capsae), context);
    case StageKind::Map: return map_topic_elements(*stage.as<MapStage>()->stage, std::move(capsae), context);
    case StageKind::Push: return push_topics(stage.as<PushStage>()->name, std::move(capsae));
    case StageKind::Subcontext: return run_subcontext(*stage.as<SubcontextStage>(), std::move(capsae), context);
    case StageKind::ExprPush: return expr_push_stage(*stage.as<ExprPushStage>(), std::move(capsae), context);
    case StageKind::AggPush: return agg_push_stage(*stage.as<AggPushStage>(), std::move(capsae), context);
    case StageKind::AggRecord: return agg_record_stage(*stage.as<AggRecordStage>(), std::move(capsae), context);
    case StageKind::AggRecall: return agg_recall_stage(*stage.as<AggRecallStage>(), std::move(capsae), context);
    case StageKind::Recall: return recall_register(stage.as<RecallStage>()->reg, std::move(capsae));
    case StageKind::RecordWith: return record_with_stage(stage.as<RecordWithStage>()->record, std::move(capsae), context);
    case StageKind::RecordPush: return record_push_stage(*stage.as<RecordPushStage>(), std::move(capsae), context);
    case StageKind::FieldsPush: return push_record_fields(std::move(capsae));
    case StageKind::Repeat: return repeat_stage(*stage.as<RepeatStage>(), std::move(capsae), context);
    case StageKind::Append: return append_stage(*stage.as<AppendStage>(), std::move(capsae), context);
    case StageKind::AppendRecord:
        return append_fields_stage(*stage.as<AppendRecordStage>(), std::move(capsae), context);
    }
    return {};
}

}  // namespace

void record_not_yet_supported(std::string_view what) { record_run_error(std::string(what) + " is not yet supported"); }

OperandScope stage_scope(const Capsa& capsa, std::optional<std::uint64_t> position, const StageContext& context) {
    OperandScope scope = scope_of_capsa(capsa, position);
    scope.outer = context.enclosing;
    if (context.snapshot) {
        scope.peers = *context.snapshot;
        scope.has_peers = true;
        scope.peer_index = context.snapshot_index;
    }
    return scope;
}

namespace {

// Runs `body` over the capsae with the stage's context: the frozen context when an expression of
// the stage reads its peers, and the properties it reads prefetched.
template <class Body>
CapsaList in_stage_context(const Stage& stage, CapsaList capsae, const Adapter& adapter, QueryState* query_state,
                           const OperandScope* enclosing, Body&& body) {
    std::optional<CapsaList> snapshot;
    if (stage_reads_peers(stage)) snapshot = capsae;
    CapsaNodeIndex snapshot_index;
    if (const std::vector<std::string> properties = collect_stage_refs(stage); !properties.empty()) {
        std::vector<NodeId> nodes;
        nodes.reserve(capsae.size());
        for (const Capsa& capsa : capsae) nodes.push_back(capsa.node);
        adapter.prefetch_properties(nodes, properties);
    }
    const StageContext context{adapter, query_state, enclosing, snapshot ? &*snapshot : nullptr,
                               snapshot ? &snapshot_index : nullptr};
    return body(std::move(capsae), context);
}

}  // namespace

CapsaList run_command(const Stage& stage, CapsaList capsae, const Adapter& adapter, QueryState* query_state,
                      const OperandScope* enclosing) {
    return in_stage_context(stage, std::move(capsae), adapter, query_state, enclosing,
                            [&stage](CapsaList c, const StageContext& context) {
                                return dispatch(stage, std::move(c), context);
                            });
}

CapsaList run_group_count(const Stage& group, CapsaList capsae, const Adapter& adapter, QueryState* query_state,
                          const OperandScope* enclosing) {
    const Command& call = group.as<AggStage>()->command;
    return in_stage_context(group, std::move(capsae), adapter, query_state, enclosing,
                            [&call](CapsaList c, const StageContext& context) {
                                return order_by_keys(call, std::move(c), context, true);
                            });
}

bool group_count_takes_nodes(const Stage& group) { return !stage_reads_peers(group); }

CapsaList run_group_count_nodes(const Stage& group, std::span<const NodeId> nodes, const Adapter& adapter,
                                QueryState* query_state, const OperandScope* enclosing) {
    if (const std::vector<std::string> properties = collect_stage_refs(group); !properties.empty())
        adapter.prefetch_properties(nodes, properties);
    const StageContext context{adapter, query_state, enclosing, nullptr, nullptr};
    return group_count_nodes(group.as<AggStage>()->command, nodes, context);
}

namespace {

// The record command of a `| %(…)` or `| %%(…)` stage, and whether it merges into the registers.
std::optional<std::pair<const Command*, bool>> record_stage(const Stage& stage) {
    if (const RecordWithStage* with = stage.as<RecordWithStage>()) return std::pair{&with->record, true};
    const CmdStage* cmd = stage.as<CmdStage>();
    if (cmd && (cmd->command.name == "rec" || cmd->command.name == "record")) return std::pair{&cmd->command, false};
    return std::nullopt;
}

}  // namespace

bool is_record_stage(const Stage& stage) { return record_stage(stage).has_value(); }

std::optional<std::vector<std::pair<std::string, std::string_view>>> record_stage_properties(
    const Stage& stage, const Adapter& adapter, QueryState* query_state, const OperandScope* enclosing) {
    const auto record = record_stage(stage);
    if (!record) return std::nullopt;
    // The scope `run_expr_stage_nodes` judges the fields in.
    const StageContext context{adapter, query_state, enclosing, nullptr, nullptr};
    Capsa capsa = new_capsa(0, std::nullopt);
    const OperandScope scope = stage_scope(capsa, std::nullopt, context);
    const std::optional<CurrentFieldsRecord> plain = current_fields_record(record->first->args, scope);
    if (!plain) return std::nullopt;
    std::vector<std::pair<std::string, std::string_view>> out;
    out.reserve(plain->fields.size());
    for (const auto& [name, projection] : plain->fields) {
        if (projection->kind != ProjectionKind::Property || !projection->key) return std::nullopt;
        out.emplace_back(name, *projection->key);
    }
    return out;
}

bool expr_stage_takes_nodes(const Stage& stage) {
    return (stage.kind() == StageKind::Expr || record_stage(stage)) && !stage_reads_peers(stage);
}

ValueList run_expr_stage_nodes(const Stage& stage, std::span<const NodeId> nodes, const Adapter& adapter,
                               QueryState* query_state, const OperandScope* enclosing, const ValueSink* sink) {
    if (const std::vector<std::string> properties = collect_stage_refs(stage); !properties.empty())
        adapter.prefetch_properties(nodes, properties);
    const StageContext context{adapter, query_state, enclosing, nullptr, nullptr};
    ValueList out;
    if (!sink) out.reserve(nodes.size());
    // One capsa and one scope serve every node: only the node and its position change.
    Capsa capsa = new_capsa(0, std::nullopt);
    OperandScope scope = stage_scope(capsa, std::nullopt, context);
    // What each evaluation notes for provenance is dropped, as the stage keeps none.
    ProvenanceShield shield;
    if (const auto record = record_stage(stage)) {
        const auto [call, merged] = *record;
        // A record handed to the sink is only read there: the next node's record is written over
        // it, in the same storage.
        Value built = Value::make_record(Record{});
        // Fields that only read fields of the node are judged once for all the nodes.
        const std::optional<CurrentFieldsRecord> plain = current_fields_record(call->args, scope);
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            if (!built.is_record()) built = Value::make_record(Record{});
            scope.node = nodes[i];
            scope.ordinal = i + 1;
            const bool made = shield([&] {
                if (!plain) return plain_record_into(*call, merged, nodes[i], scope, context, built.record_mut());
                current_fields_into(*plain, adapter, nodes[i], built.record_mut());
                return true;
            });
            if (sink) {
                if (made) (*sink)(built);
                else (*sink)(Value());
            } else if (made) {
                out.push_back(std::move(built));
            } else {
                out.emplace_back();
            }
        }
        return out;
    }
    const Expr& expr = stage.as<ExprStage>()->expr;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        scope.node = nodes[i];
        scope.ordinal = i + 1;
        ValueList values = shield([&] { return eval_operand(adapter, nodes[i], expr, query_state, {}, scope); });
        if (values.empty()) values.emplace_back();
        for (Value& value : values) {
            if (sink) (*sink)(value);
            else out.push_back(std::move(value));
        }
    }
    return out;
}

}  // namespace tolvo
