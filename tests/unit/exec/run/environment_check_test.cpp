#include "exec/run/environment_check.h"

#include <gtest/gtest.h>

#include "core/syntax/parse/parser.h"

namespace tolvo {
namespace {

class CountingLibrary final : public RunLibrary {
public:
    CountingLibrary(std::string name, std::optional<std::string> reason) : name_(std::move(name)), reason_(std::move(reason)) {}
    std::string name() const override { return name_; }
    std::optional<std::string> unusable_reason() const override {
        ++asked;
        return reason_;
    }
    mutable int asked = 0;

private:
    std::string name_;
    std::optional<std::string> reason_;
};

QueryEnvironmentUse use_of(bool shell, std::vector<std::string> names) {
    QueryEnvironmentUse use;
    use.uses_sh_command = shell;
    for (auto& n : names) use.commands.push_back({std::move(n), {}, false});
    return use;
}

std::string outcome(const QueryEnvironmentUse& use, const RunOptions& options, const LibraryCommandCheck& check = nullptr) {
    auto result = check_environment_use(use, options, check);
    return result ? "ok" : result.error().display();
}

const std::string kShell =
    "not yet supported: the sh(...) command runs external commands; from Python no call allows them, so sh(...) "
    "cannot run here";
const std::string kPyNotMounted =
    "not yet supported: environment 'py' is not mounted; from Python no call mounts an environment, so 'py:' "
    "commands cannot run here";

TEST(EnvironmentCheck, PlainQueryPasses) { EXPECT_EQ(outcome(use_of(false, {}), RunOptions{}), "ok"); }

TEST(EnvironmentCheck, ShellNeedsPermissionOrShellEnvironment) {
    EXPECT_EQ(outcome(use_of(true, {}), RunOptions{}), kShell);
    RunOptions allowed;
    allowed.allow_shell = true;
    EXPECT_EQ(outcome(use_of(true, {}), allowed), "ok");
    RunOptions shell_env;
    shell_env.environments.push_back({"tools", "", true});
    EXPECT_EQ(outcome(use_of(true, {}), shell_env), "ok");
}

TEST(EnvironmentCheck, ShellCheckComesFirst) { EXPECT_EQ(outcome(use_of(true, {"py:clean"}), RunOptions{}), kShell); }

TEST(EnvironmentCheck, UnmountedPrefixNamesItThreeTimes) {
    EXPECT_EQ(outcome(use_of(false, {"py:clean"}), RunOptions{}), kPyNotMounted);
}

TEST(EnvironmentCheck, MountedEnvironmentPasses) {
    RunOptions options;
    options.environments.push_back({"py", "/opt/py", false});
    EXPECT_EQ(outcome(use_of(false, {"py:clean", "py:a:b"}), options), "ok");
}

TEST(EnvironmentCheck, LibraryWinsOverEnvironmentAndIsAskedOnce) {
    auto library = std::make_shared<CountingLibrary>("py", std::nullopt);
    RunOptions options;
    options.libraries.push_back(library);
    options.environments.push_back({"py", "/opt/py", false});
    std::vector<std::string> programs;
    auto check = [&](const RunLibrary&, std::string_view program, const EnvironmentCommandUse&, bool) {
        programs.emplace_back(program);
        return std::optional<std::string>();
    };
    EXPECT_EQ(outcome(use_of(false, {"py:a", "py:b:c", "py:d"}), options, check), "ok");
    EXPECT_EQ(library->asked, 1);
    EXPECT_EQ(programs, (std::vector<std::string>{"a", "b:c", "d"}));
}

TEST(EnvironmentCheck, LibraryRefusals) {
    RunOptions refusing;
    refusing.libraries.push_back(std::make_shared<CountingLibrary>("py", "no interpreter"));
    EXPECT_EQ(outcome(use_of(false, {"py:a"}), refusing),
              "not yet supported: library 'py' is not usable here: no interpreter");
    RunOptions usable;
    usable.libraries.push_back(std::make_shared<CountingLibrary>("py", std::nullopt));
    auto check = [](const RunLibrary&, std::string_view program, const EnvironmentCommandUse&, bool) {
        return program == "bad" ? std::optional<std::string>("py has no program 'bad'") : std::nullopt;
    };
    EXPECT_EQ(outcome(use_of(false, {"py:ok", "py:bad", "zz:x"}), usable, check),
              "not yet supported: py has no program 'bad'");
}

// The check over parsed queries: the walkers find `sh` and the prefixed commands wherever they stand.
TEST(EnvironmentCheck, OverParsedQueries) {
    auto check_text = [](const char* text, const RunOptions& options) {
        auto query = parse_query_text(text);
        EXPECT_TRUE(query) << text;
        if (!query) return std::string("unparsed");
        auto result = check_environments(*query, options, nullptr);
        return result ? std::string("ok") : result.error().display();
    };
    EXPECT_EQ(check_text("/a | .x(/b | sh)", RunOptions{}), kShell);
    EXPECT_EQ(check_text("/a[(/b | py:clean) = 1] | sh", RunOptions{}), kShell);
    EXPECT_EQ(check_text("/a @| py:clean", RunOptions{}), kPyNotMounted);
    EXPECT_EQ(check_text("/a | :clean", RunOptions{}), "ok");
    RunOptions mounted;
    mounted.environments.push_back({"py", "/opt/py", false});
    EXPECT_EQ(check_text("/a | .x(/b | py:clean)", mounted), "ok");
    mounted.allow_shell = true;
    EXPECT_EQ(check_text("/a | sh | py:clean", mounted), "ok");
}

}  // namespace
}  // namespace tolvo
