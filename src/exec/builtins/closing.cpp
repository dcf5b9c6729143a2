// Built-ins run as command stages: over the whole context into fresh capsae, per capsa on its
// topic, per capsa over the items of its topic, and the closings that turn each capsa into one
// output value.

#include <set>

#include "core/memory/free_elsewhere.h"
#include "core/syntax/catalogue.h"
#include "core/value/text.h"
#include "exec/builtins/aggregate.h"
#include "exec/builtins/scalar.h"
#include "exec/stages/command_bodies.h"
#include "exec/run/common_registers.h"
#include "exec/operand/field_chain.h"
#include "exec/render/closings.h"
#include "exec/stages/steps.h"
#include "exec/commands/tabula.h"
#include "exec/run/frame.h"

namespace tolvo {

namespace {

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
    const std::vector<std::string> labels = closing_column_names(call);
    // The capsae end here: their topics are moved into the items, not copied (each stays set, so
    // what is read of the capsae below still sees a topic).
    ValueList items;
    ValueList item_values;
    std::vector<ProvenanceSet> item_origins;
    // What a stopped closing gathered is freed elsewhere, so that Ctrl-C is answered at once.
    const auto stopped = [&] {
        free_elsewhere(capsae);
        free_elsewhere(items);
        free_elsewhere(item_values);
        free_elsewhere(item_origins);
        return CapsaList{};
    };
    items.reserve(capsae.size());
    for (Capsa& capsa : capsae) {
        if (run_interrupted_at_tick()) return stopped();
        items.push_back(capsa.topic ? std::move(*capsa.topic) : aggregate_input_value(adapter, capsa, name, labels));
    }
    if (nodes_indistinguishable(call, capsae, items)) {
        record_run_error("'" + name + "' combines values, and these nodes have none to tell them apart (a node stands "
                         "by its name): project a value first — '| ::title @| " + name + "'");
        return {};
    }
    const ProvenanceSet merged = united_provenance(capsae);
    const NodeId anchor = capsae.empty() ? adapter.root() : capsae.front().node;
    // The result of these built-ins is an item of the input: it keeps the provenance of the item
    // it came from (the first equal one).
    const bool by_item = name == "min" || name == "max";
    if (by_item) {
        item_values.reserve(items.size());
        for (std::size_t i = 0; i < capsae.size(); ++i) {
            if (run_interrupted_at_tick()) return stopped();
            item_values.push_back(items[i]);
            item_origins.push_back(item_provenance(capsae[i]));
        }
    }
    const std::vector<RegisterEntry> registers = common_registers(capsae);
    // Freed one by one, asking whether the run must stop: millions of capsae take longer to free
    // than Ctrl-C may wait.
    while (!capsae.empty()) {
        if (run_interrupted_at_tick()) return stopped();
        capsae.pop_back();
    }

    ValueList results = eval_builtin_aggregate(call, std::move(items), adapter_unit_reader(adapter));
    if (run_interrupted()) return stopped();
    CapsaList out;
    out.reserve(results.size());
    for (Value& result : results) {
        ProvenanceSet origin = merged;
        for (std::size_t i = 0; i < item_values.size(); ++i) {
            if (run_interrupted_at_tick()) return stopped();
            if (!values_equal(item_values[i], result)) continue;
            origin = item_origins[i];
            break;
        }
        Capsa capsa = new_capsa(anchor, std::move(result));
        capsa.registers = registers;
        capsa.provenance = provenance_from_entries(std::move(origin));
        out.push_back(std::move(capsa));
    }
    return out;
}

Command bind_call_arguments(const Command& call, const Capsa& capsa, const StageContext& context) {
    Command bound = call;
    const OperandScope scope = stage_scope(capsa, std::nullopt, context);
    for (CommandArg& arg : bound.args)
        if (const ArgExpr* e = arg.as<ArgExpr>())
            arg.node = ArgLiteral{eval_operand_first(context.adapter, capsa.node, e->expr, context.query_state, {}, scope)};
    return bound;
}

CapsaList builtin_command_expand(const Command& call, CapsaList capsae, const StageContext& context) {
    const bool binds = std::any_of(call.args.begin(), call.args.end(),
                                   [](const CommandArg& a) { return a.is<ArgExpr>(); });
    const UnitReader units = adapter_unit_reader(context.adapter);
    CapsaList out;
    out.reserve(capsae.size());
    for (Capsa& capsa : capsae) {
        Value input = capsa.topic ? *capsa.topic : Value();
        ValueList values = binds ? eval_builtin_call(bind_call_arguments(call, capsa, context), std::move(input), units)
                                 : eval_builtin_call(call, std::move(input), units);
        // Every value of one capsa shares one detached copy of its provenance.
        const Provenance provenance = provenance_detached_copy(capsa.provenance);
        const InheritedState lists = inherited_state(capsa);
        for (Value& value : values) out.push_back(derive_capsa(lists, capsa.node, std::move(value), provenance));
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
        if (!capsa.topic) items.push_back(aggregate_input_value(context.adapter, capsa, call.name, {}));
        else if (capsa.topic->is_list()) items = take_list(std::move(*capsa.topic)).value_or(ValueList());
        else items.push_back(std::move(*capsa.topic));
        if (chain)
            for (Value& item : items) item = follow_field_chain(std::move(item), *chain);
        ValueList results = eval_builtin_aggregate_of_items(applied, std::move(items), units);
        capsa.topic = results.size() == 1 ? std::move(results.front()) : make_list_value(std::move(results));
        capsa.provenance = provenance_detached_copy(capsa.provenance);
        capsa.members.clear();
    }
    return capsae;
}

CapsaList output_closing(std::string_view name, CapsaList capsae, const Adapter& adapter) {
    std::expected<CapsaList, TolvoError> closed = apply_output_closing(name, std::move(capsae), adapter);
    if (closed) return std::move(*closed);
    record_run_error(std::move(closed.error().message));
    return {};
}

CapsaList table_reading_closing(const Command& call, CapsaList capsae, const Adapter& adapter) {
    const UnitReader units = adapter_unit_reader(adapter);
    for (Capsa& capsa : capsae) {
        // A value capsa keeps its own provenance: the table it reads is made from its value.
        capsa.provenance = capsa_provenance(capsa);
        if (capsa.topic) {
            ValueList values = eval_builtin_call(call, std::move(*capsa.topic), units);
            capsa.topic = values.empty() ? Value() : std::move(values.front());
        } else if (std::expected<TableBody, std::string> table = table_from_node(adapter, capsa.node)) {
            capsa.topic = make_table_value(std::move(*table));
        } else {
            record_run_error("#: " + table.error());
            capsa.topic = Value();
        }
    }
    return capsae;
}

}  // namespace tolvo
