#include "exec/commands/child_process.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/process/child_spawn.h"

namespace tolvo {

namespace {

// Writes the input and reads the whole output, interleaved, so neither side can block the other:
// the writing end does not block, so a write never waits for a child that is itself waiting for
// its output to be read. A child that closes its output early still gets the rest of its input.
// Both ends are closed on return, so the wait that follows cannot wait on a child that waits on us.
void exchange(UniqueFd& to_child, UniqueFd& from_child, std::string_view input, std::string& output) {
    std::size_t written = 0;
    if (input.empty()) to_child.reset();
    if (to_child.get() >= 0) {
        const int flags = ::fcntl(to_child.get(), F_GETFL);
        if (flags < 0 || ::fcntl(to_child.get(), F_SETFL, flags | O_NONBLOCK) < 0) to_child.reset();
    }
    char buffer[65536];
    while (from_child.get() >= 0 || to_child.get() >= 0) {
        pollfd fds[2];
        nfds_t count = 0;
        int reading = -1;
        int writing = -1;
        if (from_child.get() >= 0) {
            reading = static_cast<int>(count);
            fds[count++] = {from_child.get(), POLLIN, 0};
        }
        if (to_child.get() >= 0) {
            writing = static_cast<int>(count);
            fds[count++] = {to_child.get(), POLLOUT, 0};
        }
        if (::poll(fds, count, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (writing >= 0 && (fds[writing].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t n = ::write(to_child.get(), input.data() + written, input.size() - written);
            if (n > 0) written += static_cast<std::size_t>(n);
            if ((n < 0 && errno != EINTR && errno != EAGAIN) || n == 0 || written == input.size()) to_child.reset();
        }
        if (reading >= 0 && (fds[reading].revents & (POLLIN | POLLERR | POLLHUP))) {
            const ssize_t n = ::read(from_child.get(), buffer, sizeof buffer);
            if (n > 0) output.append(buffer, static_cast<std::size_t>(n));
            else if (n == 0 || errno != EINTR) from_child.reset();
        }
    }
    to_child.reset();
    from_child.reset();
}

}  // namespace

ChildRun run_child_process(const std::string& program, bool search_path, std::vector<std::string> argv,
                           std::string_view input) {
    ChildRun run;
    ChildPipe in;
    ChildPipe out;
    if (!in.open() || !out.open()) {
        run.start_error = errno;
        return run;
    }

    pid_t pid = 0;
    const int spawned =
        spawn_child(program, search_path, std::move(argv), in.read.get(), out.write.get(), ChildStderr::Discard, pid);
    in.read.reset();
    out.write.reset();
    if (spawned != 0) {
        run.start_error = spawned;
        return run;
    }
    {
        SigpipeBlock block;
        exchange(in.write, out.read, input, run.output);
    }
    while (::waitpid(pid, &run.status, 0) < 0) {
        if (errno != EINTR) {
            run.wait_error = errno;
            break;
        }
    }
    return run;
}

std::string exit_status_text(int status) {
    if (WIFSIGNALED(status)) return "signal: " + std::to_string(WTERMSIG(status));
    return "exit status: " + std::to_string(WEXITSTATUS(status));
}

}  // namespace tolvo
