// The stages that build a record per capsa (`%(…)`, `| %%(…)`, `| .name%(…)`) and one record for
// the whole context (`@| %(…)`, `@| %%(…)`).

#include "exec/stages/registers.h"

#include <algorithm>

#include "exec/operand/registers.h"
#include "exec/run/frame.h"

namespace tolvo {

namespace {

// The fields alone; a name the list gives twice is kept twice.
std::pair<Record, Provenance> record_of_fields(std::vector<FieldEntry> fields) {
    return record_with_provenance(std::move(fields));
}

// The register view with the fields merged in: a field of a name the view holds takes that
// field's place, any other is appended.
std::pair<Record, Provenance> merge_into_register_view(std::span<const RegisterEntry> registers,
                                                       std::vector<FieldEntry> fields) {
    Record view = registers_as_fields(registers);
    ProvenancePartList names = registers_provenance_map(registers);
    for (FieldEntry& field : fields) {
        auto in_view = std::find_if(view.begin(), view.end(), [&](const RecordEntry& e) { return e.name == field.name; });
        if (in_view != view.end()) in_view->value = std::move(field.value);
        else view.push_back({field.name, std::move(field.value)});
        auto in_names =
            std::find_if(names.begin(), names.end(), [&](const ProvenancePart& p) { return p.name == field.name; });
        if (in_names != names.end()) in_names->provenance = std::move(field.provenance);
        else names.push_back({std::move(field.name), std::move(field.provenance)});
    }
    return {std::move(view), provenance_union(std::move(names))};
}

enum class RecordForm { Fields, RegisterView };

// Builds each capsa's record; with a push, also files it as a register. A capsa whose fields fail
// records the message and leaves with a Null topic, its registers and provenance as they were.
CapsaList build_records(const Command& record, RecordForm form, bool push, const std::optional<std::string>& name,
                        CapsaList capsae, const StageContext& context) {
    for (std::size_t i = 0; i < capsae.size(); ++i) {
        Capsa& capsa = capsae[i];
        auto fields = eval_record_fields(record.args, context.adapter, capsa.node, context.query_state,
                                         stage_scope(capsa, i + 1, context));
        if (!fields) {
            record_run_error(std::move(fields.error()));
            capsa.topic = Value();
            continue;
        }
        auto [built, provenance] = form == RecordForm::Fields ? record_of_fields(std::move(*fields))
                                                              : merge_into_register_view(capsa.registers,
                                                                                         std::move(*fields));
        Value topic = Value::make_record(std::move(built));
        if (push) append_register(capsa, provenance, name, topic);
        capsa.provenance = std::move(provenance);
        capsa.topic = std::move(topic);
    }
    return capsae;
}

}  // namespace

CapsaList record_command(const Command& record, CapsaList capsae, const StageContext& context) {
    return build_records(record, RecordForm::Fields, false, std::nullopt, std::move(capsae), context);
}

bool plain_record_into(const Command& record, bool merged, NodeId node, const OperandScope& scope,
                       const StageContext& context, Record& into) {
    auto made = eval_record_into(record.args, context.adapter, node, context.query_state, scope, merged, into);
    if (made) return true;
    record_run_error(std::move(made.error()));
    return false;
}

CapsaList record_with_stage(const Command& record, CapsaList capsae, const StageContext& context) {
    return build_records(record, RecordForm::RegisterView, false, std::nullopt, std::move(capsae), context);
}

CapsaList record_push_stage(const RecordPushStage& stage, CapsaList capsae, const StageContext& context) {
    return build_records(stage.record, stage.enriched ? RecordForm::RegisterView : RecordForm::Fields, true,
                         stage.name, std::move(capsae), context);
}

CapsaList agg_record_stage(const AggRecordStage& stage, CapsaList capsae, const StageContext& context) {
    Capsa gathered = gather_capsa(capsae, context.adapter);
    capsae.clear();
    auto fields = eval_record_fields(stage.record.args, context.adapter, gathered.node, context.query_state,
                                     stage_scope(gathered, std::nullopt, context));
    if (!fields) {
        record_run_error(std::move(fields.error()));
        gathered.topic = Value();
    } else {
        auto [built, provenance] = stage.enriched ? merge_into_register_view(gathered.registers, std::move(*fields))
                                                  : record_of_fields(std::move(*fields));
        gathered.topic = Value::make_record(std::move(built));
        gathered.provenance = std::move(provenance);
    }
    capsae.push_back(std::move(gathered));
    return capsae;
}

}  // namespace tolvo
