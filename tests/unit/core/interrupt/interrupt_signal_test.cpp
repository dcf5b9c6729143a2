#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <future>
#include <thread>

#include "core/interrupt/interrupt.h"
#include "core/interrupt/interrupt_signal.h"

namespace tolvo {
namespace {

// The host handler plays the interpreter's own.
int g_host_runs = 0;
void host_handler(int) { ++g_host_runs; }

// Restores the SIGINT action the test found.
struct SavedAction {
    struct sigaction action {};
    SavedAction() { ::sigaction(SIGINT, nullptr, &action); }
    ~SavedAction() { ::sigaction(SIGINT, &action, nullptr); }
};

void install(void (*handler)(int)) {
    struct sigaction host {};
    host.sa_handler = handler;
    sigemptyset(&host.sa_mask);
    ::sigaction(SIGINT, &host, nullptr);
    if (handler == &host_handler) note_interpreter_handler(host);
}

TEST(InterruptSignal, CountsEachSigintAndRunsTheInterpretersHandler) {
    SavedAction saved;
    install(&host_handler);
    watch_interrupt_signal();
    const std::uint64_t before = interrupt_signals_seen();
    const int runs = g_host_runs;
    ::raise(SIGINT);
    EXPECT_EQ(interrupt_signals_seen(), before + 1);
    EXPECT_EQ(g_host_runs, runs + 1);
    // Once more in front: still one count and one run of the interpreter's a signal.
    watch_interrupt_signal();
    ::raise(SIGINT);
    EXPECT_EQ(interrupt_signals_seen(), before + 2);
    EXPECT_EQ(g_host_runs, runs + 2);
}

TEST(InterruptSignal, TheInterpretersHandlerInstalledAgainIsChainedAtTheNextWatch) {
    SavedAction saved;
    install(&host_handler);
    watch_interrupt_signal();
    install(&host_handler);  // takes the module's away, as signal.signal does
    const std::uint64_t before = interrupt_signals_seen();
    ::raise(SIGINT);
    EXPECT_EQ(interrupt_signals_seen(), before);
    watch_interrupt_signal();
    ::raise(SIGINT);
    EXPECT_EQ(interrupt_signals_seen(), before + 1);
}

// A library's handler installed over the module's that hands each signal to the one it replaced.
struct sigaction g_replaced {};
int g_passer_runs = 0;
void passing_handler(int signal, siginfo_t* info, void* context) {
    ++g_passer_runs;
    if ((g_replaced.sa_flags & SA_SIGINFO) != 0 && g_replaced.sa_sigaction != nullptr)
        g_replaced.sa_sigaction(signal, info, context);
}

TEST(InterruptSignal, AHandlerInFrontOfTheModulesIsLeftInPlace) {
    SavedAction saved;
    install(&host_handler);
    watch_interrupt_signal();
    struct sigaction passer {};
    passer.sa_sigaction = &passing_handler;
    passer.sa_flags = SA_SIGINFO;
    sigemptyset(&passer.sa_mask);
    ::sigaction(SIGINT, &passer, &g_replaced);
    watch_interrupt_signal();
    struct sigaction now {};
    ::sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_sigaction, &passing_handler);
    // Each signal goes through the three once: the library's, the module's, the interpreter's.
    const std::uint64_t before = interrupt_signals_seen();
    const int passes = g_passer_runs;
    const int runs = g_host_runs;
    ::raise(SIGINT);
    EXPECT_EQ(interrupt_signals_seen(), before + 1);
    EXPECT_EQ(g_passer_runs, passes + 1);
    EXPECT_EQ(g_host_runs, runs + 1);
}

int g_own_runs = 0;
void own_handler(int) { ++g_own_runs; }

TEST(InterruptSignal, AProgramsOwnHandlerIsLeftAlone) {
    SavedAction saved;
    install(&host_handler);
    install(&own_handler);
    watch_interrupt_signal();
    const std::uint64_t before = interrupt_signals_seen();
    ::raise(SIGINT);
    EXPECT_EQ(interrupt_signals_seen(), before);
    EXPECT_EQ(g_own_runs, 1);
}

// The thread the binding notes is the main one, on it alone; a child forked since has the thread
// that forked as its main one.
TEST(InterruptSignal, TheMainThreadIsTheOneNoted) {
    std::promise<void> noted;
    std::promise<void> done;
    bool main_there = false;
    std::thread other([&] {
        note_main_thread();
        main_there = on_main_thread();
        noted.set_value();
        done.get_future().wait();
    });
    noted.get_future().wait();
    EXPECT_TRUE(main_there);
    EXPECT_FALSE(on_main_thread());
    const pid_t child = ::fork();
    if (child == 0) ::_exit(on_main_thread() ? 0 : 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    done.set_value();
    other.join();
    note_main_thread();
    EXPECT_TRUE(on_main_thread());
}

TEST(InterruptSignal, AnIgnoredSigintStaysIgnored) {
    SavedAction saved;
    struct sigaction ignored {};
    ignored.sa_handler = SIG_IGN;
    ::sigaction(SIGINT, &ignored, nullptr);
    watch_interrupt_signal();
    struct sigaction now {};
    ::sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
}

TEST(InterruptWatch, EachWatchHasASerialOfItsOwn) {
    EXPECT_EQ(interrupt_watch_serial(), 0U);
    std::uint64_t first = 0;
    {
        InterruptWatch watch(nullptr, nullptr);
        first = interrupt_watch_serial();
        EXPECT_NE(first, 0U);
        {
            InterruptWatch nested(nullptr, nullptr);
            EXPECT_NE(interrupt_watch_serial(), first);
        }
        EXPECT_EQ(interrupt_watch_serial(), first);
    }
    InterruptWatch later(nullptr, nullptr);
    EXPECT_NE(interrupt_watch_serial(), first);
}

}  // namespace
}  // namespace tolvo
