#include "exec/commands/environment_run.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>

#include "core/encoding/encoding.h"
#include "core/process/child_run.h"

namespace tolvo {

namespace {

// A name that can only designate an entry of the directory itself.
bool plain_file_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

bool is_directory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool is_regular_file(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string valid_text(std::string_view bytes) {
    return decode_with_encoding(bytes, utf8_encoding(), EncodingChoice::Default).text;
}

std::string last_component(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return valid_text(last);
}

// The component without the part from its last '.' on, unless that '.' stands first.
std::string file_stem(const std::string& component) {
    const std::size_t dot = component.rfind('.');
    if (dot == std::string::npos || dot == 0) return component;
    return component.substr(0, dot);
}

std::string not_yet_supported(std::string text) { return "not yet supported: " + std::move(text); }

// The user's shell, read anew at every run: "sh" when SHELL is unset or not UTF-8; any other
// value as it is, so an empty one fails to start.
std::string user_shell() {
    const char* shell = std::getenv("SHELL");
    if (!shell || !is_utf8(shell)) return "sh";
    return shell;
}

}  // namespace

std::optional<std::pair<std::string_view, std::string_view>> split_environment_prefix(std::string_view name) {
    const std::size_t colon = name.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == name.size()) return std::nullopt;
    return std::pair{name.substr(0, colon), name.substr(colon + 1)};
}

std::string unmounted_environment_message(std::string_view prefix) {
    const std::string p(prefix);
    return "environment '" + p + "' is not mounted; from Python no call mounts an environment, so '" + p +
           ":' commands cannot run here";
}

std::vector<std::string> build_command_args(const std::vector<std::string>& positional,
                                            const std::vector<OptionText>& options) {
    std::vector<std::string> out;
    for (const auto& [name, value] : options) {
        if (!value) {
            out.push_back(name);
        } else if (name.size() >= 2 && name.starts_with("--")) {
            out.push_back(name + "=" + *value);
        } else {
            out.push_back(name);
            out.push_back(*value);
        }
    }
    out.insert(out.end(), positional.begin(), positional.end());
    return out;
}

EnvironmentOutcome run_in_environment(const EnvironmentRecord& environment, std::string_view program,
                                      const std::vector<std::string>& arguments, std::string_view input) {
    const std::string& name = environment.name;
    const std::string program_text(program);
    std::string executable;
    bool search_path = false;
    std::vector<std::string> words;
    if (environment.shell) {
        // The shell finds the program by its own lookup; the name and the arguments are its
        // positional parameters, so none of them is parsed as shell text.
        executable = user_shell();
        search_path = true;
        words = {executable, "-c", "\"$0\" \"$@\"", program_text};
    } else if (is_directory(environment.target)) {
        const std::string candidate = environment.target + "/" + program_text;
        if (!plain_file_name(program) || !is_regular_file(candidate))
            return EnvironmentUnavailable{not_yet_supported("environment '" + name + "' has no command '" +
                                                            program_text + "' (exec:" + environment.target + ")")};
        executable = candidate;
        words = {candidate};
    } else {
        const std::string component = last_component(environment.target);
        const std::string stem = file_stem(component);
        if (component != program && stem != program)
            return EnvironmentUnavailable{not_yet_supported("environment '" + name + "' has one command, '" + stem +
                                                            "' (exec:" + environment.target + "), not '" +
                                                            program_text + "'")};
        executable = environment.target;
        words = {environment.target};
    }
    words.insert(words.end(), arguments.begin(), arguments.end());

    std::string text(input);
    if (!text.empty() && text.back() != '\n') text.push_back('\n');
    // What the program reports on its standard error reaches the user's own.
    ChildRunOptions options;
    options.standard_error = ChildStderr::Inherit;
    ChildRun run = run_child_process(executable, search_path, std::move(words), text, options);
    if (run.start_error != 0)
        return EnvironmentUnavailable{"environment '" + name + "': cannot run '" + program_text +
                                      "': " + std::strerror(run.start_error)};
    if (run.wait_error != 0)
        return EnvironmentFailed{"environment '" + name + "': '" + program_text +
                                 "' did not finish: " + std::strerror(run.wait_error)};
    if (environment.shell && WIFEXITED(run.status) && WEXITSTATUS(run.status) == 127)
        return EnvironmentUnavailable{"environment '" + name + "' has no command '" + program_text +
                                      "' (shell: command not found)"};
    if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0)
        return EnvironmentFailed{"environment '" + name + "': '" + program_text + "' failed (" +
                                 exit_status_text(run.status) + ")"};
    return EnvironmentOutput{valid_text(run.output)};
}

}  // namespace tolvo
