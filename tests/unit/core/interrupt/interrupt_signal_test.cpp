#include <gtest/gtest.h>

#include <signal.h>

#include "core/interrupt/interrupt.h"
#include "core/interrupt/interrupt_signal.h"

namespace tolvo {
namespace {

int g_host_runs = 0;
void host_handler(int) { ++g_host_runs; }

// Restores the SIGINT action the test found.
struct SavedAction {
    struct sigaction action {};
    SavedAction() { ::sigaction(SIGINT, nullptr, &action); }
    ~SavedAction() { ::sigaction(SIGINT, &action, nullptr); }
};

void install_host_handler() {
    struct sigaction host {};
    host.sa_handler = &host_handler;
    sigemptyset(&host.sa_mask);
    ::sigaction(SIGINT, &host, nullptr);
}

TEST(InterruptSignal, CountsEachSigintAndRunsTheHandlerBeforeIt) {
    SavedAction saved;
    install_host_handler();
    watch_interrupt_signal();
    const std::uint64_t before = interrupt_signals_seen();
    const int runs = g_host_runs;
    ::raise(SIGINT);
    EXPECT_EQ(interrupt_signals_seen(), before + 1);
    EXPECT_EQ(g_host_runs, runs + 1);
    // Once more in front: still one count and one run of the host's a signal.
    watch_interrupt_signal();
    ::raise(SIGINT);
    EXPECT_EQ(interrupt_signals_seen(), before + 2);
    EXPECT_EQ(g_host_runs, runs + 2);
}

TEST(InterruptSignal, AHandlerInstalledLaterIsChainedAtTheNextWatch) {
    SavedAction saved;
    install_host_handler();
    watch_interrupt_signal();
    install_host_handler();  // takes the module's away, as signal.signal does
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

TEST(InterruptSignal, AHandlerThatHandsTheSignalBackIsRunOnce) {
    SavedAction saved;
    install_host_handler();
    watch_interrupt_signal();
    struct sigaction passer {};
    passer.sa_sigaction = &passing_handler;
    passer.sa_flags = SA_SIGINFO;
    sigemptyset(&passer.sa_mask);
    ::sigaction(SIGINT, &passer, &g_replaced);
    // In front again, now before the handler that hands the signal back to the module's.
    watch_interrupt_signal();
    const std::uint64_t before = interrupt_signals_seen();
    const int runs = g_passer_runs;
    ::raise(SIGINT);
    EXPECT_EQ(interrupt_signals_seen(), before + 1);
    EXPECT_EQ(g_passer_runs, runs + 1);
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
