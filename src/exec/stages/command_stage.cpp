// The routing of a command stage by its name, in a fixed order of tests for each of the two
// stage kinds, with the shell permission gate and the argument pre-evaluation of `jaccard`.

#include <algorithm>

#include "core/syntax/catalogue.h"
#include "exec/builtins/aggregate.h"
#include "exec/commands/context_commands.h"
#include "exec/commands/env_command.h"
#include "exec/commands/environment_run.h"
#include "exec/commands/ordering.h"
#include "exec/commands/outline.h"
#include "exec/commands/pairwise.h"
#include "exec/commands/timeline.h"
#include "exec/render/closings.h"
#include "exec/run/frame.h"
#include "exec/stages/command_bodies.h"
#include "exec/stages/context_order.h"
#include "exec/stages/registers.h"
#include "exec/stages/ungroup.h"

namespace tolvo {

namespace {

bool is_one_of(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Each expression argument evaluated once for the first capsa, as a literal of its value (a List
// when it gives other than one value).
Command with_arguments_of_first(const Command& call, const CapsaList& capsae, const StageContext& context) {
    if (capsae.empty()) return call;
    Command out = call;
    const Capsa& first = capsae.front();
    const OperandScope scope = stage_scope(first, std::nullopt, context);
    for (CommandArg& arg : out.args) {
        const ArgExpr* e = arg.as<ArgExpr>();
        if (!e) continue;
        ValueList values = eval_operand(context.adapter, first.node, e->expr, context.query_state, {}, scope);
        Value value = values.size() == 1 ? std::move(values.front()) : make_list_value(std::move(values));
        arg.node = ArgLiteral{std::move(value)};
    }
    return out;
}

bool has_expression_argument(const Command& call) {
    return std::any_of(call.args.begin(), call.args.end(), [](const CommandArg& a) { return a.is<ArgExpr>(); });
}

CapsaList per_capsa_command(const Command& call, CapsaList capsae, const StageContext& context) {
    const std::string& name = call.name;
    if (is_output_closing(name)) return output_closing(name, std::move(capsae), context.adapter);
    if (split_environment_prefix(name)) return env_command(call, std::move(capsae), context);
    if (name == "sh") {
        // Only the explicit permission grants the shell; a mounted environment does not.
        if (!current_run_options().allow_shell) {
            record_run_error(std::string(kShellRefusal));
            return {};
        }
        return sh_command(call, std::move(capsae), context);
    }
    if (name == "rec" || name == "record") return record_command(call, std::move(capsae), context);
    if (name == "default") return default_command(call, std::move(capsae), context);
    if (builtin_is_keyed(name)) return keyed_closing(call, std::move(capsae), context);
    if (builtin_is_pairwise(name)) return pairwise_closing(call, std::move(capsae), context);
    if (name == "#" && std::any_of(capsae.begin(), capsae.end(), [](const Capsa& c) { return !c.topic; }))
        return table_reading_closing(call, std::move(capsae), context.adapter);
    if (builtin_is_non_scalar(name) && !is_one_of(name, {"csv", "table", "pretty", "number", "ngrams"}))
        return apply_aggregate_per_capsa(call, std::move(capsae), context);
    return builtin_command_expand(call, std::move(capsae), context);
}

CapsaList whole_context_command(const Command& call, CapsaList capsae, const StageContext& context) {
    const std::string& name = call.name;
    if (split_environment_prefix(name)) return env_command_with_args(call, std::move(capsae), context);
    if (builtin_is_keyed(name)) return order_by_keys(call, std::move(capsae), context, false);
    if (is_context_ordering(name)) return order_context(call, std::move(capsae), context);
    if (name == "ungroup") return ungroup_expand(std::move(capsae));
    if (name == "shift") return shift_context(call, std::move(capsae), context);
    if (name == "window") return window_context(call, std::move(capsae), context);
    if (name == "zscore") return zscore_context(call, std::move(capsae), context);
    if (name == "number" || name == "outline") return number_outline(call, std::move(capsae), context);
    if (name == "timeline") return timeline_command(call, std::move(capsae), context);
    if (builtin_is_pairwise(name)) return pair_statistics(call, std::move(capsae), context);
    if (name == "jaccard" && has_expression_argument(call))
        return apply_closing_builtin(with_arguments_of_first(call, capsae, context), std::move(capsae),
                                     context.adapter);
    return apply_closing_builtin(call, std::move(capsae), context.adapter);
}

}  // namespace

bool closes_over_topics(const Stage& stage) {
    const AggStage* agg = stage.as<AggStage>();
    if (!agg) return false;
    const Command& call = agg->command;
    const std::string& name = call.name;
    // Every test `whole_context_command` makes before its last line fails, and the built-in has
    // no argument to evaluate.
    return !split_environment_prefix(name) && !builtin_is_keyed(name) && !is_context_ordering(name) &&
           !is_one_of(name, {"ungroup", "shift", "window", "zscore", "number", "outline", "timeline", "encoding"}) &&
           !builtin_is_pairwise(name) && !has_expression_argument(call);
}

ValueList close_topics(const Stage& stage, ValueList topics, const Adapter& adapter) {
    return eval_builtin_aggregate(stage.as<AggStage>()->command, std::move(topics), adapter_unit_reader(adapter));
}

CapsaList run_command_stage(const Command& call, bool whole_context, CapsaList capsae, const StageContext& context) {
    if (whole_context) return whole_context_command(call, std::move(capsae), context);
    return per_capsa_command(call, std::move(capsae), context);
}

}  // namespace tolvo
