#include "exec/commands/env_arguments.h"

#include "core/value/text.h"
#include "exec/run/provenance_scope.h"

namespace tolvo {

namespace {

Value evaluated_operand(const Expr& expr, const ArgumentContext& context) {
    if (const LiteralExpr* literal = expr.as<LiteralExpr>()) return literal->value;
    return eval_operand_value(context.stage.adapter, context.node, expr, context.stage.query_state, {}, context.scope);
}

std::string evaluated_operand_text(const Expr& expr, const ArgumentContext& context) {
    if (const LiteralExpr* literal = expr.as<LiteralExpr>()) return value_display(literal->value);
    return value_display(
        eval_operand_first(context.stage.adapter, context.node, expr, context.stage.query_state, {}, context.scope));
}

std::string bound_text(bool present, std::int64_t bound) { return present ? std::to_string(bound) : std::string(); }

}  // namespace

std::optional<Value> command_arg_value(const CommandArg& arg, const ArgumentContext& context) {
    if (const ArgLiteral* literal = arg.as<ArgLiteral>()) return literal->value;
    if (const ArgExpr* e = arg.as<ArgExpr>()) return evaluated_operand(e->expr, context);
    if (const ArgRange* range = arg.as<ArgRange>()) {
        ValueList bounds;
        bounds.push_back(range->has_start ? Value::make_int(range->start) : Value());
        bounds.push_back(range->has_end ? Value::make_int(range->end) : Value());
        return make_list_value(std::move(bounds));
    }
    return std::nullopt;
}

std::optional<OptionValue> command_option_value(const CommandArg& arg, const ArgumentContext& context) {
    const ArgOption* option = arg.as<ArgOption>();
    if (!option) return std::nullopt;
    OptionValue out{option->name, std::nullopt};
    if (option->value) out.second = evaluated_operand(*option->value, context);
    return out;
}

std::optional<std::string> command_arg_text(const CommandArg& arg, const ArgumentContext& context) {
    if (const ArgLiteral* literal = arg.as<ArgLiteral>()) return value_display(literal->value);
    if (const ArgExpr* e = arg.as<ArgExpr>()) return evaluated_operand_text(e->expr, context);
    if (const ArgRange* range = arg.as<ArgRange>())
        return bound_text(range->has_start, range->start) + ".." + bound_text(range->has_end, range->end);
    return std::nullopt;
}

std::optional<OptionText> command_option_text(const CommandArg& arg, const ArgumentContext& context) {
    const ArgOption* option = arg.as<ArgOption>();
    if (!option) return std::nullopt;
    OptionText out{option->name, std::nullopt};
    if (option->value) out.second = evaluated_operand_text(*option->value, context);
    return out;
}

EnvArgValues env_arg_values(const std::vector<CommandArg>& args, const ArgumentContext& context) {
    auto [out, set] = collect_provenance([&] {
        EnvArgValues values;
        for (const CommandArg& arg : args) {
            if (std::optional<Value> value = command_arg_value(arg, context)) values.positional.push_back(std::move(*value));
            if (std::optional<OptionValue> option = command_option_value(arg, context))
                values.options.push_back(std::move(*option));
        }
        return values;
    });
    out.provenance = std::move(set);
    return std::move(out);
}

EnvArgTexts env_arg_texts(const std::vector<CommandArg>& args, const ArgumentContext& context) {
    auto [out, set] = collect_provenance([&] {
        EnvArgTexts texts;
        for (const CommandArg& arg : args) {
            if (std::optional<std::string> text = command_arg_text(arg, context)) texts.positional.push_back(std::move(*text));
            if (std::optional<OptionText> option = command_option_text(arg, context))
                texts.options.push_back(std::move(*option));
        }
        return texts;
    });
    out.provenance = std::move(set);
    return std::move(out);
}

}  // namespace tolvo
