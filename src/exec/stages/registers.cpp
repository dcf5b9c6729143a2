// The per-capsa stages that file registers and read them back: the plain push, the fields push,
// the recall, the expression push and the subcontext.

#include "exec/stages/registers.h"

#include "exec/run/provenance_scope.h"
#include "exec/operand/registers.h"
#include "exec/run/frame.h"

namespace tolvo {

void append_register(Capsa& capsa, const Provenance& provenance, const std::optional<std::string>& name,
                     Value value) {
    capsa.registers.push_back(RegisterEntry{provenance, name, std::move(value), capsa.node, current_ord()});
}

namespace {

// What the fields push names in its message for a capsa whose topic is no record.
const char* fields_push_description(const std::optional<Value>& topic) {
    if (!topic || topic->is_null()) return "a node with no topic";
    if (topic->is_bool()) return "a boolean";
    if (topic->is_int() || topic->is_float()) return "a number";
    if (topic->is_text()) return "text";
    if (topic->is_list()) return "a list";
    return "a value";
}

}  // namespace

CapsaList push_topics(const std::optional<std::string>& name, CapsaList capsae) {
    for (Capsa& capsa : capsae) {
        if (capsa.topic) append_register(capsa, capsa.provenance, name, *capsa.topic);
        else capsa.marks.push_back(MarkEntry{name, capsa.node});
    }
    return capsae;
}

CapsaList push_record_fields(CapsaList capsae) {
    for (Capsa& capsa : capsae) {
        if (!capsa.topic || !capsa.topic->is_record()) {
            record_run_error(std::string("the fields push '| .%' takes a record topic, not ") +
                             fields_push_description(capsa.topic) + "; a plain '| .' files any topic as one regula");
            continue;
        }
        for (const RecordEntry& field : capsa.topic->as_record())
            append_register(capsa, provenance_part(capsa.provenance, field.name), field.name, field.value);
    }
    return capsae;
}

CapsaList recall_register(const RegisterRef& reference, CapsaList capsae) {
    for (Capsa& capsa : capsae) {
        capsa.provenance = read_register_provenance(capsa.registers, reference);
        capsa.topic = read_register(capsa.registers, reference);
    }
    return capsae;
}

CapsaList expr_push_stage(const ExprPushStage& stage, CapsaList capsae, const StageContext& context) {
    for (std::size_t i = 0; i < capsae.size(); ++i) {
        Capsa& capsa = capsae[i];
        auto [value, set] = collect_provenance([&] {
            return eval_operand_value(context.adapter, capsa.node, stage.expr, context.query_state, {},
                                      stage_scope(capsa, i + 1, context));
        });
        capsa.provenance = provenance_from_entries(std::move(set));
        append_register(capsa, capsa.provenance, stage.name, value);
        capsa.topic = std::move(value);
    }
    return capsae;
}

CapsaList run_subcontext(const SubcontextStage& stage, CapsaList capsae, const StageContext& context) {
    // The nested query reads the capsa alone: no snapshot of the context is handed to it.
    const StageContext alone{context.adapter, context.query_state, context.enclosing};
    for (std::size_t i = 0; i < capsae.size(); ++i) {
        Capsa& capsa = capsae[i];
        auto [value, provenance] = eval_subquery_value(*stage.query, context.adapter, capsa.node,
                                                       context.query_state, stage_scope(capsa, i + 1, alone));
        append_register(capsa, provenance, stage.name, value);
        capsa.provenance = std::move(provenance);
        capsa.topic = std::move(value);
    }
    return capsae;
}

}  // namespace tolvo
