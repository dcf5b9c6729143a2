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

#include "core/syntax/ast.h"
#include "core/syntax/error.h"
#include "core/syntax/visitor.h"
#include "exec/run/frame.h"

namespace tolvo {

// What a query asks of the environment, as the walkers over its tree find it: whether any stage
// anywhere is `sh`, and its prefixed commands (only names whose first colon is neither first nor
// last).
struct QueryEnvironmentUse {
    bool uses_sh_command = false;
    std::vector<EnvironmentCommandUse> commands;
};

// Whether a library's program can be called as written: a message when it cannot.
using LibraryCommandCheck = std::function<std::optional<std::string>(
    const RunLibrary& library, std::string_view program, const EnvironmentCommandUse& command, bool aggregate)>;

// Works on the given options, not on the current frame. Failures are of kind Unsupported; the
// first ends the check.
std::expected<void, TolvoError> check_environment_use(const QueryEnvironmentUse& use, const RunOptions& options,
                                                      const LibraryCommandCheck& check_library_command);

// The check over a parsed query: its `sh` stages and environment commands found by the walkers.
std::expected<void, TolvoError> check_environments(const Query& query, const RunOptions& options,
                                                   const LibraryCommandCheck& check_library_command);

}  // namespace tolvo
