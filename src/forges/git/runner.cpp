#include "forges/git/runner.h"

#include <sys/wait.h>

#include "core/encoding/encoding.h"
#include "core/interrupt/interrupt.h"
#include "core/io/read_file.h"
#include "core/text/white_space.h"
#include "exec/run/frame.h"
#include "net/http/agent.h"
#include "net/http/body_text.h"

namespace tolvo::git {

std::string GitError::display() const {
    if (kind == Kind::Spawn) return "git: running git: " + system_error_text(error_number);
    return "git: " + message;
}

std::vector<std::string> git_argv(const std::string& dir, std::vector<std::string> args) {
    std::vector<std::string> argv{"git", "-C", dir, "-c", "core.quotepath=off"};
    argv.insert(argv.end(), std::make_move_iterator(args.begin()), std::make_move_iterator(args.end()));
    return argv;
}

const std::vector<std::string>& git_environment() {
    // Into a pipe git flushes after every commit or line; whole buffers take a fraction of
    // the writes, and every output here is read to its end, never answered line by line.
    static const std::vector<std::string> environment{"GIT_FLUSH=0"};
    return environment;
}

namespace {

// Runs `git -C DIR -c core.quotepath=off ARGS...`, its standard output kept or, given a sink,
// handed over; a run that did not succeed gives its failure.
std::expected<ChildRun, GitError> run_git(const std::string& dir, std::vector<std::string> args,
                                          std::string_view input, std::uint64_t cap,
                                          const ChildOutputSink* on_output, bool quiet_no_is_answer = false) {
    // A run that was stopped, or already failed, has its answer: git is not started for it, so a
    // walk that asks once per commit ends at once.
    if (interrupt_requested()) return std::unexpected(GitError{GitError::Kind::Failed, 0, kInterruptedText});
    if (run_failed()) return std::unexpected(GitError{GitError::Kind::Failed, 0, "the run failed before"});
    const std::string subcommand = args.empty() ? std::string() : args.front();
    std::vector<std::string> argv = git_argv(dir, std::move(args));
    ChildRunOptions options;
    options.standard_error = ChildStderr::Capture;
    options.output_cap = cap;
    options.environment = git_environment();
    ChildRun run = on_output == nullptr ? run_child_process("git", true, std::move(argv), input, options)
                                        : stream_child_process("git", true, std::move(argv), input, *on_output, options);
    if (run.start_error != 0) return std::unexpected(GitError{GitError::Kind::Spawn, run.start_error, {}});
    if (run.interrupted) return std::unexpected(GitError{GitError::Kind::Failed, 0, kInterruptedText});
    if (run.wait_error != 0)
        return std::unexpected(GitError{GitError::Kind::Failed, 0, "git " + subcommand + ": " +
                                                                       system_error_text(run.wait_error)});
    if (run.output_cut)
        return std::unexpected(GitError{GitError::Kind::TooLarge, 0, "git " + subcommand + ": output exceeds " +
                                                                         std::to_string(cap) + " bytes"});
    if (run.succeeded()) return run;
    if (quiet_no_is_answer && WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1 &&
        trim_white_space(run.errors).empty())
        return run;
    if (!is_utf8(run.errors)) return std::unexpected(GitError{GitError::Kind::Failed, 0, "(git's message is not UTF-8)"});
    // Quoted cut short: git's standard error may be of any size.
    std::string message = http::quoted_error(trim_white_space(run.errors));
    // A child that a signal ended, or that said nothing, is named by how it ended.
    if (message.empty()) message = "git " + subcommand + ": " + exit_status_text(run.status);
    return std::unexpected(GitError{GitError::Kind::Failed, 0, std::move(message)});
}

}  // namespace

std::expected<std::string, GitError> GitRunner::run(std::vector<std::string> args, std::string_view input,
                                                    std::uint64_t cap) const {
    std::expected<ChildRun, GitError> run = run_git(dir, std::move(args), input, cap, nullptr);
    if (!run) return std::unexpected(std::move(run.error()));
    return std::move(run->output);
}

std::expected<void, GitError> GitRunner::stream(std::vector<std::string> args, const ChildOutputSink& on_output,
                                                std::string_view input, std::uint64_t cap) const {
    std::expected<ChildRun, GitError> run = run_git(dir, std::move(args), input, cap, &on_output);
    if (!run) return std::unexpected(std::move(run.error()));
    return {};
}

std::expected<GitRunner::Verified, GitError> GitRunner::run_verified(std::vector<std::string> args) const {
    std::expected<ChildRun, GitError> run = run_git(dir, std::move(args), {}, kOutputCap, nullptr, true);
    if (!run) return std::unexpected(std::move(run.error()));
    return Verified{std::move(run->output), run->succeeded()};
}

std::expected<std::string, GitError> GitRunner::run_text(std::vector<std::string> args, std::string_view input) const {
    std::expected<std::string, GitError> output = run(std::move(args), input);
    if (!output) return output;
    std::string decoded;
    if (as_text(*output, decoded).data() == output->data()) return output;
    return decoded;
}

std::string_view as_text(std::string_view bytes, std::string& decoded) {
    if (is_utf8(bytes)) return bytes;
    decoded = decode_with_encoding(bytes, utf8_encoding(), EncodingChoice::Default).text;
    return decoded;
}

}  // namespace tolvo::git
