// Queries, branches, pipelines, stages and command arguments as nodes.
#include <limits>

#include "core/reflect/builders.h"
#include "core/syntax/unparse.h"

namespace tolvo {

namespace {

Value reflect_query_count_value(std::uint64_t n) {
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return Value::make_int(static_cast<std::int64_t>(n > kMax ? kMax : n));
}

void add_name(PropertyList& properties, const std::optional<std::string>& name) {
    if (name) properties.emplace_back("name", Value::make_text(*name));
}

void add_flag(PropertyList& properties, std::string_view key, bool set) {
    if (set) properties.emplace_back(std::string(key), Value::make_bool(true));
}

// "lib" and "name" of a command: split at the first ':' when that colon is
// neither the first nor the last character.
PropertyList command_properties(const std::string& name) {
    PropertyList properties;
    const std::size_t colon = name.find(':');
    if (colon != std::string::npos && colon != 0 && colon + 1 != name.size()) {
        properties.emplace_back("lib", Value::make_text(name.substr(0, colon)));
        properties.emplace_back("name", Value::make_text(name.substr(colon + 1)));
    } else {
        properties.emplace_back("name", Value::make_text(name));
    }
    return properties;
}

void reflect_branch(TolvoTree& tree, const Branch& branch, NodeId parent) {
    const NodeId node = tree.add_node("branch", anchor_properties(branch.anchor), parent);
    for (const PathItem& item : branch.steps) reflect_path_element(tree, item, node);
    if (branch.projection) reflect_projection(tree, *branch.projection, node);
}

NodeId stage_node(TolvoTree& tree, const Stage& stage, PropertyList properties, NodeId parent) {
    return tree.add_node(std::string(stage_kind_word(stage.kind())), std::move(properties), parent);
}

}  // namespace

void reflect_query(TolvoTree& tree, const Query& query, NodeId parent, std::optional<std::string_view> role) {
    PropertyList properties;
    if (role) properties.emplace_back("role", Value::make_text(*role));
    add_flag(properties, "outer", query.optional);
    const NodeId node = tree.add_node("query", std::move(properties), parent);
    for (const Query& joined : query.correlations) reflect_query(tree, joined, node, "correlation");
    for (const Branch& branch : query.branches) reflect_branch(tree, branch, node);
    if (!query.stages.empty()) {
        const NodeId pipeline = tree.add_node("pipeline", {}, node);
        for (const Stage& stage : query.stages) reflect_stage(tree, stage, pipeline);
    }
}

NodeId reflect_stage(TolvoTree& tree, const Stage& stage, NodeId parent) {
    PropertyList properties;
    switch (stage.kind()) {
        case StageKind::Cmd: {
            const Command& command = stage.as<CmdStage>()->command;
            const NodeId node = stage_node(tree, stage, command_properties(command.name), parent);
            reflect_command_args(tree, command.args, node);
            return node;
        }
        case StageKind::Push:
            add_name(properties, stage.as<PushStage>()->name);
            return stage_node(tree, stage, std::move(properties), parent);
        case StageKind::Subcontext: {
            const SubcontextStage& sub = *stage.as<SubcontextStage>();
            add_name(properties, sub.name);
            const NodeId node = stage_node(tree, stage, std::move(properties), parent);
            reflect_query(tree, *sub.query, node);
            return node;
        }
        case StageKind::Expr: {
            const NodeId node = stage_node(tree, stage, {}, parent);
            reflect_expr(tree, stage.as<ExprStage>()->expr, node);
            return node;
        }
        case StageKind::ExprPush: {
            const ExprPushStage& push = *stage.as<ExprPushStage>();
            add_name(properties, push.name);
            const NodeId node = stage_node(tree, stage, std::move(properties), parent);
            reflect_expr(tree, push.expr, node);
            return node;
        }
        case StageKind::Agg: {
            const Command& command = stage.as<AggStage>()->command;
            const NodeId node = stage_node(tree, stage, command_properties(command.name), parent);
            reflect_command_args(tree, command.args, node);
            return node;
        }
        case StageKind::AggPush: {
            const AggPushStage& push = *stage.as<AggPushStage>();
            add_name(properties, push.name);
            const NodeId node = stage_node(tree, stage, std::move(properties), parent);
            reflect_expr(tree, push.expr, node);
            return node;
        }
        case StageKind::AggRecord: {
            const AggRecordStage& record = *stage.as<AggRecordStage>();
            add_flag(properties, "enriched", record.enriched);
            const NodeId node = stage_node(tree, stage, std::move(properties), parent);
            reflect_command_args(tree, record.record.args, node);
            return node;
        }
        case StageKind::AggRecall:
            properties.emplace_back("ref", Value::make_text(register_ref_text(stage.as<AggRecallStage>()->reg)));
            return stage_node(tree, stage, std::move(properties), parent);
        case StageKind::Select: {
            const NodeId node = stage_node(tree, stage, {}, parent);
            reflect_predicate(tree, stage.as<SelectStage>()->predicate, node);
            return node;
        }
        case StageKind::Filter: {
            const NodeId node = stage_node(tree, stage, {}, parent);
            reflect_condition(tree, stage.as<FilterStage>()->condition, node);
            return node;
        }
        case StageKind::Recall:
            properties.emplace_back("ref", Value::make_text(register_ref_text(stage.as<RecallStage>()->reg)));
            return stage_node(tree, stage, std::move(properties), parent);
        case StageKind::RecordWith: {
            const NodeId node = stage_node(tree, stage, {}, parent);
            reflect_command_args(tree, stage.as<RecordWithStage>()->record.args, node);
            return node;
        }
        case StageKind::RecordPush: {
            const RecordPushStage& push = *stage.as<RecordPushStage>();
            add_name(properties, push.name);
            add_flag(properties, "enriched", push.enriched);
            const NodeId node = stage_node(tree, stage, std::move(properties), parent);
            reflect_command_args(tree, push.record.args, node);
            return node;
        }
        case StageKind::Spread:
            add_flag(properties, "outer", stage.as<SpreadStage>()->outer);
            return stage_node(tree, stage, std::move(properties), parent);
        case StageKind::FieldsPush: return stage_node(tree, stage, {}, parent);
        case StageKind::Nav: {
            const NodeId node = stage_node(tree, stage, {}, parent);
            reflect_branch(tree, stage.as<NavStage>()->branch, node);
            return node;
        }
        case StageKind::Append: {
            const AppendStage& append = *stage.as<AppendStage>();
            add_flag(properties, "overwrite", append.overwrite);
            const NodeId node = stage_node(tree, stage, std::move(properties), parent);
            reflect_stage(tree, *append.stage, node);
            return node;
        }
        case StageKind::AppendRecord: {
            const AppendRecordStage& append = *stage.as<AppendRecordStage>();
            add_flag(properties, "overwrite", append.overwrite);
            const NodeId node = stage_node(tree, stage, std::move(properties), parent);
            for (const RowField& field : append.fields) reflect_expr(tree, field.value, node);
            return node;
        }
        case StageKind::Map: {
            const NodeId node = stage_node(tree, stage, {}, parent);
            reflect_stage(tree, *stage.as<MapStage>()->stage, node);
            return node;
        }
        case StageKind::Repeat: {
            const RepeatStage& repeat = *stage.as<RepeatStage>();
            properties.emplace_back("min", reflect_query_count_value(repeat.min));
            if (repeat.max) properties.emplace_back("max", reflect_query_count_value(*repeat.max));
            const NodeId node = stage_node(tree, stage, std::move(properties), parent);
            reflect_stage(tree, *repeat.stage, node);
            return node;
        }
    }
    return stage_node(tree, stage, {}, parent);
}

void reflect_command_args(TolvoTree& tree, const std::vector<CommandArg>& args, NodeId parent) {
    for (const CommandArg& arg : args) {
        switch (arg.kind()) {
            case ArgKind::Literal: {
                const Value& value = arg.as<ArgLiteral>()->value;
                tree.add_node("literal",
                              {{"value", value}, {"type", Value::make_text(value_type_name(value))}}, parent);
                break;
            }
            case ArgKind::Expr: reflect_expr(tree, arg.as<ArgExpr>()->expr, parent); break;
            case ArgKind::Range: {
                const ArgRange& range = *arg.as<ArgRange>();
                PropertyList properties{{"kind", Value::make_text("range")}};
                if (range.has_start) properties.emplace_back("from", Value::make_int(range.start));
                if (range.has_end) properties.emplace_back("to", Value::make_int(range.end));
                tree.add_node("span", std::move(properties), parent);
                break;
            }
            case ArgKind::Named: {
                const ArgNamed& named = *arg.as<ArgNamed>();
                tree.add_node("option", {{"name", Value::make_text(named.name)}, {"value", named.value}}, parent);
                break;
            }
            case ArgKind::Option: {
                const ArgOption& option = *arg.as<ArgOption>();
                const NodeId node = tree.add_node("option", {{"name", Value::make_text(option.name)}}, parent);
                if (option.value) reflect_expr(tree, *option.value, node);
                break;
            }
            case ArgKind::Pairwise: {
                const ArgPairwise& pairs = *arg.as<ArgPairwise>();
                const NodeId node = tree.add_node("pairs", {}, parent);
                reflect_expr(tree, pairs.names, node);
                reflect_expr(tree, pairs.values, node);
                break;
            }
        }
    }
}

PropertyList anchor_properties(const PathAnchor& anchor) {
    switch (anchor.kind) {
        case AnchorKind::Root: return {};
        case AnchorKind::Caret: return {{"anchored", Value::make_bool(true)}};
        case AnchorKind::MarkName: return {{"mark", Value::make_text(anchor.name)}};
        case AnchorKind::MarkNumber: return {{"mark-index", reflect_query_count_value(anchor.number)}};
        case AnchorKind::MarkNewest: return {{"mark-top", Value::make_bool(true)}};
        case AnchorKind::Capsa: return {{"marks-all", Value::make_bool(true)}};
        case AnchorKind::CapsaNamed: return {{"marks-name", Value::make_text(anchor.name)}};
        case AnchorKind::NodeId: {
            if (!anchor.node) return {};
            const LiteralExpr* literal = anchor.node->as<LiteralExpr>();
            if (literal && literal->value.is_int()) return {{"node-id", literal->value}};
            return {{"node-id", Value::make_text(unparse_expr(*anchor.node))}};
        }
    }
    return {};
}

}  // namespace tolvo
