#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "exec/commands/child_process.h"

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

TEST(ChildProcess, ExitStatusTexts) {
    EXPECT_EQ(exit_status_text(run_script("exit 3", "").status), "exit status: 3");
    EXPECT_EQ(exit_status_text(run_script("kill -9 $$", "").status), "signal: 9");
}

}  // namespace
}  // namespace tolvo
