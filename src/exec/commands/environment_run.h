#pragma once

// Running one program of a mounted environment. The exec kind starts a file of its directory (or
// its single program) directly with an argument vector; the shell kind hands the program name and
// the arguments to the user's shell (SHELL, "sh" when unset) as positional parameters of a fixed
// script. No argument is ever read as shell syntax or as part of a path. The program's standard
// error is the host's own.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "exec/run/frame.h"

namespace tolvo {

// The prefix before a name's first ':' and the rest after it; none when the name has no ':' or
// its first ':' stands first or last.
std::optional<std::pair<std::string_view, std::string_view>> split_environment_prefix(std::string_view name);

// Why a query may not run a program: the caller (the Python module) mounts no environment and
// grants no shell, and no call changes that, so the messages say so instead of naming a switch.
std::string unmounted_environment_message(std::string_view prefix);
inline constexpr std::string_view kShellRefusal =
    "the sh(...) command runs external commands; from Python no call allows them, so sh(...) cannot run here";

// A program's argument vector, the program itself not included: the options in order (a name
// alone; "--name=value" for a long option with a value; the name and the value as two words
// otherwise), then the positional texts.
using OptionText = std::pair<std::string, std::optional<std::string>>;
std::vector<std::string> build_command_args(const std::vector<std::string>& positional,
                                            const std::vector<OptionText>& options);

struct EnvironmentUnavailable {
    std::string message;
};
struct EnvironmentFailed {
    std::string message;
};
struct EnvironmentOutput {
    std::string text;
};
using EnvironmentOutcome = std::variant<EnvironmentUnavailable, EnvironmentFailed, EnvironmentOutput>;

// Unavailable: the program is not the environment's or did not start (the run fails). Failed: it
// ran and did not end with 0, or could not be waited for (the caller decides). Output: its
// standard output, read as UTF-8 with invalid sequences replaced. The input gets a final "\n"
// when it is not empty and lacks one.
EnvironmentOutcome run_in_environment(const EnvironmentRecord& environment, std::string_view program,
                                      const std::vector<std::string>& arguments, std::string_view input);

}  // namespace tolvo
