#include "core/process/child_run.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/interrupt/interrupt.h"
#include "core/interrupt/wait.h"

namespace tolvo {

namespace {

// One pipe the child writes, read into `into` or handed to `sink` when there is one; `cap`
// bounds what is taken.
struct Drain {
    UniqueFd* from;
    std::string* into;
    std::uint64_t cap;
    const ChildOutputSink* sink = nullptr;
    std::uint64_t taken = 0;

    void take(const char* bytes, std::size_t size) {
        taken += size;
        if (sink != nullptr)
            (*sink)(std::string_view(bytes, size));
        else
            into->append(bytes, size);
    }
};

// Writes the input and reads every output, interleaved, so no side can block another: the writing
// end does not block, so a write never waits for a child that is itself waiting for its output to
// be read. A child that closes its output early still gets the rest of its input. Output past its
// cap kills the child (it could write without end). All ends are closed on return, so the wait
// that follows cannot wait on a child that waits on us. A child that outlasts `until`, or a call
// the user stops, is killed the same way.
void exchange(pid_t pid, bool group, UniqueFd& to_child, std::string_view input, Drain (&drains)[2],
              WaitClock::time_point until, ChildRun& run) {
    const auto kill_child = [&](bool& why) {
        ::kill(group ? -pid : pid, SIGKILL);
        why = true;
        to_child.reset();
        for (Drain& each : drains)
            if (each.from != nullptr) each.from->reset();
    };
    std::size_t written = 0;
    if (input.empty()) to_child.reset();
    if (to_child.get() >= 0) {
        const int flags = ::fcntl(to_child.get(), F_GETFL);
        if (flags < 0 || ::fcntl(to_child.get(), F_SETFL, flags | O_NONBLOCK) < 0) to_child.reset();
    }
    char buffer[65536];
    auto open_drain = [&drains] {
        for (const Drain& drain : drains)
            if (drain.from != nullptr && drain.from->get() >= 0) return true;
        return false;
    };
    while (open_drain() || to_child.get() >= 0) {
        pollfd fds[3];
        int slot[3] = {-1, -1, -1};  // which drain a pollfd is; -1 the input
        nfds_t count = 0;
        for (int i = 0; i < 2; ++i)
            if (drains[i].from != nullptr && drains[i].from->get() >= 0) {
                slot[count] = i;
                fds[count++] = {drains[i].from->get(), POLLIN, 0};
            }
        if (to_child.get() >= 0) fds[count++] = {to_child.get(), POLLOUT, 0};
        const WaitOutcome waited = wait_interruptibly(fds, count, until);
        if (waited.end == WaitEnd::Interrupted) {
            kill_child(run.interrupted);
            break;
        }
        if (waited.end == WaitEnd::TimedOut) {
            kill_child(run.timed_out);
            break;
        }
        if (waited.end == WaitEnd::Failed) break;
        for (nfds_t k = 0; k < count; ++k) {
            if (!(fds[k].revents & (POLLIN | POLLOUT | POLLERR | POLLHUP))) continue;
            if (slot[k] < 0) {
                const ssize_t n = ::write(to_child.get(), input.data() + written, input.size() - written);
                if (n > 0) written += static_cast<std::size_t>(n);
                if ((n < 0 && errno != EINTR && errno != EAGAIN) || n == 0 || written == input.size())
                    to_child.reset();
                continue;
            }
            Drain& drain = drains[slot[k]];
            const ssize_t n = ::read(drain.from->get(), buffer, sizeof buffer);
            if (n > 0) {
                const std::uint64_t room = drain.cap - drain.taken;
                if (static_cast<std::uint64_t>(n) > room) {
                    drain.take(buffer, static_cast<std::size_t>(room));
                    kill_child(run.output_cut);
                    break;
                }
                drain.take(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                drain.from->reset();
            }
        }
    }
    to_child.reset();
    for (Drain& drain : drains)
        if (drain.from != nullptr) drain.from->reset();
}

// Whether a process of the group still runs: one that has ended but is not yet reaped (its
// parent gone, it waits for the system's first process) runs no more.
bool group_runs(pid_t group) {
    if (::kill(-group, 0) != 0) return errno != ESRCH;
    DIR* processes = ::opendir("/proc");
    if (processes == nullptr) return true;
    bool runs = false;
    while (const dirent* entry = ::readdir(processes)) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
        const std::string path = std::string("/proc/") + entry->d_name + "/stat";
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        char line[512];
        const ssize_t n = ::read(fd, line, sizeof line - 1);
        ::close(fd);
        if (n <= 0) continue;
        line[n] = '\0';
        // "pid (name) state ppid pgrp ...": the name may hold blanks and parentheses.
        const char* name_end = std::strrchr(line, ')');
        char state = 0;
        long ppid = 0;
        long pgrp = 0;
        if (name_end == nullptr || std::sscanf(name_end + 1, " %c %ld %ld", &state, &ppid, &pgrp) != 3) continue;
        if (pgrp == group && state != 'Z' && state != 'X') {
            runs = true;
            break;
        }
    }
    ::closedir(processes);
    return runs;
}

// After the group was killed: what SIGKILL ended goes within moments, so a short bounded wait
// sees it gone (a process stuck in the kernel cannot be waited for longer).
void await_group_end(pid_t group) {
    const WaitClock::time_point until = WaitClock::now() + std::chrono::seconds(2);
    while (group_runs(group) && WaitClock::now() < until) ::usleep(2000);
}

// Starts the child, exchanges input and outputs with it, and waits for it; its standard output
// goes to `on_output` when given, into the run's `output` otherwise.
ChildRun run_child(const std::string& program, bool search_path, std::vector<std::string> argv,
                   std::string_view input, const ChildOutputSink* on_output, const ChildRunOptions& options) {
    ChildRun run;
    const bool capture = options.standard_error == ChildStderr::Capture;
    ChildPipe in;
    ChildPipe out;
    ChildPipe err;
    if (!in.open() || !out.open() || (capture && !err.open())) {
        run.start_error = errno;
        return run;
    }
    // A child that writes much need not wait while a streaming caller reads what came before;
    // where the system refuses, the pipe keeps its size.
    if (on_output != nullptr) ::fcntl(out.write.get(), F_SETPIPE_SZ, 1 << 20);

    pid_t pid = 0;
    const int spawned = spawn_child(program, search_path, std::move(argv), in.read.get(), out.write.get(),
                                    options.standard_error, pid, options.own_group, err.write.get(),
                                    options.environment);
    in.read.reset();
    out.write.reset();
    err.write.reset();
    if (spawned != 0) {
        run.start_error = spawned;
        return run;
    }
    {
        // What the sink throws (a read that ran out of memory) ends the call: the child is then
        // killed and waited for, never left running or unreaped.
        struct Abandoned {
            pid_t pid;
            bool group;
            bool waited = false;
            ~Abandoned() {
                if (waited) return;
                ::kill(group ? -pid : pid, SIGKILL);
                while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
                }
                if (group) await_group_end(pid);
            }
        } abandoned{pid, options.own_group};
        SigpipeBlock block;
        Drain drains[2] = {{&out.read, &run.output, options.output_cap, on_output},
                           {capture ? &err.read : nullptr, &run.errors, options.output_cap}};
        const WaitClock::time_point until =
            options.deadline_seconds == 0 ? WaitClock::time_point::max() : wait_deadline(options.deadline_seconds);
        exchange(pid, options.own_group, in.write, input, drains, until, run);
        abandoned.waited = true;
    }
    while (::waitpid(pid, &run.status, 0) < 0) {
        if (errno != EINTR) {
            run.wait_error = errno;
            break;
        }
    }
    if (options.own_group && (run.output_cut || run.timed_out || run.interrupted)) await_group_end(pid);
    return run;
}

}  // namespace

bool ChildRun::succeeded() const {
    return start_error == 0 && wait_error == 0 && !output_cut && !timed_out && !interrupted && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

std::optional<std::string> child_cut_short(const ChildRun& run, const ChildRunOptions& options) {
    if (run.interrupted) return std::string(kInterruptedText);
    if (run.timed_out) return "no answer within " + std::to_string(options.deadline_seconds) + " s";
    if (run.output_cut) return "output exceeds " + std::to_string(options.output_cap) + " bytes";
    return std::nullopt;
}

ChildRun run_child_process(const std::string& program, bool search_path, std::vector<std::string> argv,
                           std::string_view input, const ChildRunOptions& options) {
    return run_child(program, search_path, std::move(argv), input, nullptr, options);
}

ChildRun stream_child_process(const std::string& program, bool search_path, std::vector<std::string> argv,
                              std::string_view input, const ChildOutputSink& on_output,
                              const ChildRunOptions& options) {
    return run_child(program, search_path, std::move(argv), input, &on_output, options);
}

std::string exit_status_text(int status) {
    if (WIFSIGNALED(status)) return "signal: " + std::to_string(WTERMSIG(status));
    return "exit status: " + std::to_string(WEXITSTATUS(status));
}

}  // namespace tolvo
