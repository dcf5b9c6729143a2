#include "exec/commands/child_process.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tolvo {

namespace {

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int* out() { return &fd_; }

private:
    int fd_ = -1;
};

struct Pipe {
    Fd read;
    Fd write;
    bool open() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return false;
        *read.out() = fds[0];
        *write.out() = fds[1];
        return true;
    }
};

// Blocks SIGPIPE for this thread while it feeds the child, so a child that stops reading ends the
// writing with EPIPE instead of the signal; a signal left pending is consumed before unblocking.
class SigpipeBlock {
public:
    SigpipeBlock() {
        sigemptyset(&set_);
        sigaddset(&set_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &set_, &saved_);
    }
    SigpipeBlock(const SigpipeBlock&) = delete;
    SigpipeBlock& operator=(const SigpipeBlock&) = delete;
    ~SigpipeBlock() {
        const timespec zero{0, 0};
        while (sigtimedwait(&set_, nullptr, &zero) > 0) {
        }
        pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
    }

private:
    sigset_t set_{};
    sigset_t saved_{};
};

// Writes the input and reads the whole output, interleaved, so neither side can block the other:
// the writing end does not block, so a write never waits for a child that is itself waiting for
// its output to be read. A child that closes its output early still gets the rest of its input.
// Both ends are closed on return, so the wait that follows cannot wait on a child that waits on us.
void exchange(Fd& to_child, Fd& from_child, std::string_view input, std::string& output) {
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
    Pipe in;
    Pipe out;
    if (!in.open() || !out.open()) {
        run.start_error = errno;
        return run;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.read.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out.write.get(), STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t empty;
    sigemptyset(&empty);
    posix_spawnattr_setsigmask(&attributes, &empty);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<char*> words;
    for (std::string& word : argv) words.push_back(word.data());
    words.push_back(nullptr);

    pid_t pid = 0;
    const int spawned = search_path
                            ? ::posix_spawnp(&pid, program.c_str(), &actions, &attributes, words.data(), environ)
                            : ::posix_spawn(&pid, program.c_str(), &actions, &attributes, words.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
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
