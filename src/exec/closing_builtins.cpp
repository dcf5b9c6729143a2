// Built-ins run as command stages: over the whole context into fresh capsae, per capsa on its
// topic, per capsa over the items of its topic, and the closings that turn each capsa into one
// output value.

#include <set>

#include "core/builtins.h"
#include "core/value_text.h"
#include "exec/builtin_dispatch.h"
#include "exec/command_bodies.h"
#include "exec/common_registers.h"
#include "exec/field_chain.h"
#include "exec/run_frame.h"

namespace tolvo {

namespace {

Value node_name_value(const Adapter& adapter, NodeId node) {
    std::optional<std::string> name = adapter.name(node);
    return name ? Value::make_text(std::move(*name)) : Value();
}

// The literal text arguments of csv, pretty and table name the columns read from each node.
std::vector<std::string> column_labels(const Command& call) {
    std::vector<std::string> labels;
    if (call.name != "csv" && call.name != "pretty" && call.name != "table") return labels;
    for (std::size_t i = 0; i < call.args.size(); ++i) {
        if (i == 0 && call.name == "csv" && call.args[i].is<ArgNamed>()) continue;
        if (const ArgLiteral* literal = call.args[i].as<ArgLiteral>(); literal && literal->value.is_text())
            labels.push_back(literal->value.as_text());
    }
    return labels;
}

Value labelled_record(const Adapter& adapter, NodeId node, const std::vector<std::string>& labels) {
    Record record;
    for (const std::string& label : labels) {
        std::optional<Value> property = adapter.property(node, label);
        record.push_back({label, property ? std::move(*property) : Value()});
    }
    return Value::make_record(std::move(record));
}

bool combines_values(std::string_view name) {
    return name == "pairs" || name == "triples" || name == "combinations";
}

// Nodes combined by a built-in stand by their names; with fewer than two names to tell them
// apart the combinations would say nothing.
bool nodes_indistinguishable(const Command& call, const CapsaList& capsae, const ValueList& items) {
    if (!combines_values(call.name) || capsae.size() < 2) return false;
    for (const Capsa& capsa : capsae)
        if (capsa.topic) return false;
    std::set<std::string, std::less<>> texts;
    insert_value_texts(items, texts);
    return texts.size() < 2;
}

Command without_first_argument(const Command& call) {
    Command out{call.name, {}};
    out.args.assign(call.args.begin() + 1, call.args.end());
    return out;
}

}  // namespace

CapsaList apply_closing_builtin(const Command& call, CapsaList capsae, const Adapter& adapter) {
    const std::string& name = call.name;
    if (name == "encoding") {
        record_run_error("the encoding command stands last: '… @| csv @| encoding(windows-1251)'; the tool that "
                         "prints the output applies it");
        return {};
    }
    const std::vector<std::string> labels = column_labels(call);
    ValueList items;
    items.reserve(capsae.size());
    for (const Capsa& capsa : capsae) {
        if (capsa.topic) {
            items.push_back(*capsa.topic);
        } else if (name == "#") {
            record_not_yet_supported("reading a node's subtree as a value for '@| #'");
            return {};
        } else if (!labels.empty()) {
            items.push_back(labelled_record(adapter, capsa.node, labels));
        } else {
            items.push_back(node_name_value(adapter, capsa.node));
        }
    }
    if (nodes_indistinguishable(call, capsae, items)) {
        record_run_error("'" + name + "' combines values, and these nodes have none to tell them apart (a node stands "
                         "by its name): project a value first — '| ::title @| " + name + "'");
        return {};
    }
    ProvenanceSet merged;
    const std::uint32_t ord = current_ord();
    for (const Capsa& capsa : capsae) {
        if (capsa.topic) provenance_absorb(merged, capsa.provenance);
        else provenance_add_entry(merged, capsa.node, ord);
    }
    const NodeId anchor = capsae.empty() ? adapter.root() : capsae.front().node;
    const bool extreme = name == "min" || name == "max";
    ValueList extreme_items;
    std::vector<ProvenanceSet> extreme_origins;
    if (extreme) {
        extreme_items = items;
        for (const Capsa& capsa : capsae)
            extreme_origins.push_back(capsa.topic ? static_cast<const ProvenanceSet&>(capsa.provenance)
                                                  : provenance_entries_of_node(capsa.node, ord));
    }
    const std::vector<RegisterEntry> registers = common_registers(capsae);
    capsae.clear();

    ValueList results = eval_builtin_aggregate(call, std::move(items), adapter_unit_reader(adapter));
    CapsaList out;
    out.reserve(results.size());
    for (Value& result : results) {
        ProvenanceSet origin = merged;
        if (extreme) {
            for (std::size_t i = 0; i < extreme_items.size(); ++i) {
                if (values_equal(extreme_items[i], result)) {
                    origin = extreme_origins[i];
                    break;
                }
            }
        }
        Capsa capsa = new_capsa(anchor, std::move(result));
        capsa.registers = registers;
        capsa.provenance = provenance_from_entries(std::move(origin));
        out.push_back(std::move(capsa));
    }
    return out;
}

CapsaList apply_builtin_per_capsa(const Command& call, CapsaList capsae, const StageContext& context) {
    const bool evaluates = std::any_of(call.args.begin(), call.args.end(),
                                       [](const CommandArg& a) { return a.is<ArgExpr>(); });
    const UnitReader units = adapter_unit_reader(context.adapter);
    CapsaList out;
    out.reserve(capsae.size());
    for (Capsa& capsa : capsae) {
        Value input = capsa.topic ? *capsa.topic : Value();
        Command evaluated;
        if (evaluates) {
            evaluated = call;
            const OperandScope scope = stage_scope(capsa, std::nullopt, context);
            for (CommandArg& arg : evaluated.args)
                if (const ArgExpr* e = arg.as<ArgExpr>())
                    arg.node = ArgLiteral{
                        eval_operand_first(context.adapter, capsa.node, e->expr, context.query_state, {}, scope)};
        }
        ValueList values = eval_builtin_call(evaluates ? evaluated : call, std::move(input), units);
        const InheritedState lists = inherited_state(capsa);
        for (Value& value : values)
            out.push_back(derive_capsa(lists, capsa.node, std::move(value), provenance_detached_copy(capsa.provenance)));
    }
    return out;
}

CapsaList apply_aggregate_per_capsa(const Command& call, CapsaList capsae, const StageContext& context) {
    std::optional<std::vector<std::string>> chain;
    if (!call.args.empty())
        if (const ArgExpr* first = call.args.front().as<ArgExpr>()) chain = field_chain_names(first->expr);
    const Command applied = chain ? without_first_argument(call) : call;
    const UnitReader units = adapter_unit_reader(context.adapter);
    for (Capsa& capsa : capsae) {
        ValueList items;
        if (!capsa.topic) items.push_back(node_name_value(context.adapter, capsa.node));
        else if (capsa.topic->is_list()) items = take_list(std::move(*capsa.topic)).value_or(ValueList());
        else items.push_back(std::move(*capsa.topic));
        if (chain)
            for (Value& item : items) item = follow_field_chain(std::move(item), *chain);
        ValueList results = eval_builtin_aggregate(applied, std::move(items), units);
        capsa.topic = results.size() == 1 ? std::move(results.front()) : make_list_value(std::move(results));
        capsa.provenance = provenance_detached_copy(capsa.provenance);
        capsa.members.clear();
    }
    return capsae;
}

CapsaList json_closing(CapsaList capsae) {
    for (Capsa& capsa : capsae) {
        if (!capsa.topic) {
            record_not_yet_supported("the 'json' closing of a node");
            capsa.provenance = capsa_provenance(capsa);
            capsa.topic = Value();
            continue;
        }
        capsa.provenance = capsa_provenance(capsa);
        capsa.topic = Value::make_text(value_json_text(*capsa.topic));
    }
    return capsae;
}

CapsaList link_closing(CapsaList capsae, const Adapter& adapter) {
    const std::uint32_t ord = current_ord();
    for (Capsa& capsa : capsae) {
        std::optional<Value> link = adapter.property(capsa.node, "link");
        capsa.topic = link ? std::move(*link) : Value();
        capsa.provenance = provenance_of_node(capsa.node, ord);
    }
    return capsae;
}

CapsaList table_reading_closing(const Command& call, CapsaList capsae, const Adapter& adapter) {
    const UnitReader units = adapter_unit_reader(adapter);
    for (Capsa& capsa : capsae) {
        // A value capsa keeps its own provenance: the table it reads is made from its value.
        capsa.provenance = capsa_provenance(capsa);
        if (capsa.topic) {
            ValueList values = eval_builtin_call(call, std::move(*capsa.topic), units);
            capsa.topic = values.empty() ? Value() : std::move(values.front());
        } else {
            record_not_yet_supported("reading a node as a table ('| #')");
            capsa.topic = Value();
        }
    }
    return capsae;
}

CapsaList keyed_closing(const Command& call, CapsaList capsae) {
    for (const Capsa& capsa : capsae) {
        if (capsa.members.empty()) continue;
        record_not_yet_supported("the keyed built-in '| " + call.name + "' over group members");
        break;
    }
    return capsae;
}

CapsaList pairwise_closing(const Command& call, CapsaList capsae) {
    for (Capsa& capsa : capsae) {
        if (!capsa.members.empty()) record_not_yet_supported("the pairwise built-in '| " + call.name + "'");
        capsa.members.clear();
        capsa.topic = Value();
        capsa.provenance = provenance_detached_copy(capsa.provenance);
    }
    return capsae;
}

}  // namespace tolvo
