// The pieces every child process of the system is started with: close-on-exec
// pipes, a descriptor that closes itself, the spawn of a program given word by
// word (never through a command text), and a guard that keeps SIGPIPE from
// ending the process while a child's pipe is written.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/types.h>

namespace tolvo {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    void reset();

private:
    int fd_ = -1;
};

// Both ends close on exec, so no later child inherits them.
struct ChildPipe {
    UniqueFd read;
    UniqueFd write;
    // False with errno set when the system refuses.
    bool open();
};

enum class ChildStderr : std::uint8_t { Discard, Inherit, Capture };

// Starts `program` (looked up on PATH when `search_path` is set) with `argv`,
// the program's own name first, its standard input and output on the given
// descriptors, and its standard error sent nowhere, left as the parent's, or
// (Capture) on `stderr_fd`.
// The child gets the default SIGPIPE action and an empty signal mask back
// (CPython ignores SIGPIPE), and every descriptor above standard error is
// closed in it. With `own_group` the child leads a process group of its own,
// so that killing the group also ends whatever the child started. The child
// has the host's environment, each `NAME=value` of `environment` set over it.
// Gives 0 and the child's id, or the errno of the failed start.
int spawn_child(const std::string& program, bool search_path, std::vector<std::string> argv, int stdin_fd,
                int stdout_fd, ChildStderr stderr_mode, pid_t& pid, bool own_group = false, int stderr_fd = -1,
                std::span<const std::string> environment = {});

// Blocks SIGPIPE for this thread while it writes to a child, so a child that
// stops reading ends the writing with EPIPE instead of the signal; a signal
// left pending is consumed before the mask is restored.
class SigpipeBlock {
public:
    SigpipeBlock();
    SigpipeBlock(const SigpipeBlock&) = delete;
    SigpipeBlock& operator=(const SigpipeBlock&) = delete;
    ~SigpipeBlock();

private:
    sigset_t set_{};
    sigset_t saved_{};
};

}  // namespace tolvo
