#pragma once

// One child process run to its end: its argument vector given word by word (never through a
// command text), its standard input fed from a buffer while its standard output (and, when asked,
// its standard error) is read, so no side can block another. The pipes are close-on-exec, no other
// descriptor reaches the child, it gets the default SIGPIPE action back, and it is always waited
// for.

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/process/child_spawn.h"

namespace tolvo {

struct ChildRun {
    // The errno of a failed start; 0 when the child ran.
    int start_error = 0;
    // The errno of a failed wait; 0 when the child was waited for.
    int wait_error = 0;
    // The wait status, when the child was waited for.
    int status = 0;
    // Everything the child wrote to its standard output, as bytes (nothing when it went to a
    // sink instead).
    std::string output;
    // Its standard error, when it was captured.
    std::string errors;
    // An output grew past the cap: the child was killed, and the outputs hold their first bytes.
    bool output_cut = false;
    // The child outlasted its deadline, or the user stopped the call: it was killed.
    bool timed_out = false;
    bool interrupted = false;

    // Started, waited for, and ended by exit code 0.
    bool succeeded() const;
};

struct ChildRunOptions {
    // Discard sends standard error nowhere; Capture keeps it in `errors`.
    ChildStderr standard_error = ChildStderr::Discard;
    // The most bytes kept of each output before the child is killed.
    std::uint64_t output_cap = std::numeric_limits<std::uint64_t>::max();
    // The most seconds the child may run before it is killed; 0 sets no limit. Ctrl-C kills it
    // whatever the limit.
    std::uint64_t deadline_seconds = 0;
    // `NAME=value` entries set for the child over the host's environment.
    std::vector<std::string> environment{};
    // The child leads a process group of its own, and a run that kills it (at its cap, its
    // deadline or on Ctrl-C) kills the whole group and waits until none of it runs, so that
    // nothing a client program started outlives the call.
    bool own_group = false;
};

// `program` is looked up on PATH when `search_path` is set and started as given otherwise; `argv`
// holds every word, the program's own name first. An empty input closes the child's standard
// input at once, so the child reads the end of its input as from the null device.
ChildRun run_child_process(const std::string& program, bool search_path, std::vector<std::string> argv,
                           std::string_view input, const ChildRunOptions& options = {});

// Takes each piece of a child's standard output, in order, as it is read; the piece is valid
// only during the call.
using ChildOutputSink = std::function<void(std::string_view piece)>;

// The same run, its standard output handed to `on_output` piece by piece while the child still
// writes, so that a caller can read it as it comes; `output` stays empty. Input, standard error,
// the cap, the deadline and Ctrl-C hold as for run_child_process: a run cut at the cap has
// handed over exactly its first `output_cap` bytes.
ChildRun stream_child_process(const std::string& program, bool search_path, std::vector<std::string> argv,
                              std::string_view input, const ChildOutputSink& on_output,
                              const ChildRunOptions& options = {});

// Why the run was cut short, for a run that was: the interrupt's text (the binding raises the
// interrupt itself), "no answer within N s" or "output exceeds N bytes", N from `options`.
std::optional<std::string> child_cut_short(const ChildRun& run, const ChildRunOptions& options);

// "exit status: N" for a normal exit, "signal: N" for a child a signal ended.
std::string exit_status_text(int status);

}  // namespace tolvo
