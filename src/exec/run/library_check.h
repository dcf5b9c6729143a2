#pragma once

// A library command checked against its declaration before a query runs: the pipe it is written
// after, the number of operands, the options and whether they take values. The first mismatch is
// a message that quotes the declaration's synopsis.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/syntax/ast.h"
#include "exec/run/frame.h"

namespace tolvo {

// Nothing when the call fits the declaration; else the message (the library's own refusal to
// declare the command comes back unchanged).
std::optional<std::string> check_library_command(const RunLibrary& library, std::string_view command,
                                                 const std::vector<CommandArg>& args, bool aggregate);

// "| lib:name(a; [b] (x|y); -n/--name=… --flag) → result".
std::string command_synopsis(const FunctionSpec& spec, std::string_view library, std::string_view command);

// "-n/--name=…": the alias and "/" when there is one, "--" and the name, "=…" when it takes a value.
std::string option_synopsis(const DeclaredOption& option);

// The text of one declared option in a synopsis: "--…" for the catch-all "*", else its
// `option_synopsis`, followed by " = $_" when the topic is bound to it.
std::string signature_parameter_text(const DeclaredOption& option, const FunctionSpec& spec);

// The first argument that is the topic itself: a bare `$_`, or an option whose value is `$_`.
const CommandArg* first_topic_argument(const std::vector<CommandArg>& args);

}  // namespace tolvo
