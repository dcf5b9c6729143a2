// A pipeline written inside an operand: the head becomes a stream of capsae, the stages run over
// it through the stage runner, and the topics that remain are the operand's values.

#include "core/syntax/catalogue.h"
#include "exec/operand/arms.h"
#include "exec/navigate/path_driver.h"
#include "exec/run/provenance_scope.h"
#include "exec/run/frame.h"

namespace tolvo {

namespace {

InheritedState template_of(const OperandScope& scope) {
    return InheritedState{scope.registers, scope.captures, scope.named_captures,
                          scope.marks,     scope.edges,    scope.bound_nodes};
}

Value node_name(const Adapter& adapter, NodeId node) {
    std::optional<std::string> name = adapter.name(node);
    return name ? Value::make_text(std::move(*name)) : Value();
}

CapsaList starting_stream(const OperandCall& call, const Expr& head) {
    const OperandScope& scope = call.scope;
    const InheritedState templ = template_of(scope);
    CapsaList stream;
    if (const PathExpr* path = head.as<PathExpr>()) {
        const Branch& branch = path->branch;
        for (NodeId node : path_operand_nodes(call.adapter, call.node, branch.steps, branch.anchor, call.query_state,
                                              call.bound_nodes, scope)) {
            std::optional<Value> topic;
            if (branch.projection) topic = node_field_value(call.adapter, node, *branch.projection);
            stream.push_back(derive_capsa(templ, node, std::move(topic), provenance_of_node(node, current_ord())));
        }
        return stream;
    }
    const bool topic_like = head.is<TopicExpr>() || head.is<SeedExpr>();
    if (topic_like && !scope.members.empty()) {
        for (const Capsa& member : scope.members) {
            if (member.topic) {
                stream.push_back(derive_capsa(templ, member.node, member.topic, member.provenance));
            } else {
                stream.push_back(derive_capsa(templ, member.node, node_name(call.adapter, member.node),
                                              provenance_of_node(member.node, current_ord())));
            }
        }
        return stream;
    }
    if (head.is<SeedExpr>()) {
        std::optional<Value> topic;
        if (scope.topic) {
            topic = *scope.topic;
        } else if (std::optional<Value> bound = bound_value()) {
            topic = std::move(*bound);
        }
        Provenance provenance = scope.provenance ? *scope.provenance : provenance_of_node(call.node, current_ord());
        stream.push_back(derive_capsa(templ, call.node, std::move(topic), std::move(provenance)));
        return stream;
    }
    auto [values, set] = collect_provenance([&] { return call.eval(head); });
    const Provenance provenance = provenance_from_entries(std::move(set));
    for (Value& value : values) stream.push_back(derive_capsa(templ, call.node, std::move(value), provenance));
    return stream;
}

// One capsa whose topic is a list becomes one capsa per element before a whole-stream stage.
void spread_single_list(CapsaList& stream, const InheritedState& templ) {
    if (stream.size() != 1 || !stream.front().topic || !stream.front().topic->is_list()) return;
    const Capsa only = std::move(stream.front());
    stream.clear();
    const ValueList& items = only.topic->as_list();
    for (std::size_t i = 0; i < items.size(); ++i)
        stream.push_back(derive_capsa(templ, only.node, items[i], provenance_part_at(only.provenance, i)));
}

// A value-level built-in takes its expression arguments evaluated once, in the pipe's own scope.
std::optional<Stage> with_evaluated_arguments(const OperandCall& call, const CmdStage& cmd) {
    const std::string& name = cmd.command.name;
    if (name == "record" || name == "rec" || builtin_value_level(name) == 0) return std::nullopt;
    bool any = false;
    for (const CommandArg& arg : cmd.command.args) any = any || arg.is<ArgExpr>();
    if (!any) return std::nullopt;
    CmdStage copy = cmd;
    for (CommandArg& arg : copy.command.args) {
        if (const ArgExpr* e = arg.as<ArgExpr>()) {
            Value v = eval_operand_first(call.adapter, call.node, e->expr, call.query_state, {}, call.scope);
            arg.node = ArgLiteral{std::move(v)};
        }
    }
    return Stage{std::move(copy)};
}

}  // namespace

ValueList eval_piped_arm(const OperandCall& call, const PipedExpr& expr) {
    const OperandServices* services = operand_services();
    if (!services) {
        record_run_error("a pipe inside an expression cannot run here: no stage runner is installed for this run");
        return {Value()};
    }
    const InheritedState templ = template_of(call.scope);
    CapsaList stream = starting_stream(call, *expr.head);
    for (const Stage& stage : expr.stages) {
        const CmdStage* cmd = stage.as<CmdStage>();
        if (stream.empty() && cmd && cmd->command.name == "default")
            stream.push_back(derive_capsa(templ, call.node, Value(), Provenance{}));
        if (stage.is<AggStage>() || stage.is<SelectStage>()) spread_single_list(stream, templ);
        std::optional<Stage> copy = cmd ? with_evaluated_arguments(call, *cmd) : std::nullopt;
        bool all_topics = true;
        for (const Capsa& capsa : stream) all_topics = all_topics && capsa.topic.has_value();
        stream = services->run_command(copy ? *copy : stage, std::move(stream), call.adapter, call.query_state,
                                       call.scope);
        if (all_topics)
            for (Capsa& capsa : stream)
                if (!capsa.topic) capsa.topic = Value();
    }
    ValueList out;
    out.reserve(stream.size());
    for (Capsa& capsa : stream) {
        prov_merge_into_collector(capsa.provenance);
        out.push_back(capsa.topic ? std::move(*capsa.topic) : Value::make_bool(true));
    }
    return out;
}

}  // namespace tolvo
