#include "exec/run/macro_expansion.h"

#include "exec/run/driver.h"
#include "exec/run/environment_check.h"

namespace tolvo {

namespace {

RunEntryResult run_over(const Query& query, const Adapter& tree) {
    return run_query_entry(query, tree, RunOptions{}, drive_query_answer);
}

std::vector<MacroArgument> macro_arguments(const MacroRunRequest& request) {
    std::vector<MacroArgument> arguments;
    arguments.reserve(request.bindings.size());
    for (std::size_t i = 0; i < request.bindings.size(); ++i) {
        const auto& [name, expr] = request.bindings[i];
        MacroArgument argument{name, {}, false};
        const ListExpr* rest = request.rest && i + 1 == request.bindings.size() ? expr.as<ListExpr>() : nullptr;
        if (rest) {
            argument.is_list = true;
            for (const Expr& item : rest->items) argument.expressions.push_back(&item);
        } else {
            argument.expressions.push_back(&expr);
        }
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

}  // namespace

RunEntryResult run_over_tree(const Query& query, const TolvoTree& tree) { return run_over(query, tree); }

RunEntryResult run_over_data_tree(const Query& query, const DataTolvoTree& tree) { return run_over(query, tree); }

MacroRunner make_macro_runner() {
    return [](const MacroRunRequest& request) -> std::expected<MacroRunResult, TolvoError> {
        if (std::expected<void, TolvoError> admitted = check_environments(*request.body, RunOptions{}, {});
            !admitted)
            return std::unexpected(std::move(admitted.error()));
        TolvoTree arguments = reflect_macro_arguments(macro_arguments(request));
        RunEntryResult result = request.data ? run_over_data_tree(*request.body, DataTolvoTree(std::move(arguments), request.data))
                                             : run_over_tree(*request.body, arguments);
        if (std::optional<std::string> failure = take_run_error()) return std::unexpected(refused_error(*failure));
        if (auto* nodes = std::get_if<std::vector<NodeId>>(&result)) return MacroRunResult(std::move(*nodes));
        return MacroRunResult(std::move(std::get<ValueList>(result)));
    };
}

}  // namespace tolvo
