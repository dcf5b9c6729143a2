#pragma once

// One child process run to its end: its argument vector given word by word (never through a
// command text), its standard input fed from a buffer while its standard output is read, so
// neither side can block the other. The pipes are close-on-exec, no other descriptor reaches the
// child, it gets the default SIGPIPE action back, its standard error goes nowhere, and it is
// always waited for.

#include <string>
#include <string_view>
#include <vector>

namespace tolvo {

struct ChildRun {
    // The errno of a failed start; 0 when the child ran.
    int start_error = 0;
    // The errno of a failed wait; 0 when the child was waited for.
    int wait_error = 0;
    // The wait status, when the child was waited for.
    int status = 0;
    // Everything the child wrote to its standard output, as bytes.
    std::string output;
};

// `program` is looked up on PATH when `search_path` is set and started as given otherwise; `argv`
// holds every word, the program's own name first. An empty input closes the child's standard
// input at once.
ChildRun run_child_process(const std::string& program, bool search_path, std::vector<std::string> argv,
                           std::string_view input);

// "exit status: N" for a normal exit, "signal: N" for a child a signal ended.
std::string exit_status_text(int status);

}  // namespace tolvo
