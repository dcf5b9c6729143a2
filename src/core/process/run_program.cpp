#include "core/process/run_program.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/process/child_spawn.h"

namespace tolvo {

namespace {

// Reads what is ready on the pipe; closes it at its end.
void run_program_drain(UniqueFd& fd, std::string& into) {
    char buffer[8192];
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n > 0) into.append(buffer, static_cast<std::size_t>(n));
    else if (n == 0 || (errno != EINTR && errno != EAGAIN)) fd.reset();
}

}  // namespace

std::expected<ProgramRun, int> run_program(std::vector<std::string> argv) {
    ChildPipe out;
    ChildPipe err;
    if (!out.open() || !err.open()) return std::unexpected(errno);
    const int null_in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null_in < 0) return std::unexpected(errno);
    UniqueFd input(null_in);
    const std::string program = argv.front();
    pid_t pid = 0;
    if (const int failed =
            spawn_child(program, true, std::move(argv), input.get(), out.write.get(), ChildStderr::Capture, pid,
                        false, err.write.get());
        failed != 0)
        return std::unexpected(failed);
    out.write.reset();
    err.write.reset();
    ProgramRun run;
    while (out.read.get() >= 0 || err.read.get() >= 0) {
        pollfd fds[2] = {{out.read.get(), POLLIN, 0}, {err.read.get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents != 0) run_program_drain(out.read, run.out);
        if (fds[1].revents != 0) run_program_drain(err.read, run.err);
    }
    out.read.reset();
    err.read.reset();
    int status = 0;
    for (;;) {
        if (::waitpid(pid, &status, 0) >= 0) break;
        // A wait that fails says nothing of how the child ended: no success is made of it.
        if (errno != EINTR) return std::unexpected(errno);
    }
    run.exited = WIFEXITED(status);
    if (run.exited) run.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    return run;
}

}  // namespace tolvo
