// The per-capsa stages that test or replace topics: the filter, the expression stage and the map
// stage over the elements of list topics.

#include "core/memory/free_elsewhere.h"
#include "exec/stages/dispatch.h"
#include "exec/run/frame.h"
#include "exec/run/provenance_scope.h"

namespace tolvo {

CapsaList filter_capsae(const Condition& predicate, CapsaList capsae, const StageContext& context) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < capsae.size(); ++i) {
        // Stopped, the filter keeps nothing; the capsae are freed elsewhere, so that Ctrl-C is
        // answered at once.
        if (run_interrupted_at_tick()) {
            free_elsewhere(capsae);
            return {};
        }
        Capsa& capsa = capsae[i];
        const OperandScope scope = stage_scope(capsa, i + 1, context);
        if (!eval_predicate(context.adapter, capsa.node, predicate, context.query_state, capsa.bound_nodes, scope))
            continue;
        std::optional<PatternCaptures> captures =
            predicate_captures(predicate, context.adapter, capsa.node, context.query_state, scope);
        if (captures) {
            capsa.captures = std::move(captures->captures);
            capsa.named_captures = std::move(captures->named_captures);
        }
        if (kept != i) capsae[kept] = std::move(capsa);
        ++kept;
    }
    capsae.resize(kept);
    return capsae;
}

CapsaList evaluate_expr_stage(const Expr& expr, CapsaList capsae, const StageContext& context) {
    CapsaList out;
    out.reserve(capsae.size());
    for (std::size_t i = 0; i < capsae.size(); ++i) {
        // Stopped, the stage gives nothing; what it was given and made is freed elsewhere, so that
        // Ctrl-C is answered at once.
        if (run_interrupted_at_tick()) {
            free_elsewhere(capsae);
            free_elsewhere(out);
            return {};
        }
        Capsa& capsa = capsae[i];
        const OperandScope scope = stage_scope(capsa, i + 1, context);
        if (capsa.members.empty()) {
            auto [values, set] = collect_provenance(
                [&] { return eval_operand(context.adapter, capsa.node, expr, context.query_state, {}, scope); });
            if (values.size() >= 2) {
                CapsaList fanned = capsae_from_values(capsa, std::move(values), provenance_from_entries(std::move(set)));
                for (Capsa& each : fanned) out.push_back(std::move(each));
                continue;
            }
            Value topic = values.empty() ? Value() : std::move(values.front());
            capsa.topic = std::move(topic);
            capsa.provenance = provenance_from_entries(std::move(set));
        } else {
            auto [value, set] = collect_provenance(
                [&] { return eval_operand_value(context.adapter, capsa.node, expr, context.query_state, {}, scope); });
            capsa.topic = std::move(value);
            capsa.provenance = provenance_from_entries(std::move(set));
        }
        out.push_back(std::move(capsa));
    }
    return out;
}

CapsaList map_topic_elements(const Stage& inner, CapsaList capsae, const StageContext& context) {
    for (Capsa& capsa : capsae) {
        if (!capsa.topic || capsa.topic->is_null()) {
            capsa.topic = Value();
            continue;
        }
        const bool list_topic = capsa.topic->is_list();
        ValueList elements;
        if (list_topic) elements = take_list(std::move(*capsa.topic)).value_or(ValueList());
        else elements.push_back(std::move(*capsa.topic));
        // Element capsae carry no members: a member list would make each one read as a group.
        CapsaList element_capsae;
        element_capsae.reserve(elements.size());
        const InheritedState lists = inherited_state(capsa);
        for (std::size_t i = 0; i < elements.size(); ++i) {
            Provenance provenance = list_topic ? provenance_part_at(capsa.provenance, i) : capsa.provenance;
            element_capsae.push_back(derive_capsa(lists, capsa.node, std::move(elements[i]), std::move(provenance)));
        }
        CapsaList results = run_command(inner, std::move(element_capsae), context.adapter, context.query_state,
                                        context.enclosing);
        if (!list_topic && results.size() == 1) {
            auto [topic, provenance] = capsa_topic_and_origin(std::move(results.front()));
            capsa.topic = std::move(topic);
            capsa.provenance = std::move(provenance);
            continue;
        }
        ValueList topics;
        std::vector<Provenance> provenances;
        topics.reserve(results.size());
        for (Capsa& result : results) {
            auto [topic, provenance] = capsa_topic_and_origin(std::move(result));
            topics.push_back(std::move(topic));
            provenances.push_back(std::move(provenance));
        }
        capsa.topic = make_list_value(std::move(topics));
        capsa.provenance = merge_provenances(std::move(provenances));
    }
    return capsae;
}

}  // namespace tolvo
