#include "exec/run/environment_check.h"

#include <algorithm>

#include "exec/commands/environment_run.h"

namespace tolvo {

std::expected<void, TolvoError> check_environment_use(const QueryEnvironmentUse& use, const RunOptions& options,
                                                      const LibraryCommandCheck& check_library_command) {
    const bool shell_environment = std::any_of(options.environments.begin(), options.environments.end(),
                                               [](const EnvironmentRecord& env) { return env.shell; });
    if (use.uses_sh_command && !options.allow_shell && !shell_environment)
        return std::unexpected(unsupported_error(std::string(kShellRefusal)));

    std::vector<std::string> libraries_asked;
    for (const EnvironmentCommandUse& command : use.commands) {
        const auto split = split_environment_prefix(command.name);
        if (!split) continue;
        const std::string prefix(split->first);
        const std::string_view program = split->second;

        const RunLibrary* library = nullptr;
        for (const auto& candidate : options.libraries) {
            if (candidate && candidate->name() == prefix) {
                library = candidate.get();
                break;
            }
        }
        if (library) {
            if (std::find(libraries_asked.begin(), libraries_asked.end(), prefix) == libraries_asked.end()) {
                if (std::optional<std::string> reason = library->unusable_reason())
                    return std::unexpected(
                        unsupported_error("library '" + prefix + "' is not usable here: " + *reason));
                libraries_asked.push_back(prefix);
            }
            if (check_library_command) {
                if (std::optional<std::string> message =
                        check_library_command(*library, program, command, command.aggregate))
                    return std::unexpected(unsupported_error(std::move(*message)));
            }
            continue;
        }
        const bool mounted = std::any_of(options.environments.begin(), options.environments.end(),
                                         [&](const EnvironmentRecord& env) { return env.name == prefix; });
        if (!mounted)
            return std::unexpected(unsupported_error(unmounted_environment_message(prefix)));
    }
    return {};
}

std::expected<void, TolvoError> check_environments(const Query& query, const RunOptions& options,
                                                   const LibraryCommandCheck& check_library_command) {
    return check_environment_use({uses_sh_command(query), collect_environment_commands(query)}, options,
                                 check_library_command);
}

}  // namespace tolvo
