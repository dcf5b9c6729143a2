// A program run to its end: its output and how it ended, and no success made
// of an end that could not be known.

#include <gtest/gtest.h>

#include <csignal>
#include <cerrno>

#include "core/process/run_program.h"

namespace tolvo {
namespace {

TEST(RunProgram, KeepsOutputAndHowTheProgramEnded) {
    struct Case {
        std::vector<std::string> argv;
        bool succeeded;
        int exit_code;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {{"sh", "-c", "printf out; printf err >&2"}, true, 0, "out", "err"},
        {{"sh", "-c", "exit 3"}, false, 3, "", ""},
    };
    for (const Case& c : cases) {
        std::expected<ProgramRun, int> run = run_program(c.argv);
        ASSERT_TRUE(run) << c.argv.back();
        EXPECT_EQ(run->succeeded(), c.succeeded) << c.argv.back();
        EXPECT_EQ(run->exit_code, c.exit_code) << c.argv.back();
        EXPECT_EQ(run->out, c.out) << c.argv.back();
        EXPECT_EQ(run->err, c.err) << c.argv.back();
    }
    std::expected<ProgramRun, int> killed = run_program({"sh", "-c", "kill -9 $$"});
    ASSERT_TRUE(killed);
    EXPECT_FALSE(killed->exited);
    EXPECT_EQ(killed->signal, 9);
    EXPECT_EQ(run_program({"/nonexistent/program"}).error(), ENOENT);
}

// With SIGCHLD ignored the system reaps children itself and the wait fails:
// a program that failed must not read as one that succeeded.
TEST(RunProgram, AWaitThatFailsIsAnError) {
    struct sigaction ignore {}, saved {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ASSERT_EQ(sigaction(SIGCHLD, &ignore, &saved), 0);
    std::expected<ProgramRun, int> run = run_program({"false"});
    sigaction(SIGCHLD, &saved, nullptr);
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error(), ECHILD);
}

}  // namespace
}  // namespace tolvo
