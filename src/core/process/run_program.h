// Runs a program to its end and keeps what it printed: the argument vector
// word by word (never through a shell), standard input the null device,
// standard output and standard error drained together so that neither pipe
// can fill and stall the child, and the child always waited for.
#pragma once

#include <expected>
#include <string>
#include <vector>

namespace tolvo {

struct ProgramRun {
    bool exited = false;  // false: ended by a signal
    int exit_code = 0;    // when exited
    int signal = 0;       // when not exited
    std::string out;
    std::string err;

    bool succeeded() const { return exited && exit_code == 0; }
};

// `argv` holds the program (looked up on PATH) first. Gives the run, or the
// errno of a program that could not be started or waited for.
std::expected<ProgramRun, int> run_program(std::vector<std::string> argv);

}  // namespace tolvo
