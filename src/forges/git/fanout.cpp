#include "forges/git/fanout.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <system_error>
#include <thread>

#include "core/interrupt/interrupt.h"
#include "core/interrupt/wait.h"
#include "core/io/read_file.h"
#include "core/process/child_spawn.h"

namespace tolvo::git {

namespace {

struct Running {
    pid_t pid = 0;  // 0 once waited for
    UniqueFd from;  // its standard output, until it ends
};

// The children started: whatever ends the call, each one not yet waited for is ended and waited
// for, so that none is left running or unreaped.
struct Children {
    std::vector<Running> list;

    ~Children() {
        for (Running& child : list) {
            if (child.pid == 0) continue;
            ::kill(child.pid, SIGKILL);
            child.from.reset();
            while (::waitpid(child.pid, nullptr, 0) < 0 && errno == EINTR) {
            }
            child.pid = 0;
        }
    }
};

bool succeeded(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

// Starts run i of `argvs` on its descriptors, into `started[i]` or its errno into `errors[i]`,
// several at once: a start waits until its child has begun the program, which on a busy machine
// is a wait for the child to get a processor, and one after another those waits add up to more
// than the runs then take. The threads take no signal (the process's handlers see them where they
// always did) and end before this returns.
void start_side_by_side(const std::vector<std::vector<std::string>>& argvs, const std::vector<UniqueFd>& inputs,
                        const std::vector<UniqueFd>& outputs, std::vector<Running>& started, std::vector<int>& errors) {
    const auto start = [&](std::size_t i) {
        try {
            errors[i] = spawn_child("git", true, argvs[i], inputs[i].get(), outputs[i].get(), ChildStderr::Discard,
                                    started[i].pid, false, -1, git_environment());
        } catch (...) {
            errors[i] = ENOMEM;
        }
        if (errors[i] != 0) started[i].pid = 0;
    };
    std::vector<std::thread> helpers;
    helpers.reserve(argvs.size());
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &before);
    std::size_t next = 1;
    for (; next < argvs.size(); ++next) {
        try {
            helpers.emplace_back(start, next);
        } catch (...) {
            // No thread to be had (none left, or no memory for one): the rest start here, one
            // after another.
            break;
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (!argvs.empty()) start(0);
    for (; next < argvs.size(); ++next) start(next);
    for (std::thread& helper : helpers) helper.join();
}

// The subcommand a run's arguments name, past git's own options.
std::string subcommand_of(const std::vector<std::string>& args) {
    for (const std::string& arg : args)
        if (!arg.starts_with('-')) return arg;
    return {};
}

}  // namespace

std::expected<bool, GitError> run_git_together(const std::string& dir, const std::vector<std::vector<std::string>>& runs,
                                               const std::function<void(std::size_t run, std::string_view piece)>& on_output,
                                               const std::function<void(std::size_t run)>& on_end, std::uint64_t cap) {
    const GitError interrupted{GitError::Kind::Failed, 0, kInterruptedText};
    if (interrupt_requested()) return std::unexpected(interrupted);
    const std::string subcommand = runs.empty() ? std::string() : subcommand_of(runs.front());
    Children children;
    children.list.resize(runs.size());
    // Every pipe, command line and environment is made before any run starts, so that the starts
    // themselves allocate nothing and may run side by side.
    std::vector<UniqueFd> inputs(runs.size());
    std::vector<UniqueFd> outputs(runs.size());
    std::vector<std::vector<std::string>> argvs;
    argvs.reserve(runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        ChildPipe out;
        // An empty input: the read end of a pipe whose write end is closed at once.
        ChildPipe in;
        if (!out.open() || !in.open()) return std::unexpected(GitError{GitError::Kind::Spawn, errno, {}});
        // Room for what git writes while this process reads another run's output.
        ::fcntl(out.write.get(), F_SETPIPE_SZ, 1 << 20);
        in.write.reset();
        inputs[i] = std::move(in.read);
        outputs[i] = std::move(out.write);
        children.list[i].from = std::move(out.read);
        argvs.push_back(git_argv(dir, runs[i]));
    }
    std::vector<int> errors(runs.size(), 0);
    start_side_by_side(argvs, inputs, outputs, children.list, errors);
    // The write ends are the children's alone now: each output ends when its run does.
    outputs.clear();
    inputs.clear();
    for (std::size_t i = 0; i < runs.size(); ++i)
        if (errors[i] != 0) return std::unexpected(GitError{GitError::Kind::Spawn, errors[i], {}});
    std::uint64_t taken = 0;
    std::vector<char> buffer(65536);
    std::vector<pollfd> fds;
    std::vector<std::size_t> which;
    for (;;) {
        fds.clear();
        which.clear();
        for (std::size_t i = 0; i < children.list.size(); ++i)
            if (children.list[i].from.get() >= 0) {
                fds.push_back({children.list[i].from.get(), POLLIN, 0});
                which.push_back(i);
            }
        if (fds.empty()) break;
        const WaitOutcome waited = wait_interruptibly(fds.data(), fds.size(), WaitClock::time_point::max());
        if (waited.end == WaitEnd::Failed)
            return std::unexpected(
                GitError{GitError::Kind::Failed, 0, "git " + subcommand + ": " + system_error_text(waited.error_number)});
        if (waited.end != WaitEnd::Ready) return std::unexpected(interrupted);
        for (std::size_t k = 0; k < fds.size(); ++k) {
            if (!(fds[k].revents & (POLLIN | POLLERR | POLLHUP))) continue;
            Running& child = children.list[which[k]];
            const ssize_t n = ::read(child.from.get(), buffer.data(), buffer.size());
            if (n > 0) {
                taken += static_cast<std::uint64_t>(n);
                if (taken > cap)
                    return std::unexpected(GitError{GitError::Kind::TooLarge, 0, "git " + subcommand +
                                                                                     ": output exceeds " +
                                                                                     std::to_string(cap) + " bytes"});
                on_output(which[k], std::string_view(buffer.data(), static_cast<std::size_t>(n)));
            } else if (n == 0) {
                child.from.reset();
                // A run that failed and is gone already fails the rest at once.
                int status = 0;
                if (::waitpid(child.pid, &status, WNOHANG) == child.pid) {
                    child.pid = 0;
                    if (!succeeded(status)) return false;
                }
                on_end(which[k]);
            } else if (errno != EINTR) {
                return std::unexpected(
                    GitError{GitError::Kind::Failed, 0, "git " + subcommand + ": " + system_error_text(errno)});
            }
        }
    }
    // Every output ended: each run still to be waited for is waited for, not ended.
    bool ok = true;
    for (Running& child : children.list) {
        if (child.pid == 0) continue;
        int status = 0;
        pid_t got = 0;
        while ((got = ::waitpid(child.pid, &status, 0)) < 0 && errno == EINTR) {
        }
        child.pid = 0;
        if (got < 0)
            return std::unexpected(
                GitError{GitError::Kind::Failed, 0, "git " + subcommand + ": " + system_error_text(errno)});
        if (!succeeded(status)) ok = false;
    }
    return ok;
}

}  // namespace tolvo::git
