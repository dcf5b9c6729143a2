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
