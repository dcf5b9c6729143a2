// The append stages: `+| stage` appends what the stage gives for the capsa alone, `+| %(…)` the
// evaluated items; either grows the capsa's topic by the shape of the topic.

#include "exec/stages/registers.h"

#include "exec/stages/append_pipe.h"
#include "exec/run/frame.h"

namespace tolvo {

namespace {

void store_appended(Capsa& capsa, std::expected<Value, std::string> appended) {
    if (appended) {
        capsa.topic = std::move(*appended);
        return;
    }
    record_run_error("+|: " + appended.error());
    capsa.topic = Value();
}

}  // namespace

CapsaList append_stage(const AppendStage& stage, CapsaList capsae, const StageContext& context) {
    for (Capsa& capsa : capsae) {
        Value target = capsa.topic ? *capsa.topic : Value();
        // The sub-stage works on a copy without members, so nothing it does reaches the capsa.
        CapsaList alone;
        alone.push_back(derive_capsa(inherited_state(capsa), capsa.node, target, capsa.provenance));
        CapsaList results =
            run_command(*stage.stage, std::move(alone), context.adapter, context.query_state, context.enclosing);
        ValueList values;
        values.reserve(results.size());
        for (Capsa& result : results) values.push_back(result.topic ? std::move(*result.topic) : Value());
        store_appended(capsa, append_pipe_sequence(std::move(target), std::move(values), stage.overwrite));
    }
    return capsae;
}

CapsaList append_fields_stage(const AppendRecordStage& stage, CapsaList capsae, const StageContext& context) {
    for (std::size_t i = 0; i < capsae.size(); ++i) {
        Capsa& capsa = capsae[i];
        const OperandScope scope = stage_scope(capsa, i + 1, context);
        std::vector<RowItem> items;
        items.reserve(stage.fields.size());
        for (const RowField& field : stage.fields)
            items.push_back({field.name, eval_operand_value(context.adapter, capsa.node, field.value,
                                                            context.query_state, {}, scope)});
        Value target = capsa.topic ? std::move(*capsa.topic) : Value();
        store_appended(capsa, append_pipe_record(std::move(target), std::move(items), stage.overwrite));
    }
    return capsae;
}

}  // namespace tolvo
