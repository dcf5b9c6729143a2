#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "core/process/child_run.h"

namespace tolvo {
namespace {

ChildRun run_script(const std::string& script, std::string_view input) {
    return run_child_process("/bin/sh", false, {"sh", "-c", script}, input);
}

struct ExchangeCase {
    const char* name;
    const char* script;
    std::size_t input_size;
    const char* output;  // nullptr: the input itself comes back
    int exit_status;
};

class ChildExchange : public testing::TestWithParam<ExchangeCase> {};

// Inputs larger than a pipe holds, and children that close one side early: the whole input is
// delivered while the child reads, all output is kept, and the child is waited for. An echoing
// child used to deadlock with a write that waited for it while it waited for its output to be
// read; a child that closed its output would wait for input that never came. (The timeouts in
// the scripts end such a child with 124 instead of hanging the test.)
TEST_P(ChildExchange, InputAndOutputRunToTheirEnds) {
    const ExchangeCase& c = GetParam();
    const std::string input(c.input_size, 'x');
    const ChildRun run = run_script(c.script, input);
    EXPECT_EQ(run.start_error, 0);
    EXPECT_EQ(run.wait_error, 0);
    ASSERT_TRUE(WIFEXITED(run.status)) << exit_status_text(run.status);
    EXPECT_EQ(WEXITSTATUS(run.status), c.exit_status);
    EXPECT_EQ(run.output, c.output ? std::string(c.output) : input);
    EXPECT_EQ(run.succeeded(), c.exit_status == 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChildExchange,
    testing::Values(
        ExchangeCase{"EchoesALargeInput", "timeout 10 cat", 1 << 20, nullptr, 0},
        ExchangeCase{"OutputClosedThenInputReadToItsEnd",
                     "exec >&-; timeout 10 wc -c >/dev/null; test $? -eq 0", 1 << 20, "", 0},
        ExchangeCase{"OutputClosedThenInputCounted",
                     "exec 3>&1 >&-; n=$(timeout 10 wc -c); echo \"$n\" >&3", 1 << 20, "1048576\n", 0},
        ExchangeCase{"InputNotReadAtAll", "echo done", 1 << 20, "done\n", 0},
        ExchangeCase{"EmptyInput", "wc -c", 0, "0\n", 0}),
    [](const testing::TestParamInfo<ExchangeCase>& info) { return std::string(info.param.name); });

TEST(ChildProcess, AProgramThatCannotStartSaysWhy) {
    const ChildRun run = run_child_process("/nonexistent/program", false, {"program"}, "");
    EXPECT_NE(run.start_error, 0);
    EXPECT_TRUE(run.output.empty());
}

// Standard error comes back apart from the output, both read while the child writes more of
// each than a pipe holds.
TEST(ChildProcess, StandardErrorIsCapturedApart) {
    const ChildRun run = run_child_process("/bin/sh", false,
                                           {"sh", "-c", "head -c 200000 /dev/zero; head -c 300000 /dev/zero >&2; exit 4"},
                                           "", ChildRunOptions{ChildStderr::Capture});
    EXPECT_EQ(run.output.size(), 200000U);
    EXPECT_EQ(run.errors.size(), 300000U);
    EXPECT_FALSE(run.succeeded());
    EXPECT_EQ(exit_status_text(run.status), "exit status: 4");
}

// A child that writes without end is killed at the cap instead of filling the memory.
TEST(ChildProcess, OutputPastTheCapKillsTheChild) {
    ChildRunOptions options;
    options.output_cap = 100000;
    const ChildRun run = run_child_process("yes", true, {"yes"}, "", options);
    EXPECT_TRUE(run.output_cut);
    EXPECT_EQ(run.output.size(), 100000U);
    EXPECT_FALSE(run.succeeded());
    EXPECT_TRUE(WIFSIGNALED(run.status));
}

TEST(ChildProcess, ExitStatusTexts) {
    EXPECT_EQ(exit_status_text(run_script("exit 3", "").status), "exit status: 3");
    EXPECT_EQ(exit_status_text(run_script("kill -9 $$", "").status), "signal: 9");
}

}  // namespace
}  // namespace tolvo
