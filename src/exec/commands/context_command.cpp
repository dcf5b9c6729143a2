#include "exec/commands/context_command.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/value/sort_key_hash.h"
#include "core/value/order.h"
#include "exec/operand/operand.h"
#include "exec/run/frame.h"

namespace tolvo {

Value capsa_value(const Adapter& adapter, const Capsa& capsa) {
    if (capsa.topic) return *capsa.topic;
    std::optional<std::string> name = adapter.name(capsa.node);
    return name ? Value::make_text(std::move(*name)) : Value::null();
}

ValueList capsa_values(const Adapter& adapter, std::span<const Capsa> capsae) {
    ValueList values;
    values.reserve(capsae.size());
    for (const Capsa& capsa : capsae) values.push_back(capsa_value(adapter, capsa));
    return values;
}

Value eval_for_capsa(const Expr& expr, const CapsaList& capsae, std::size_t index, const StageContext& context) {
    const Capsa& capsa = capsae[index];
    const OperandScope scope = stage_scope(capsa, index + 1, context);
    return eval_operand_first(context.adapter, capsa.node, expr, context.query_state, {}, scope);
}

std::vector<const Expr*> expression_arguments(const Command& call) {
    std::vector<const Expr*> out;
    for (const CommandArg& arg : call.args)
        if (const ArgExpr* e = arg.as<ArgExpr>()) out.push_back(&e->expr);
    return out;
}

ContextPartitions partition_context(const CapsaList& capsae, const Expr* key, const StageContext& context) {
    ContextPartitions out;
    out.placement.reserve(capsae.size());
    if (!key) {
        out.partitions.emplace_back();
        out.partitions.front().reserve(capsae.size());
        for (std::size_t i = 0; i < capsae.size(); ++i) {
            out.partitions.front().push_back(i);
            out.placement.push_back({0, i});
        }
        return out;
    }
    const UnitReader units = adapter_unit_reader(context.adapter);
    std::unordered_map<SortKey, std::size_t, SortKeyHash, SortKeyEqual> index;
    for (std::size_t i = 0; i < capsae.size(); ++i) {
        const Value value = eval_for_capsa(*key, capsae, i, context);
        std::size_t partition = out.partitions.size();
        if (!value.is_null()) {
            // A fresh entry names the partition about to be opened.
            const auto [slot, fresh] = index.try_emplace(value_sort_key(value, units), partition);
            partition = slot->second;
            if (!fresh) {
                out.partitions[partition].push_back(i);
                out.placement.push_back({partition, out.partitions[partition].size() - 1});
                continue;
            }
        }
        out.partitions.push_back({i});
        out.placement.push_back({partition, 0});
    }
    return out;
}

void adopt_node_provenance(Capsa& capsa) {
    if (!capsa.topic) capsa.provenance = provenance_of_node(capsa.node, current_ord());
}

void give_context_topic(Capsa& capsa, Value topic) {
    capsa.topic = std::move(topic);
    capsa.members.clear();
}

}  // namespace tolvo
