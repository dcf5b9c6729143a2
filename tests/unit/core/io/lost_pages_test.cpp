#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/io/read_file.h"
#include "core/io/temp_file.h"

namespace tolvo {
namespace {

// Each case runs in a child of its own (a death test): the handlers it
// installs, and a fault that went wrong, stay there.

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOLVO_SANITIZED 1
#endif
#endif

// Ended by SIGBUS, as the default action ends a process.
bool ended_by_bus_error(int status) { return WIFSIGNALED(status) && WTERMSIG(status) == SIGBUS; }

volatile sig_atomic_t g_reading = 0;
volatile sig_atomic_t g_passed_on = 0;

// A handler of another library: it marks a signal it is given, and ends the
// process when it is given the fault of a guarded read.
void other_library(int) {
    if (g_reading) ::_exit(3);
    g_passed_on = 1;
}

// As the interpreter's fault handler does: puts back the handler it
// replaced and sends the signal again.
struct sigaction g_before_dumper {};
void dumper(int signal, siginfo_t*, void*) {
    ::sigaction(SIGBUS, &g_before_dumper, nullptr);
    ::raise(signal);
}

// Maps a file, cuts it short, and reads a page past its new end: the read
// gives zeros and the bytes say they are lost.
int read_cut_short(const std::string& name) {
    const std::string path = temp_file(name, std::string(3 << 20, 'x'));
    auto mapped = map_file_bytes(path, 1ull << 32);
    if (!mapped || !mapped->mapped()) return 10;
    if (::truncate(path.c_str(), 1 << 20) != 0) return 11;
    give_back(mapped->view().data(), mapped->view().data() + mapped->view().size());
    g_reading = 1;
    const char past_end = mapped->view()[2 << 20];
    g_reading = 0;
    if (past_end != '\0') return 12;
    return mapped->standing() ? 13 : 0;
}

void warm_up() {
    auto first = map_file_bytes(temp_file("first.txt", std::string(2 << 20, 'x')), 1ull << 32);
    if (!first || !first->mapped()) std::_Exit(9);
}

TEST(PageGuard, AMappingCutShortReadsAsZerosAndIsLost) {
    EXPECT_EXIT(
        {
            warm_up();
            std::_Exit(read_cut_short("cut.txt"));
        },
        testing::ExitedWithCode(0), "");
}

// A handler installed over ours belongs to a library that may recover from faults of its own:
// ours is not installed in front of it again, so a large file is read, not mapped, while it
// stands, and the signals it takes stay its own. Once ours stands again, files are mapped again.
TEST(PageGuard, AHandlerInstalledLaterIsLeftInFront) {
    EXPECT_EXIT(
        {
            warm_up();
            struct sigaction other {};
            other.sa_handler = other_library;
            sigemptyset(&other.sa_mask);
            struct sigaction ours {};
            ::sigaction(SIGBUS, &other, &ours);
            const std::string content(3 << 20, 'y');
            auto read = map_file_bytes(temp_file("read-instead.txt", content), 1ull << 32);
            if (!read || read->mapped() || read->view() != content) std::_Exit(6);
            struct sigaction current {};
            ::sigaction(SIGBUS, nullptr, &current);
            if (current.sa_handler != other_library) std::_Exit(7);
            ::raise(SIGBUS);
            if (!g_passed_on) std::_Exit(4);
            ::sigaction(SIGBUS, &ours, nullptr);
            std::_Exit(read_cut_short("ours-again.txt"));
        },
        testing::ExitedWithCode(0), "");
}

// A library whose handler stood before ours takes it away by putting back what it replaced (here
// the default action; under a sanitizer that would be the sanitizer's handler) over ours: ours stands again in front of the default, and files are mapped and
// guarded again.
TEST(PageGuard, OursReturnsOnceTheDefaultActionStandsAgain) {
    EXPECT_EXIT(
        {
            struct sigaction other {};
            other.sa_handler = other_library;
            sigemptyset(&other.sa_mask);
            ::sigaction(SIGBUS, &other, nullptr);
            warm_up();
            struct sigaction standard {};
            standard.sa_handler = SIG_DFL;
            ::sigaction(SIGBUS, &standard, nullptr);
            std::_Exit(read_cut_short("default-again.txt"));
        },
        testing::ExitedWithCode(0), "");
}

// A later handler that hands the signal back to the one it replaced (ours)
// walks the chain once: past it the default action ends the process,
// without a loop between the two.
TEST(PageGuard, ASignalPassedBackReachesTheDefaultAction) {
#ifdef TOLVO_SANITIZED
    // Under the sanitizer the handler before ours is its own, which ends the process with a
    // report: a report the sanitizer run counts as a fault.
    GTEST_SKIP() << "the sanitizer's handler stands where the default action would";
#endif
    EXPECT_EXIT(
        {
            warm_up();
            struct sigaction action {};
            action.sa_sigaction = dumper;
            action.sa_flags = SA_SIGINFO | SA_NODEFER;
            sigemptyset(&action.sa_mask);
            ::sigaction(SIGBUS, &action, &g_before_dumper);
            ::raise(SIGBUS);
            std::_Exit(5);
        },
        ended_by_bus_error, "");
}

}  // namespace
}  // namespace tolvo
