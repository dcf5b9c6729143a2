// Record field lists evaluated for one capsa, and nested queries folded into one value.

#include <string>

#include "core/syntax/operand_utils.h"
#include "core/value/text.h"
#include "exec/operand/compare.h"
#include "exec/operand/operand.h"
#include "exec/run/provenance_scope.h"
#include "exec/run/frame.h"

namespace tolvo {

namespace {

struct FieldEval {
    const Adapter& adapter;
    NodeId node;
    QueryState* query_state;
    const OperandScope& scope;
    bool provenance;

    Value value(const Expr& expr) const { return eval_operand_value(adapter, node, expr, query_state, {}, scope); }

    std::pair<Value, Provenance> with_provenance(const Expr& expr) const {
        // A field of the node itself comes from the node alone.
        if (std::optional<Value> field = eval_current_field(adapter, node, expr, scope))
            return {std::move(*field), provenance ? provenance_of_node(node, current_ord()) : Provenance{}};
        if (!provenance) return {value(expr), Provenance{}};
        auto [v, set] = collect_provenance([&] { return value(expr); });
        return {std::move(v), provenance_from_entries(std::move(set))};
    }
};

}  // namespace

std::expected<std::vector<FieldEntry>, std::string> eval_record_fields(std::span<const CommandArg> fields,
                                                                      const Adapter& adapter, NodeId node,
                                                                      QueryState* query_state, OperandScope scope,
                                                                      bool provenance) {
    const FieldEval eval{adapter, node, query_state, scope, provenance};
    std::vector<FieldEntry> out;
    out.reserve(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const CommandArg& arg = fields[i];
        if (const ArgLiteral* literal = arg.as<ArgLiteral>()) {
            if (!literal->value.is_text()) {
                out.push_back(FieldEntry{std::string(), literal->value, Provenance{}});
                continue;
            }
            FieldEntry entry{literal->value.as_text(), Value(), Provenance{}};
            if (i + 1 < fields.size()) {
                const CommandArg& next = fields[++i];
                if (const ArgExpr* e = next.as<ArgExpr>()) {
                    std::tie(entry.value, entry.provenance) = eval.with_provenance(e->expr);
                } else if (const ArgLiteral* l = next.as<ArgLiteral>()) {
                    entry.value = l->value;
                }
            }
            out.push_back(std::move(entry));
        } else if (const ArgExpr* e = arg.as<ArgExpr>()) {
            FieldEntry entry{implicit_field_name(e->expr).value_or(std::string()), Value(), Provenance{}};
            std::tie(entry.value, entry.provenance) = eval.with_provenance(e->expr);
            out.push_back(std::move(entry));
        } else if (const ArgPairwise* pairs = arg.as<ArgPairwise>()) {
            const Value names = eval.value(pairs->names);
            auto [values, provenance] = eval.with_provenance(pairs->values);
            if (!names.is_list())
                return std::unexpected("the pairwise field takes a list of names on the left of '=', not " +
                                       describe_value(names));
            if (!values.is_list())
                return std::unexpected("the pairwise field takes a list of values on the right of '=', not " +
                                       describe_value(values));
            const ValueList& name_list = names.as_list();
            const ValueList& value_list = values.as_list();
            if (name_list.size() != value_list.size())
                return std::unexpected("the pairwise field's names and values differ in number, " +
                                       std::to_string(name_list.size()) + " and " + std::to_string(value_list.size()));
            for (std::size_t k = 0; k < name_list.size(); ++k) {
                std::string name = value_display(name_list[k]);
                for (const FieldEntry& existing : out)
                    if (existing.name == name) return std::unexpected("'" + name + "' is already a field of the record");
                out.push_back(FieldEntry{std::move(name), value_list[k], provenance_detached_copy(provenance)});
            }
        }
    }
    return out;
}

std::pair<Value, Provenance> eval_subquery_value(const Query& query, const Adapter& adapter, NodeId start,
                                                 QueryState* query_state, const OperandScope& scope) {
    const OperandServices* services = operand_services();
    if (!services) {
        record_run_error("a nested query cannot run here: no query driver is installed for this run");
        return {Value(), Provenance{}};
    }
    QueryOutcome outcome = services->run_query(query, adapter, start, query_state, &scope);
    if (!outcome.scalar_mode) {
        ProvenanceSet entries;
        const std::uint32_t ord = current_ord();
        for (const Capsa& capsa : outcome.capsae) provenance_add_entry(entries, capsa.node, ord);
        return {Value::make_int(static_cast<std::int64_t>(outcome.capsae.size())), provenance_from_entries(std::move(entries))};
    }
    if (outcome.capsae.empty()) return {Value(), Provenance{}};
    if (outcome.capsae.size() == 1) {
        Capsa& only = outcome.capsae.front();
        return {only.topic ? std::move(*only.topic) : Value(), std::move(only.provenance)};
    }
    ValueList values;
    std::vector<Provenance> provenances;
    values.reserve(outcome.capsae.size());
    provenances.reserve(outcome.capsae.size());
    for (Capsa& capsa : outcome.capsae) {
        values.push_back(capsa.topic ? std::move(*capsa.topic) : Value());
        provenances.push_back(std::move(capsa.provenance));
    }
    return {make_list_value(std::move(values)), merge_provenances(std::move(provenances))};
}

}  // namespace tolvo
