#include "exec/commands/shell_filter.h"

#include <cstring>
#include <sys/wait.h>

#include "core/encoding/encoding.h"
#include "core/process/child_run.h"

namespace tolvo {

std::expected<ShellRun, std::string> run_sh_filter(std::string_view script, const std::vector<std::string>& parameters,
                                                   const std::optional<std::string>& input) {
    // sh -c SCRIPT sh P1 P2 …: the script reads the parameters as "$1", "$2", …
    std::vector<std::string> words{"sh", "-c", std::string(script), "sh"};
    words.insert(words.end(), parameters.begin(), parameters.end());
    std::string text;
    if (input) {
        text = *input;
        if (text.empty() || text.back() != '\n') text.push_back('\n');
    }
    // What the script reports on its standard error reaches the user's own.
    ChildRunOptions options;
    options.standard_error = ChildStderr::Inherit;
    ChildRun run = run_child_process("sh", true, std::move(words), text, options);
    if (run.start_error != 0)
        return std::unexpected("sh(...): cannot start 'sh': " + std::string(std::strerror(run.start_error)));
    if (run.wait_error != 0 || !WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0) return ShellRun{};
    std::string decoded = decode_with_encoding(run.output, utf8_encoding(), EncodingChoice::Default).text;
    if (!decoded.empty() && decoded.back() == '\n') decoded.pop_back();
    return ShellRun{std::move(decoded)};
}

}  // namespace tolvo
