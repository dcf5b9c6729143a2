#include "exec/run/library_check.h"

#include <algorithm>

namespace tolvo {

namespace {

constexpr std::string_view kEllipsis = "\u2026";

bool is_tail(const DeclaredOperand& operand) { return operand.name == "..."; }

bool binds_operand(const TopicBinding& topic) { return topic.kind != TopicBinding::Kind::Option; }

std::string plural(std::size_t n) { return n == 1 ? "" : "s"; }

std::string pipe_text(PipeKind pipe) {
    switch (pipe) {
        case PipeKind::Plain: return "|";
        case PipeKind::Aggregation: return "@|";
        case PipeKind::Either: return "| or @|";
    }
    return "|";
}

std::string operand_usage(const DeclaredOperand& operand, std::size_t position, const TopicBinding& topic) {
    if (is_tail(operand)) return std::string(kEllipsis);
    std::string out;
    if (binds_operand(topic) && topic.operand == position)
        out = "[" + operand.name + " = $_]";
    else
        out = operand.required ? operand.name : "[" + operand.name + "]";
    if (!operand.alternatives.empty()) {
        out += " (";
        for (std::size_t i = 0; i < operand.alternatives.size(); ++i) out += (i ? "|" : "") + operand.alternatives[i];
        out += ")";
    }
    return out;
}

// The declared option a written one names: "--" and the long name, or the alias as written.
const DeclaredOption* matched_option(const FunctionSpec& spec, std::string_view written) {
    for (const DeclaredOption& option : spec.options) {
        if (option.long_name == "*") continue;
        if (written.starts_with("--") && written.substr(2) == option.long_name) return &option;
        if (option.short_form && *option.short_form == written) return &option;
    }
    return nullptr;
}

bool accepts_any_option(const FunctionSpec& spec) {
    return std::any_of(spec.options.begin(), spec.options.end(),
                       [](const DeclaredOption& option) { return option.long_name == "*"; });
}

bool is_topic(const Expr& expr) { return expr.is<TopicExpr>(); }

}  // namespace

const CommandArg* first_topic_argument(const std::vector<CommandArg>& args) {
    for (const CommandArg& arg : args) {
        if (const ArgExpr* e = arg.as<ArgExpr>(); e && is_topic(e->expr)) return &arg;
        if (const ArgOption* o = arg.as<ArgOption>(); o && o->value && is_topic(*o->value)) return &arg;
    }
    return nullptr;
}

std::string option_synopsis(const DeclaredOption& option) {
    std::string out;
    if (option.short_form) out += *option.short_form + "/";
    out += "--" + option.long_name;
    if (option.takes_value) out += "=" + std::string(kEllipsis);
    return out;
}

std::string signature_parameter_text(const DeclaredOption& option, const FunctionSpec& spec) {
    if (option.long_name == "*") return "--" + std::string(kEllipsis);
    std::string out = option_synopsis(option);
    if (spec.topic.kind == TopicBinding::Kind::Option && spec.topic.option == option.long_name) out += " = $_";
    return out;
}

std::string command_synopsis(const FunctionSpec& spec, std::string_view library, std::string_view command) {
    std::vector<std::string> items;
    for (std::size_t i = 0; i < spec.operands.size(); ++i)
        items.push_back(operand_usage(spec.operands[i], i, spec.topic));
    if (!spec.options.empty()) {
        std::string options;
        for (std::size_t i = 0; i < spec.options.size(); ++i)
            options += (i ? " " : "") + signature_parameter_text(spec.options[i], spec);
        items.push_back(std::move(options));
    }
    std::string out = pipe_text(spec.pipe) + " " + std::string(library) + ":" + std::string(command) + "(";
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "; " : "") + items[i];
    return out + ") \u2192 " + spec.result;
}

std::optional<std::string> check_library_command(const RunLibrary& library, std::string_view command,
                                                 const std::vector<CommandArg>& args, bool aggregate) {
    const std::string library_name = library.name();
    std::expected<FunctionSpec, std::string> declared = library.function_spec(command);
    if (!declared) return std::move(declared.error());
    const FunctionSpec& spec = *declared;
    const std::string synopsis = command_synopsis(spec, library_name, command);
    const std::string called = "'" + library_name + ":" + std::string(command) + "'";
    const std::string tail = "; the synopsis: " + synopsis;

    if (spec.pipe == PipeKind::Aggregation && !aggregate)
        return called + " rides the aggregation pipe; written after '|'" + tail;
    if (spec.pipe == PipeKind::Plain && aggregate) return called + " rides the plain pipe; written after '@|'" + tail;

    const std::size_t given = static_cast<std::size_t>(
        std::count_if(args.begin(), args.end(), [](const CommandArg& arg) { return !arg.is<ArgOption>(); }));
    const bool has_tail = !spec.operands.empty() && is_tail(spec.operands.back());
    const std::size_t declared_count = spec.operands.size() - (has_tail ? 1 : 0);
    const bool topic_given = first_topic_argument(args) != nullptr;
    bool implied = false;
    switch (spec.topic.kind) {
        case TopicBinding::Kind::AlwaysOperand: implied = !topic_given; break;
        case TopicBinding::Kind::ShortOperand: implied = !topic_given && given < declared_count; break;
        case TopicBinding::Kind::Option: implied = false; break;
    }
    const std::size_t fixed = declared_count - (implied && declared_count > 0 ? 1 : 0);
    if (given > fixed && !has_tail)
        return called + " takes " + std::to_string(fixed) + " operand" + plural(fixed) + ", " + std::to_string(given) +
               " given" + tail;
    std::size_t required = 0;
    for (std::size_t i = 0; i < spec.operands.size(); ++i) {
        const DeclaredOperand& operand = spec.operands[i];
        if (is_tail(operand) || !operand.required) continue;
        if (implied && binds_operand(spec.topic) && spec.topic.operand == i) continue;
        ++required;
    }
    if (given < required)
        return called + " needs " + std::to_string(required) + " operand" + plural(required) + ", " +
               std::to_string(given) + " given" + tail;

    for (const CommandArg& arg : args) {
        const ArgOption* written = arg.as<ArgOption>();
        if (!written) continue;
        const DeclaredOption* option = matched_option(spec, written->name);
        if (!option) {
            if (!spec.options.empty() && accepts_any_option(spec)) continue;
            return called + " has no option '" + written->name + "'" + tail;
        }
        if (option->takes_value && !written->value)
            return "option '" + written->name + "' of " + called + " takes a value ('" + written->name + "=" +
                   std::string(kEllipsis) + "')" + tail;
        if (!option->takes_value && written->value)
            return "option '" + written->name + "' of " + called + " is a switch and takes no value" + tail;
    }
    return std::nullopt;
}

}  // namespace tolvo
