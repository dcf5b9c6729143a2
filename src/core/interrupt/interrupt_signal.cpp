#include "core/interrupt/interrupt_signal.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace tolvo {

namespace {

std::atomic<std::uint64_t> g_seen{0};
// The handler the module's runs after its own count. It changes only while the module's is not
// installed, so that no run of the module's reads it half written.
struct sigaction g_chained {};
std::atomic<void*> g_interpreters{nullptr};

std::atomic<bool> g_main_noted{false};
std::atomic<pthread_t> g_main{};
// The main thread's kernel id.
std::atomic<pid_t> g_main_tid{0};

// Set while the module's handler runs the chained one: a handler installed over the module's that
// hands the signal back to the one it replaced reaches the module's again, which then must not
// hand it on once more (the two would call each other without end).
std::atomic<bool> g_chaining{false};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the handler's state must be lock-free to be touched in a signal handler");

// Whether the thread `tid` of this process blocks SIGINT now, from its status in /proc. Run in the
// signal handler, so with open and read alone.
bool blocks_sigint(pid_t tid) {
    char path[48] = "/proc/self/task/";
    std::size_t at = std::strlen(path);
    char digits[16];
    std::size_t count = 0;
    for (auto rest = static_cast<unsigned>(tid); rest != 0 && count < sizeof digits; rest /= 10)
        digits[count++] = static_cast<char>('0' + rest % 10);
    while (count > 0) path[at++] = digits[--count];
    std::memcpy(path + at, "/status", sizeof "/status");
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;
    char text[4096];
    std::size_t size = 0;
    while (size < sizeof text - 1) {
        const ssize_t got = ::read(fd, text + size, sizeof text - 1 - size);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        size += static_cast<std::size_t>(got);
    }
    ::close(fd);
    text[size] = '\0';
    const char* line = std::strstr(text, "\nSigBlk:");
    if (line == nullptr) return true;
    line += std::strlen("\nSigBlk:");
    while (*line == ' ' || *line == '\t') ++line;
    // The mask is hexadecimal, its last digit holding signals 1 to 4.
    const char* end = line;
    while ((*end >= '0' && *end <= '9') || (*end >= 'a' && *end <= 'f')) ++end;
    if (end == line) return true;
    const char last = end[-1];
    const unsigned nibble = last <= '9' ? static_cast<unsigned>(last - '0') : static_cast<unsigned>(last - 'a' + 10);
    return (nibble & (1U << (SIGINT - 1))) != 0;
}

// The kernel hands a SIGINT sent to the process to any thread that does not block it, not always
// the main one. The interpreter's handler, run on another thread, only notes the signal: a main
// thread asleep in `time.sleep` or waiting on a lock is not woken and sees it when its wait ends,
// perhaps never. So the signal goes on to the main thread, where the handler runs once more, counts
// it, and its wait ends. A main thread that blocks SIGINT (a host that waits for it on a thread of
// its own) is left alone, and the main thread's own id is never sent to, so this cannot go round.
bool handed_to_the_main_thread(int signal) {
    const pid_t main = g_main_tid.load();
    if (main <= 0 || main == static_cast<pid_t>(::syscall(SYS_gettid)) || blocks_sigint(main)) return false;
    // An ended main thread (the interpreter finalizing) gives ESRCH: the signal is handled here.
    return ::syscall(SYS_tgkill, ::getpid(), main, signal) == 0;
}

void on_interrupt_signal(int signal, siginfo_t* info, void* context) {
    const int saved = errno;
    if (handed_to_the_main_thread(signal)) {
        errno = saved;
        return;
    }
    if (g_chaining.exchange(true)) {
        errno = saved;
        return;
    }
    g_seen.fetch_add(1, std::memory_order_relaxed);
    if ((g_chained.sa_flags & SA_SIGINFO) != 0) {
        if (g_chained.sa_sigaction != nullptr) g_chained.sa_sigaction(signal, info, context);
    } else if (g_chained.sa_handler != SIG_DFL && g_chained.sa_handler != SIG_IGN && g_chained.sa_handler != nullptr) {
        g_chained.sa_handler(signal);
    }
    errno = saved;
    g_chaining.store(false);
}

void note_calling_thread_as_main() {
    g_main.store(::pthread_self());
    g_main_tid.store(static_cast<pid_t>(::syscall(SYS_gettid)));
    g_main_noted.store(true);
}

}  // namespace

void* handler_address(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) != 0 ? reinterpret_cast<void*>(action.sa_sigaction)
                                               : reinterpret_cast<void*>(action.sa_handler);
}

void note_interpreter_handler(const struct sigaction& handler) {
    void* const address = handler_address(handler);
    if (address != reinterpret_cast<void*>(SIG_DFL) && address != reinterpret_cast<void*>(SIG_IGN))
        g_interpreters.store(address);
}

bool interpreter_handler_noted() { return g_interpreters.load() != nullptr; }

void watch_interrupt_signal() {
    struct sigaction current {};
    if (::sigaction(SIGINT, nullptr, &current) != 0) return;
    void* const installed = handler_address(current);
    if (installed == reinterpret_cast<void*>(&on_interrupt_signal) || installed != g_interpreters.load() ||
        !interpreter_handler_noted())
        return;
    g_chained = current;
    struct sigaction ours = current;
    ours.sa_sigaction = &on_interrupt_signal;
    ours.sa_flags = (current.sa_flags & ~SA_RESETHAND) | SA_SIGINFO;
    ::sigaction(SIGINT, &ours, nullptr);
}

std::uint64_t interrupt_signals_seen() { return g_seen.load(std::memory_order_relaxed); }

void note_main_thread() {
    // A forked child has one thread, the one that forked, and the interpreter makes it the child's
    // main thread: a SIGINT landing on a thread the child starts later goes on to that one.
    static const bool registered = ::pthread_atfork(nullptr, nullptr, &note_calling_thread_as_main) == 0;
    (void)registered;
    note_calling_thread_as_main();
}

void note_first_thread_as_main() {
    if (g_main_noted.load()) return;
    g_main_tid.store(::getpid());
}

bool on_main_thread() {
    if (!g_main_noted.load()) return ::gettid() == ::getpid();
    return ::pthread_equal(::pthread_self(), g_main.load()) != 0;
}

}  // namespace tolvo
