// The stages after `@|` that push or recall over the whole context at once, through one capsa
// that stands for all of them.

#include "exec/stages/registers.h"

#include "exec/run/common_registers.h"
#include "exec/run/provenance_scope.h"
#include "exec/operand/registers.h"
#include "exec/run/frame.h"

namespace tolvo {

Capsa gather_capsa(const CapsaList& capsae, const Adapter& adapter) {
    const std::uint32_t ord = current_ord();
    ValueList items;
    std::vector<Provenance> provenances;
    items.reserve(capsae.size());
    provenances.reserve(capsae.size());
    for (const Capsa& capsa : capsae) {
        if (capsa.topic) {
            items.push_back(*capsa.topic);
            provenances.push_back(capsa.provenance);
            continue;
        }
        std::optional<std::string> name = adapter.name(capsa.node);
        items.push_back(name ? Value::make_text(std::move(*name)) : Value());
        provenances.push_back(provenance_of_node(capsa.node, ord));
    }
    Capsa gathered = new_capsa(capsae.empty() ? adapter.root() : capsae.front().node,
                               make_list_value(std::move(items)));
    gathered.provenance = merge_provenances(std::move(provenances));
    gathered.registers = common_registers(capsae);
    return gathered;
}

CapsaList agg_push_stage(const AggPushStage& stage, CapsaList capsae, const StageContext& context) {
    if (capsae.empty()) return capsae;
    const Capsa gathered = gather_capsa(capsae, context.adapter);
    auto [value, set] = collect_provenance([&] {
        return eval_operand_value(context.adapter, gathered.node, stage.expr, context.query_state, {},
                                  stage_scope(gathered, std::nullopt, context));
    });
    const Provenance provenance = provenance_from_entries(std::move(set));
    for (Capsa& capsa : capsae) append_register(capsa, provenance, stage.name, value);
    return capsae;
}

CapsaList agg_recall_stage(const AggRecallStage& stage, CapsaList capsae, const StageContext& context) {
    Capsa gathered = gather_capsa(capsae, context.adapter);
    capsae.clear();
    gathered.provenance = read_register_provenance(gathered.registers, stage.reg);
    gathered.topic = read_register(gathered.registers, stage.reg);
    capsae.push_back(std::move(gathered));
    return capsae;
}

}  // namespace tolvo
