#include "core/interrupt/interrupt_signal.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace tolvo {

namespace {

std::atomic<std::uint64_t> g_seen{0};
// The handler the module's runs after its own count. It changes only while the module's is not
// installed, so that no run of the module's reads it half written.
struct sigaction g_chained {};
std::atomic<void*> g_interpreters{nullptr};

std::atomic<bool> g_main_noted{false};
std::atomic<pthread_t> g_main{};

// Set while the module's handler runs the chained one: a handler installed over the module's that
// hands the signal back to the one it replaced reaches the module's again, which then must not
// hand it on once more (the two would call each other without end).
std::atomic<bool> g_chaining{false};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the handler's state must be lock-free to be touched in a signal handler");

void on_interrupt_signal(int signal, siginfo_t* info, void* context) {
    if (g_chaining.exchange(true)) return;
    const int saved = errno;
    g_seen.fetch_add(1, std::memory_order_relaxed);
    if ((g_chained.sa_flags & SA_SIGINFO) != 0) {
        if (g_chained.sa_sigaction != nullptr) g_chained.sa_sigaction(signal, info, context);
    } else if (g_chained.sa_handler != SIG_DFL && g_chained.sa_handler != SIG_IGN && g_chained.sa_handler != nullptr) {
        g_chained.sa_handler(signal);
    }
    errno = saved;
    g_chaining.store(false);
}

// In a child forked by another thread the forking thread is the interpreter's main one.
void forget_main_thread() { g_main_noted.store(false); }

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
    static const bool registered = ::pthread_atfork(nullptr, nullptr, &forget_main_thread) == 0;
    (void)registered;
    g_main.store(::pthread_self());
    g_main_noted.store(true);
}

bool on_main_thread() {
    if (!g_main_noted.load()) return ::gettid() == ::getpid();
    return ::pthread_equal(::pthread_self(), g_main.load()) != 0;
}

}  // namespace tolvo
