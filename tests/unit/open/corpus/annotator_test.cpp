#include "open/corpus/annotator.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>

namespace tolvo {
namespace {

// No child of the test is left unwaited: waitpid finds none at all.
void expect_no_child_left() {
    int status = 0;
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(RunAnnotator, FeedsTheTextAndReadsTheOutput) {
    const std::string script = "while IFS= read -r line; do printf '1\\t%s\\n' \"$line\"; done";
    std::expected<std::string, std::string> out = run_annotator(script, "Hallo\nWelt\n");
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(*out, "1\tHallo\n1\tWelt\n");
    expect_no_child_left();
}

TEST(RunAnnotator, Failures) {
    struct Case {
        const char* command;
        const char* message;
    };
    for (const Case& c : {
             Case{"false", "annotator false failed: exit status: 1"},
             Case{"exit 3", "annotator exit 3 failed: exit status: 3"},
             Case{"kill -9 $$", "annotator kill -9 $$ failed: signal: 9"},
             Case{"printf 'a\\377b'", "annotator output is not UTF-8: invalid UTF-8 at byte 1"},
         }) {
        std::expected<std::string, std::string> out = run_annotator(c.command, "text");
        ASSERT_FALSE(out) << c.command;
        EXPECT_EQ(out.error(), c.message);
    }
    expect_no_child_left();
}

// Ten megabytes written before the command reads a byte, with a large input
// waiting: writing and reading must not wait on each other.
TEST(RunAnnotator, OutputBeforeInputDoesNotStall) {
    const std::string input(4 << 20, 'x');
    std::expected<std::string, std::string> out =
        run_annotator("head -c 10485760 /dev/zero | tr '\\0' y; wc -c", input);
    ASSERT_TRUE(out) << out.error();
    ASSERT_EQ(out->size(), 10485760u + 8u);
    EXPECT_EQ(out->substr(10485760), "4194304\n");
    expect_no_child_left();
}

TEST(RunAnnotator, EndlessOutputIsCutAtTheCap) {
    std::expected<std::string, std::string> out = run_annotator("yes", "", 1 << 20);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error(), "annotator yes wrote more than 1048576 bytes");
    expect_no_child_left();
}

TEST(RunAnnotator, ACommandThatIgnoresItsInput) {
    std::expected<std::string, std::string> out = run_annotator("echo done", std::string(1 << 20, 'x'));
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(*out, "done\n");
}

}  // namespace
}  // namespace tolvo
