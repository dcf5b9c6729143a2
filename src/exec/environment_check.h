#pragma once

// Refusing, before anything is read, a query that would run external programs it may not run:
// `sh` without shell permission, or a command prefixed with an environment or library the run
// does not have.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ast.h"
#include "core/error.h"
#include "exec/run_frame.h"

namespace tolvo {

// An environment-prefixed command of a query ("env:program"), in query order.
struct PrefixedCommand {
    std::string text;
    std::vector<CommandArg> arguments;
    // The command stands after an aggregation pipe.
    bool aggregate = false;
};

// What a query asks of the environment: whether any stage anywhere is `sh`, and its prefixed
// commands (only names whose first colon is neither first nor last).
struct QueryEnvironmentUse {
    bool uses_shell = false;
    std::vector<PrefixedCommand> prefixed;
};

// Whether a library's program can be called as written: a message when it cannot.
using LibraryCommandCheck = std::function<std::optional<std::string>(
    const RunLibrary& library, std::string_view program, const PrefixedCommand& command, bool aggregate)>;

// Works on the given options, not on the current frame. Failures are of kind Unsupported; the
// first ends the check.
std::expected<void, TolvoError> check_environment_use(const QueryEnvironmentUse& use, const RunOptions& options,
                                                      const LibraryCommandCheck& check_library_command);

}  // namespace tolvo
