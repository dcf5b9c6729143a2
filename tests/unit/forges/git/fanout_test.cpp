// Several git runs at once: each run's output reaches its own callback, a failed run fails the
// whole, and no child is left running or unreaped, whatever the callbacks do.
#include <cerrno>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include <sys/wait.h>

#include <gtest/gtest.h>

#include "forges/git/fanout.h"

namespace tolvo::git {
namespace {

// True when this process has no child left, running or ended.
bool no_child_left() { return ::waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD; }

TEST(RunGitTogether, EveryRunIsWaitedForHoweverTheCallEnds) {
    const std::string dir = std::filesystem::temp_directory_path().string();
    const std::vector<std::string> version{"version"};
    const std::vector<std::string> unknown{"no-such-subcommand-here"};
    struct Row {
        std::vector<std::vector<std::string>> runs;
        bool thrown;  // the output callback throws as an allocation that failed does
        bool expected;
    };
    const std::vector<Row> rows{
        {{version, version, version}, false, true},
        {{version, unknown, version}, false, false},
        {{version, version, version}, true, false},
    };
    for (const Row& row : rows) {
        ASSERT_TRUE(no_child_left());
        std::vector<std::string> outputs(row.runs.size());
        std::vector<int> ends(row.runs.size(), 0);
        bool result = false;
        bool threw = false;
        try {
            const std::expected<bool, GitError> ran = run_git_together(
                dir, row.runs,
                [&](std::size_t run, std::string_view piece) {
                    if (row.thrown) throw std::bad_alloc();
                    outputs[run].append(piece);
                },
                [&](std::size_t run) { ++ends[run]; }, 1 << 20);
            ASSERT_TRUE(ran) << ran.error().display();
            result = *ran;
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        EXPECT_EQ(threw, row.thrown);
        EXPECT_EQ(result, row.expected);
        EXPECT_TRUE(no_child_left());
        if (row.expected)
            for (std::size_t run = 0; run < row.runs.size(); ++run) {
                EXPECT_TRUE(outputs[run].starts_with("git version ")) << outputs[run];
                EXPECT_EQ(ends[run], 1);
            }
    }
}

TEST(RunGitTogether, OutputPastTheCapIsTheError) {
    const std::string dir = std::filesystem::temp_directory_path().string();
    const std::expected<bool, GitError> ran = run_git_together(
        dir, {{"version"}, {"help", "-a"}}, [](std::size_t, std::string_view) {}, [](std::size_t) {}, 64);
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.error().display(), "git: git version: output exceeds 64 bytes");
    EXPECT_TRUE(no_child_left());
}

}  // namespace
}  // namespace tolvo::git
