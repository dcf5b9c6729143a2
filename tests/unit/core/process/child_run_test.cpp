#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/interrupt/interrupt.h"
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

// A child that leads a group of its own takes what it started with it when the run kills it: the
// grandchild (its id the first line) is gone once the run returns.
TEST(ChildProcess, AKilledGroupEndsWhatTheChildStarted) {
    for (const bool at_the_cap : {true, false}) {
        ChildRunOptions options;
        options.own_group = true;
        if (at_the_cap) options.output_cap = 100000;
        else options.deadline_seconds = 1;
        const char* script = at_the_cap ? "sleep 60 & echo $!; exec yes" : "sleep 60 & echo $!; wait";
        const ChildRun run = run_child_process("/bin/sh", false, {"sh", "-c", script}, "", options);
        EXPECT_TRUE(at_the_cap ? run.output_cut : run.timed_out);
        const pid_t grandchild = static_cast<pid_t>(std::atol(run.output.c_str()));
        ASSERT_GT(grandchild, 0);
        // Gone, or ended and only waiting for the system to reap it.
        const std::string stat_path = "/proc/" + std::to_string(grandchild) + "/stat";
        if (std::FILE* stat = std::fopen(stat_path.c_str(), "r")) {
            char line[512] = {};
            const std::size_t n = std::fread(line, 1, sizeof line - 1, stat);
            std::fclose(stat);
            const std::string text(line, n);
            const std::size_t close = text.rfind(')');
            ASSERT_NE(close, std::string::npos);
            const char state = text.size() > close + 2 ? text[close + 2] : '?';
            EXPECT_TRUE(state == 'Z' || state == 'X') << "grandchild " << grandchild << " is " << state;
            if (state != 'Z' && state != 'X') ::kill(grandchild, SIGKILL);
        }
    }
}

struct StreamCase {
    const char* name;
    // Run by sh; "$1" names a file the sink makes once the first piece came.
    const char* script;
    std::uint64_t output_cap;
    std::uint64_t deadline_seconds;
    bool interrupt_after_output;  // the user stops the call once the child printed
    const char* output_start;     // what the output begins with
    std::size_t output_size;
    const char* errors;
    int exit_status;  // -1: killed
    bool output_cut;
    bool timed_out;
    bool interrupted;
    // The child waits for the caller to have seen its first piece: the whole-output form would
    // wait for a child that waits for it.
    bool answers_while_running;
};

class ChildStream : public testing::TestWithParam<StreamCase> {};

// The streaming form hands over the output as it comes, with every rule of the whole-output
// form: the cap (exactly its bytes), the deadline, Ctrl-C, a failed child, standard error. Each
// row is run both ways, and the two must agree.
TEST_P(ChildStream, PiecesArriveAsWrittenUnderTheSameRules) {
    const StreamCase& c = GetParam();
    char flag_template[] = "/tmp/tolvo-child-stream-XXXXXX";
    ASSERT_NE(::mkdtemp(flag_template), nullptr);
    const std::string flag = std::string(flag_template) + "/seen";
    const std::vector<std::string> argv{"sh", "-c", c.script, "sh", flag};
    ChildRunOptions options;
    options.standard_error = ChildStderr::Capture;
    options.output_cap = c.output_cap;
    options.deadline_seconds = c.deadline_seconds;

    std::string streamed;
    std::size_t pieces = 0;
    const ChildOutputSink sink = [&](std::string_view piece) {
        EXPECT_FALSE(piece.empty());
        if (pieces++ == 0) std::fclose(std::fopen(flag.c_str(), "w"));
        streamed.append(piece);
    };
    // The user stops the call once the child has printed (it makes "$1.printed" after its output):
    // the check answers no once more after it sees the mark, so that the output already written
    // is read first.
    struct StopAfterPrinting {
        std::string mark;
        int asked_since = 0;
    };
    const InterruptCheck stop_after_printing = [](void* context) {
        auto* stop = static_cast<StopAfterPrinting*>(context);
        if (stop->asked_since == 0 && ::access(stop->mark.c_str(), F_OK) != 0) return false;
        return ++stop->asked_since > 1;
    };
    const auto run_with = [&](auto&& start) {
        if (!c.interrupt_after_output) return start();
        StopAfterPrinting stop{flag + ".printed"};
        InterruptWatch watch(stop_after_printing, &stop);
        ChildRun each = start();
        std::remove(stop.mark.c_str());
        return each;
    };
    const ChildRun run = run_with([&] { return stream_child_process("/bin/sh", false, argv, "", sink, options); });
    std::remove(flag.c_str());

    const auto expect_outcome = [&c](const ChildRun& each, const std::string& output) {
        EXPECT_EQ(each.start_error, 0);
        EXPECT_EQ(each.wait_error, 0);
        EXPECT_EQ(output.size(), c.output_size);
        EXPECT_EQ(output.substr(0, std::string_view(c.output_start).size()), c.output_start);
        EXPECT_EQ(each.errors, c.errors);
        if (c.exit_status < 0) {
            EXPECT_TRUE(WIFSIGNALED(each.status)) << exit_status_text(each.status);
        } else {
            ASSERT_TRUE(WIFEXITED(each.status)) << exit_status_text(each.status);
            EXPECT_EQ(WEXITSTATUS(each.status), c.exit_status);
        }
        EXPECT_EQ(each.output_cut, c.output_cut);
        EXPECT_EQ(each.timed_out, c.timed_out);
        EXPECT_EQ(each.interrupted, c.interrupted);
        EXPECT_EQ(each.succeeded(), c.exit_status == 0 && !c.output_cut && !c.timed_out && !c.interrupted);
    };
    expect_outcome(run, streamed);
    EXPECT_TRUE(run.output.empty());
    EXPECT_EQ(pieces == 0, c.output_size == 0);
    if (c.answers_while_running) {
        ::rmdir(flag_template);
        return;
    }

    const ChildRun whole = run_with([&] { return run_child_process("/bin/sh", false, argv, "", options); });
    ::rmdir(flag_template);
    expect_outcome(whole, whole.output);
    EXPECT_EQ(whole.output, streamed);
    EXPECT_EQ(child_cut_short(whole, options), child_cut_short(run, options));
}

constexpr std::uint64_t kNoCap = std::numeric_limits<std::uint64_t>::max();

INSTANTIATE_TEST_SUITE_P(
    Cases, ChildStream,
    testing::Values(
        StreamCase{"PiecesWithPauses", "printf one; sleep 0.1; printf two; sleep 0.1; printf three", kNoCap, 0,
                   false, "onetwothree", 11, "", 0, false, false, false, false},
        // Only a caller that saw the first piece before the child's end lets it go on; a reader
        // that waited for the end would see the child give up with 7.
        StreamCase{"SeenBeforeTheChildGoesOn",
                   "printf first; i=0; while [ ! -e \"$1\" ]; do i=$((i+1)); [ $i -gt 1000 ] && exit 7; "
                   "sleep 0.01; done; printf second",
                   kNoCap, 0, false, "firstsecond", 11, "", 0, false, false, false, true},
        StreamCase{"MoreThanAPipeHolds", "head -c 300000 /dev/zero | tr '\\0' z", kNoCap, 0, false, "zzzz", 300000,
                   "", 0, false, false, false, false},
        StreamCase{"FailsAfterSomeOutput", "printf partial; sleep 0.1; echo broken >&2; exit 3", kNoCap, 0, false,
                   "partial", 7, "broken\n", 3, false, false, false, false},
        StreamCase{"CapReachedMidStream", "printf 12345; sleep 0.1; exec yes", 100000, 0, false, "12345y\ny\n",
                   100000, "", -1, true, false, false, false},
        StreamCase{"DeadlinePassesMidStream", "printf before; exec sleep 30", kNoCap, 1, false, "before", 6, "", -1,
                   false, true, false, false},
        StreamCase{"InterruptedMidStream", "printf before; : >\"$1.printed\"; exec sleep 30", kNoCap, 0, true, "before", 6, "", -1,
                   false, false, true, false},
        StreamCase{"NoOutputAtAll", "exit 0", kNoCap, 0, false, "", 0, "", 0, false, false, false, false}),
    [](const testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

// Entries set for the child replace the host's own of the same name rather than add a second.
TEST(ChildProcess, EnvironmentEntriesAreSetOverTheHosts) {
    ASSERT_EQ(::setenv("TOLVO_CHILD_KEPT", "kept", 1), 0);
    ASSERT_EQ(::setenv("TOLVO_CHILD_SET", "host", 1), 0);
    ChildRunOptions options;
    options.environment = {"TOLVO_CHILD_SET=child=1", "TOLVO_CHILD_NEW="};
    const ChildRun run = run_child_process(
        "/bin/sh", false,
        {"sh", "-c", "echo \"$TOLVO_CHILD_KEPT|$TOLVO_CHILD_SET|${TOLVO_CHILD_NEW-unset}\"; env | grep -c ^TOLVO_CHILD_"},
        "", options);
    const ChildRun plain = run_child_process("/bin/sh", false, {"sh", "-c", "echo \"$TOLVO_CHILD_SET\""}, "");
    ::unsetenv("TOLVO_CHILD_KEPT");
    ::unsetenv("TOLVO_CHILD_SET");
    EXPECT_TRUE(run.succeeded());
    EXPECT_EQ(run.output, "kept|child=1|\n3\n");
    EXPECT_EQ(plain.output, "host\n");
}

// With SIGCHLD ignored the system reaps children itself and the wait fails: a program that failed
// must not read as one that succeeded.
TEST(ChildProcess, AWaitThatFailsIsNoSuccess) {
    struct sigaction ignore {}, saved {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ASSERT_EQ(sigaction(SIGCHLD, &ignore, &saved), 0);
    const ChildRun run = run_script("exit 1", "");
    sigaction(SIGCHLD, &saved, nullptr);
    EXPECT_EQ(run.start_error, 0);
    EXPECT_EQ(run.wait_error, ECHILD);
    EXPECT_FALSE(run.succeeded());
}

TEST(ChildProcess, ExitStatusTexts) {
    EXPECT_EQ(exit_status_text(run_script("exit 3", "").status), "exit status: 3");
    EXPECT_EQ(exit_status_text(run_script("kill -9 $$", "").status), "signal: 9");
}

}  // namespace
}  // namespace tolvo
