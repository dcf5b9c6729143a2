// Running `git` for one command against one repository: the program found on
// the search path by its name, its arguments word by word, an empty standard
// input unless one is given, both outputs read whole (or the standard output
// handed over as it comes), the child waited for.
#pragma once

#include <cstdint>
#include <expected>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "core/process/child_run.h"

namespace tolvo::git {

// The failure of one command.
struct GitError {
    enum class Kind : std::uint8_t { Spawn, Failed, TooLarge };
    Kind kind = Kind::Failed;
    int error_number = 0;  // Spawn: why the system could not start git
    std::string message;   // Failed: git's own message, trimmed; TooLarge: what passed the cap

    // "git: running git: " and the system's reason, or "git: " and the message.
    std::string display() const;
};

// The most of git's standard output a command may write: what is kept whole,
// and what a stream (whose records are kept as they come) may bring.
inline constexpr std::uint64_t kOutputCap = 268'435'456;
inline constexpr std::uint64_t kStreamCap = 4 * kOutputCap;

// The command line of `git -C DIR -c core.quotepath=off ARGS...`, and the environment every run
// of git here gets.
std::vector<std::string> git_argv(const std::string& dir, std::vector<std::string> args);
const std::vector<std::string>& git_environment();

// git's bytes as text: the bytes themselves when they are UTF-8, else `decoded` made of them with
// each odd sequence read as U+FFFD.
std::string_view as_text(std::string_view bytes, std::string& decoded);

struct GitRunner {
    std::string dir;  // handed to git's -C as written

    // The standard output of `git -C DIR -c core.quotepath=off ARGS...`; a
    // status other than success gives git's trimmed standard error, quoted cut
    // short. Output past `cap` bytes ends the command with TooLarge.
    std::expected<std::string, GitError> run(std::vector<std::string> args, std::string_view input = {},
                                             std::uint64_t cap = kOutputCap) const;
    // The same as text: bytes that are not UTF-8 read as U+FFFD, so that one
    // odd name or message does not empty a whole listing.
    std::expected<std::string, GitError> run_text(std::vector<std::string> args, std::string_view input = {}) const;
    // The same command, its standard output handed to `on_output` as git
    // writes it, bytes as they are, at most `cap` of them; the failure is
    // the one `run` gives.
    std::expected<void, GitError> stream(std::vector<std::string> args, const ChildOutputSink& on_output,
                                         std::string_view input = {}, std::uint64_t cap = kStreamCap) const;
    // The standard output of a command that exits with 1, saying nothing, where what it was asked
    // does not hold (as `rev-parse --verify --quiet` does for a name it cannot resolve): that exit
    // gives its output with `held` false; any other failure is the one `run` gives.
    struct Verified {
        std::string output;
        bool held = true;
    };
    std::expected<Verified, GitError> run_verified(std::vector<std::string> args) const;
};

}  // namespace tolvo::git
