#include "core/process/child_spawn.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <string_view>
#include <unistd.h>

extern char** environ;

namespace tolvo {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        reset();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

void UniqueFd::reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool ChildPipe::open() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    read = UniqueFd(fds[0]);
    write = UniqueFd(fds[1]);
    return true;
}

namespace {

// The host's environment without the names `set` gives, then `set` itself.
std::vector<char*> environment_with(std::span<const std::string> set) {
    const auto name_of = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
    std::vector<char*> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view name = name_of(*entry);
        bool replaced = false;
        for (const std::string& each : set) replaced = replaced || name_of(each) == name;
        if (!replaced) entries.push_back(*entry);
    }
    for (const std::string& each : set) entries.push_back(const_cast<char*>(each.c_str()));
    entries.push_back(nullptr);
    return entries;
}

}  // namespace

int spawn_child(const std::string& program, bool search_path, std::vector<std::string> argv, int stdin_fd,
                int stdout_fd, ChildStderr stderr_mode, pid_t& pid, bool own_group, int stderr_fd,
                std::span<const std::string> environment) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, stdin_fd, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, stdout_fd, STDOUT_FILENO);
    if (stderr_mode == ChildStderr::Discard)
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    else if (stderr_mode == ChildStderr::Capture)
        posix_spawn_file_actions_adddup2(&actions, stderr_fd, STDERR_FILENO);
    // Descriptors the host process opened without close-on-exec stay out of the child too.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t empty;
    sigemptyset(&empty);
    posix_spawnattr_setsigmask(&attributes, &empty);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (own_group) {
        posix_spawnattr_setpgroup(&attributes, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attributes, flags);

    std::vector<char*> words;
    words.reserve(argv.size() + 1);
    for (std::string& word : argv) words.push_back(word.data());
    words.push_back(nullptr);

    std::vector<char*> changed;
    if (!environment.empty()) changed = environment_with(environment);
    char** const envp = environment.empty() ? environ : changed.data();
    const int spawned = search_path
                            ? ::posix_spawnp(&pid, program.c_str(), &actions, &attributes, words.data(), envp)
                            : ::posix_spawn(&pid, program.c_str(), &actions, &attributes, words.data(), envp);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return spawned;
}

SigpipeBlock::SigpipeBlock() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set_, &saved_);
}

SigpipeBlock::~SigpipeBlock() {
    const timespec zero{0, 0};
    while (sigtimedwait(&set_, nullptr, &zero) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

}  // namespace tolvo
