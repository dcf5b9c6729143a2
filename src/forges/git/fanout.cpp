#include "forges/git/fanout.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/interrupt/interrupt.h"
#include "core/interrupt/wait.h"
#include "core/process/child_spawn.h"

namespace tolvo::git {

namespace {

struct Running {
    pid_t pid = 0;
    UniqueFd from;  // its standard output, until it ends
};

}  // namespace

bool run_git_together(const std::string& dir, const std::vector<std::vector<std::string>>& runs,
                      const std::function<void(std::size_t run, std::string_view piece)>& on_output,
                      const std::function<void(std::size_t run)>& on_end, std::uint64_t cap) {
    if (interrupt_requested()) return false;
    std::vector<Running> children(runs.size());
    std::size_t started = 0;
    bool ok = true;
    const std::vector<std::string> environment{"GIT_FLUSH=0"};
    for (; started < runs.size(); ++started) {
        ChildPipe out;
        if (!out.open()) {
            ok = false;
            break;
        }
        // Room for what git writes while this process reads another run's output.
        ::fcntl(out.write.get(), F_SETPIPE_SZ, 1 << 20);
        std::vector<std::string> argv{"git", "-C", dir, "-c", "core.quotepath=off"};
        argv.insert(argv.end(), runs[started].begin(), runs[started].end());
        // An empty input: the read end of a pipe whose write end is closed at once.
        ChildPipe in;
        if (!in.open()) {
            ok = false;
            break;
        }
        in.write.reset();
        if (spawn_child("git", true, std::move(argv), in.read.get(), out.write.get(), ChildStderr::Discard,
                        children[started].pid, false, -1, environment) != 0) {
            ok = false;
            break;
        }
        children[started].from = std::move(out.read);
    }
    std::uint64_t taken = 0;
    std::vector<char> buffer(65536);
    std::vector<pollfd> fds;
    std::vector<std::size_t> which;
    while (ok) {
        fds.clear();
        which.clear();
        for (std::size_t i = 0; i < started; ++i)
            if (children[i].from.get() >= 0) {
                fds.push_back({children[i].from.get(), POLLIN, 0});
                which.push_back(i);
            }
        if (fds.empty()) break;
        const WaitOutcome waited = wait_interruptibly(fds.data(), fds.size(), WaitClock::time_point::max());
        if (waited.end != WaitEnd::Ready) {
            ok = false;
            break;
        }
        for (std::size_t k = 0; k < fds.size() && ok; ++k) {
            if (!(fds[k].revents & (POLLIN | POLLERR | POLLHUP))) continue;
            Running& child = children[which[k]];
            const ssize_t n = ::read(child.from.get(), buffer.data(), buffer.size());
            if (n > 0) {
                taken += static_cast<std::uint64_t>(n);
                if (taken > cap) {
                    ok = false;
                    break;
                }
                on_output(which[k], std::string_view(buffer.data(), static_cast<std::size_t>(n)));
            } else if (n == 0) {
                child.from.reset();
                on_end(which[k]);
            } else if (errno != EINTR) {
                ok = false;
            }
        }
    }
    // What did not end by itself is ended; every child started is waited for.
    for (std::size_t i = 0; i < started; ++i) {
        if (!ok) ::kill(children[i].pid, SIGKILL);
        children[i].from.reset();
        int status = 0;
        while (::waitpid(children[i].pid, &status, 0) < 0) {
            if (errno != EINTR) {
                ok = false;
                break;
            }
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ok = false;
    }
    return ok && started == runs.size();
}

}  // namespace tolvo::git
