#pragma once

// Running a script through "sh -c" as a filter: the script is fixed text, the values reach it
// only as positional parameters ($1, $2, …) and on standard input, so no value is ever read as
// shell syntax. The child's standard error is the host's own, and the child is always waited for.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvo {

struct ShellRun {
    // The output with one final line feed removed; none when the script exited other than with 0.
    std::optional<std::string> output;
};

// The message, naming the program, when "sh" cannot be started.
std::expected<ShellRun, std::string> run_sh_filter(std::string_view script, const std::vector<std::string>& parameters,
                                                   const std::optional<std::string>& input);

}  // namespace tolvo
