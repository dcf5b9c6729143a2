#include "exec/commands/env_command.h"

#include <algorithm>

#include "core/syntax/operand_utils.h"
#include "core/value/text.h"
#include "exec/commands/env_arguments.h"
#include "exec/commands/environment_run.h"
#include "exec/stages/registers.h"
#include "exec/run/frame.h"
#include "exec/run/library_check.h"

namespace tolvo {

namespace {

// What the prefix names: a library (first) or a mounted environment, with the rest of the name.
struct Target {
    std::shared_ptr<const RunLibrary> library;
    std::optional<EnvironmentRecord> environment;
    std::string rest;
};

std::optional<Target> find_target(std::string_view name) {
    const auto split = split_environment_prefix(name);
    if (!split) return std::nullopt;
    const auto [prefix, rest] = *split;
    Target target{find_named_handler(prefix), std::nullopt, std::string(rest)};
    if (target.library) return target;
    target.environment = find_environment(prefix);
    if (target.environment) return target;
    record_run_error(unmounted_environment_message(prefix));
    return std::nullopt;
}

// A call that names the topic itself as an argument gets no input.
bool names_topic(const Command& call) { return first_topic_argument(call.args) != nullptr; }

// The first declaration that matches wins and gives its long name; an option that matches none
// loses its leading dashes.
std::string matched_option_name(const std::string& name, const FunctionSpec& spec) {
    for (const DeclaredOption& declared : spec.options) {
        const bool long_match = name.size() > 1 && name.starts_with("--") && declared.long_name == name.substr(2);
        if (long_match || (declared.short_form && *declared.short_form == name)) return declared.long_name;
    }
    return name.substr(std::min(name.find_first_not_of('-'), name.size()));
}

LibraryCall library_call(EnvArgValues values, const FunctionSpec& spec, std::optional<Value> input) {
    LibraryCall call;
    call.positional = std::move(values.positional);
    for (OptionValue& option : values.options)
        call.options.emplace_back(matched_option_name(option.first, spec), std::move(option.second));
    call.input = std::move(input);
    return call;
}

std::string node_name_text(const Adapter& adapter, NodeId node) { return adapter.name(node).value_or(std::string()); }

// One "\n" or "\r\n" off the end.
std::string trim_line_end(std::string text) {
    if (text.ends_with('\n')) {
        text.pop_back();
        if (text.ends_with('\r')) text.pop_back();
    }
    return text;
}

// Lines at each "\n" (no empty last line after a final one), every trailing "\r" taken off.
std::vector<std::string> output_lines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        while (line.ends_with('\r')) line.remove_suffix(1);
        lines.emplace_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// The provenance of results made from the whole context: the arguments' reads, then each input
// capsa's node (no topic) or provenance (a topic).
ProvenanceSet context_provenance(ProvenanceSet arguments, const CapsaList& capsae) {
    const std::uint32_t ord = current_ord();
    for (const Capsa& capsa : capsae) {
        if (capsa.topic) provenance_absorb(arguments, capsa.provenance);
        else provenance_add_entry(arguments, capsa.node, ord);
    }
    return arguments;
}

// New capsae at the gathered capsa's node with the registers every input shares.
CapsaList context_results(ValueList values, const Capsa& gathered, const ProvenanceSet& provenance) {
    CapsaList out;
    out.reserve(values.size());
    for (Value& value : values) {
        Capsa capsa = new_capsa(gathered.node, std::move(value));
        capsa.provenance = provenance_from_entries(provenance);
        capsa.registers = gathered.registers;
        out.push_back(std::move(capsa));
    }
    return out;
}

CapsaList library_per_capsa(const RunLibrary& library, const std::string& function, const Command& call,
                            CapsaList capsae, const StageContext& context) {
    std::expected<FunctionSpec, std::string> spec = library.function_spec(function);
    if (!spec) {
        record_run_error(std::move(spec.error()));
        return {};
    }
    const bool withhold_input = names_topic(call);
    for (std::size_t i = 0; i < capsae.size(); ++i) {
        Capsa& capsa = capsae[i];
        const OperandScope scope = stage_scope(capsa, i + 1, context);
        EnvArgValues values = env_arg_values(call.args, {context, capsa.node, scope});
        ProvenanceSet read = std::move(values.provenance);
        std::optional<Value> input;
        if (!withhold_input) input = capsa.topic ? *capsa.topic : node_record(context.adapter, capsa.node);
        std::expected<Value, LibraryFailure> result =
            library.call(function, library_call(std::move(values), *spec, std::move(input)));
        if (!result && result.error().fatal) {
            record_run_error(std::move(result.error().message));
            return {};
        }
        // A failure that is not fatal leaves this capsa without a value; the others go on.
        capsa.topic = result ? std::move(*result) : Value();
        Provenance provenance = provenance_detached_copy(capsa.provenance);
        provenance_absorb(provenance, read);
        capsa.provenance = std::move(provenance);
    }
    return capsae;
}

CapsaList library_over_context(const RunLibrary& library, const std::string& function, const Command& call,
                               CapsaList capsae, const StageContext& context) {
    std::expected<FunctionSpec, std::string> spec = library.function_spec(function);
    if (!spec) {
        record_run_error(std::move(spec.error()));
        return {};
    }
    const Capsa gathered = gather_capsa(capsae, context.adapter);
    const OperandScope scope = stage_scope(gathered, std::nullopt, context);
    EnvArgValues values = env_arg_values(call.args, {context, gathered.node, scope});
    const ProvenanceSet provenance = context_provenance(std::move(values.provenance), capsae);
    std::optional<Value> input;
    if (!names_topic(call)) {
        const Value* only = capsae.size() == 1 && capsae.front().topic ? &*capsae.front().topic : nullptr;
        if (only && (only->is_list() || only->is_table() || only->is_library())) {
            input = *only;
        } else {
            ValueList items;
            items.reserve(capsae.size());
            for (const Capsa& capsa : capsae)
                items.push_back(capsa.topic ? *capsa.topic : node_record(context.adapter, capsa.node));
            input = make_list_value(std::move(items));
        }
    }
    std::expected<Value, LibraryFailure> result =
        library.call(function, library_call(std::move(values), *spec, std::move(input)));
    if (!result) {
        record_run_error(library.name() + ":" + function + ": " + result.error().message);
        return {};
    }
    ValueList results;
    if (result->is_list()) results = take_list(std::move(*result)).value_or(ValueList{});
    else results.push_back(std::move(*result));
    return context_results(std::move(results), gathered, provenance);
}

CapsaList environment_per_capsa(const EnvironmentRecord& environment, const std::string& program, const Command& call,
                                CapsaList capsae, const StageContext& context) {
    for (std::size_t i = 0; i < capsae.size(); ++i) {
        Capsa& capsa = capsae[i];
        const OperandScope scope = stage_scope(capsa, i + 1, context);
        EnvArgTexts texts = env_arg_texts(call.args, {context, capsa.node, scope});
        const std::string input =
            capsa.topic ? value_display(*capsa.topic) : node_name_text(context.adapter, capsa.node);
        EnvironmentOutcome outcome =
            run_in_environment(environment, program, build_command_args(texts.positional, texts.options), input);
        if (EnvironmentUnavailable* unavailable = std::get_if<EnvironmentUnavailable>(&outcome)) {
            record_run_error(std::move(unavailable->message));
            return {};
        }
        // A program that ran and failed (grep without a match) leaves the capsa without a value.
        EnvironmentOutput* output = std::get_if<EnvironmentOutput>(&outcome);
        capsa.topic = output ? Value::make_text(trim_line_end(std::move(output->text))) : Value();
        Provenance provenance = provenance_detached_copy(capsa.provenance);
        provenance_absorb(provenance, texts.provenance);
        capsa.provenance = std::move(provenance);
    }
    return capsae;
}

CapsaList environment_over_context(const EnvironmentRecord& environment, const std::string& program,
                                   const Command& call, CapsaList capsae, const StageContext& context) {
    const Capsa gathered = gather_capsa(capsae, context.adapter);
    const OperandScope scope = stage_scope(gathered, std::nullopt, context);
    EnvArgTexts texts = env_arg_texts(call.args, {context, gathered.node, scope});
    const ProvenanceSet provenance = context_provenance(std::move(texts.provenance), capsae);
    std::string input;
    for (std::size_t i = 0; i < capsae.size(); ++i) {
        if (i > 0) input.push_back('\n');
        const Capsa& capsa = capsae[i];
        if (capsa.topic) {
            input += value_display_text(*capsa.topic);
        } else {
            input += node_name_text(context.adapter, capsa.node);
        }
    }
    EnvironmentOutcome outcome =
        run_in_environment(environment, program, build_command_args(texts.positional, texts.options), input);
    if (EnvironmentUnavailable* unavailable = std::get_if<EnvironmentUnavailable>(&outcome)) {
        record_run_error(std::move(unavailable->message));
        return {};
    }
    if (EnvironmentFailed* failed = std::get_if<EnvironmentFailed>(&outcome)) {
        record_run_error(std::move(failed->message));
        return {};
    }
    ValueList lines;
    for (std::string& line : output_lines(std::get<EnvironmentOutput>(outcome).text))
        lines.push_back(Value::make_text(std::move(line)));
    return context_results(std::move(lines), gathered, provenance);
}

}  // namespace

CapsaList env_command(const Command& call, CapsaList capsae, const StageContext& context) {
    std::optional<Target> target = find_target(call.name);
    if (!target) return {};
    if (target->library) return library_per_capsa(*target->library, target->rest, call, std::move(capsae), context);
    return environment_per_capsa(*target->environment, target->rest, call, std::move(capsae), context);
}

CapsaList env_command_with_args(const Command& call, CapsaList capsae, const StageContext& context) {
    std::optional<Target> target = find_target(call.name);
    if (!target) return {};
    if (target->library)
        return library_over_context(*target->library, target->rest, call, std::move(capsae), context);
    return environment_over_context(*target->environment, target->rest, call, std::move(capsae), context);
}

Value node_record(const Adapter& adapter, NodeId node) {
    Value text = adapter.default_value(node).value_or(Value());
    Record rest;
    for (auto& [name, value] : adapter.properties(node)) {
        if (name == "name") continue;
        if (name == "text") {
            if (text.is_null()) text = std::move(value);
            continue;
        }
        rest.push_back(RecordEntry{std::move(name), std::move(value)});
    }
    Record record;
    record.reserve(rest.size() + 2);
    std::optional<std::string> name = adapter.name(node);
    record.push_back(RecordEntry{"name", name ? Value::make_text(std::move(*name)) : Value()});
    record.push_back(RecordEntry{"text", std::move(text)});
    for (RecordEntry& entry : rest) record.push_back(std::move(entry));
    return Value::make_record(std::move(record));
}

}  // namespace tolvo
