// The `sh` and `default` commands, capsa by capsa.

#include "core/value/text.h"
#include "exec/stages/command_bodies.h"
#include "exec/run/provenance_scope.h"
#include "exec/run/frame.h"
#include "exec/commands/shell_filter.h"

namespace tolvo {

namespace {

// The script and its positional parameters for one capsa. The script is the literal text of the
// query; an interpolated shell literal keeps its text and reads each hole as a quoted positional
// parameter, so a value never becomes shell syntax.
struct ShellCall {
    std::string script;
    std::vector<std::string> parameters;
};

std::string parameter_reference(std::size_t n) { return "\"${" + std::to_string(n) + "}\""; }

std::optional<ShellCall> shell_call(const Command& call, const Capsa& capsa, const OperandScope& scope,
                                    const StageContext& context) {
    ShellCall out;
    auto text_of = [&](const Expr& expr) {
        return value_display(eval_operand_first(context.adapter, capsa.node, expr, context.query_state, {}, scope));
    };
    const CommandArg& first = call.args.front();
    if (const ArgLiteral* literal = first.as<ArgLiteral>()) {
        out.script = value_display(literal->value);
    } else if (const InterpExpr* interp = first.is<ArgExpr>() ? first.as<ArgExpr>()->expr.as<InterpExpr>() : nullptr) {
        for (const InterpPiece& piece : interp->pieces) {
            if (piece.kind == InterpPieceKind::Text) {
                out.script += piece.text;
                continue;
            }
            InterpExpr hole;
            hole.pieces.push_back(piece);
            out.parameters.push_back(text_of(Expr{std::move(hole)}));
            out.script += parameter_reference(out.parameters.size());
        }
    } else {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < call.args.size(); ++i) {
        if (const ArgLiteral* literal = call.args[i].as<ArgLiteral>()) out.parameters.push_back(value_display(literal->value));
        else if (const ArgExpr* e = call.args[i].as<ArgExpr>()) out.parameters.push_back(text_of(e->expr));
    }
    return out;
}

}  // namespace

CapsaList sh_command(const Command& call, CapsaList capsae, const StageContext& context) {
    if (!call.args.empty() && !call.args.front().is<ArgLiteral>() &&
        !(call.args.front().is<ArgExpr>() && call.args.front().as<ArgExpr>()->expr.is<InterpExpr>())) {
        record_run_error("sh(...) runs the command text written in the query, never a value: pass values as further "
                         "arguments (read as \"$1\", \"$2\", …) or on standard input");
        return {};
    }
    for (std::size_t i = 0; i < capsae.size(); ++i) {
        Capsa& capsa = capsae[i];
        Provenance provenance = provenance_detached_copy(capsa.provenance);
        std::optional<ShellCall> run;
        if (!call.args.empty()) {
            const OperandScope scope = stage_scope(capsa, i + 1, context);
            auto [made, set] = collect_provenance([&] { return shell_call(call, capsa, scope, context); });
            run = std::move(made);
            provenance_absorb(provenance, set);
        }
        capsa.provenance = std::move(provenance);
        if (!run || run->script.empty()) {
            capsa.topic = Value();
            continue;
        }
        std::optional<std::string> input;
        if (capsa.topic) input = value_display(*capsa.topic);
        std::expected<ShellRun, std::string> ran = run_sh_filter(run->script, run->parameters, input);
        if (!ran) {
            record_run_error(ran.error());
            capsa.topic = Value();
            continue;
        }
        capsa.topic = ran->output ? Value::make_text(std::move(*ran->output)) : Value();
    }
    return capsae;
}

CapsaList default_command(const Command& call, CapsaList capsae, const StageContext& context) {
    for (Capsa& capsa : capsae) {
        if (capsa.topic && !capsa.topic->is_null()) {
            capsa.provenance = provenance_detached_copy(capsa.provenance);
            continue;
        }
        // The default stands for what is missing, so it sees neither a position, the missing
        // topic, nor the provenance it is about to replace.
        OperandScope scope = stage_scope(capsa, std::nullopt, context);
        scope.topic = nullptr;
        scope.provenance = nullptr;
        auto [value, set] = collect_provenance([&] {
            if (call.args.empty()) return Value();
            if (const ArgLiteral* literal = call.args.front().as<ArgLiteral>()) return literal->value;
            if (const ArgExpr* e = call.args.front().as<ArgExpr>())
                return eval_operand_first(context.adapter, capsa.node, e->expr, context.query_state, {}, scope);
            return Value();
        });
        capsa.topic = std::move(value);
        capsa.provenance = provenance_from_entries(std::move(set));
    }
    return capsae;
}

}  // namespace tolvo
