// Commands prefixed with a mounted environment or a registered library, run end to end through
// the driver: the programs are small scripts written into a temporary directory, the library a
// fake that answers with a text describing the call it received.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <optional>

#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/value/text.h"
#include "exec/commands/env_arguments.h"
#include "exec/commands/env_command.h"
#include "exec/commands/environment_run.h"
#include "exec/commands/shell_filter.h"
#include "formats/json/adapter.h"
#include "support/query_lines.h"

namespace tolvo {
namespace {

namespace fs = std::filesystem;

constexpr const char* kBooks = R"({"store": {"book": [{"title": "ann", "n": 1}, {"title": "bob", "n": 2}]},
                                   "lists": [[1, "x"], [2]]})";

void write_file(const fs::path& path, const std::string& text, bool executable) {
    std::ofstream(path) << text;
    fs::permissions(path, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
}

// A directory of programs and, beside it, a program that must never run from it: it leaves a
// marker file when it does.
class Programs {
public:
    Programs() {
        char pattern[] = "/tmp/tolvo-env-XXXXXX";
        root_ = mkdtemp(pattern);
        dir_ = root_ / "bin";
        fs::create_directories(dir_ / "sub");
        const std::string marker = "#!/bin/sh\ntouch '" + (root_ / "ran").string() + "'\n";
        write_file(root_ / "outside", marker, true);
        write_file(dir_ / "sub" / "prog", marker, true);
        write_file(dir_ / "args", "#!/bin/sh\nprintf '[%s]' \"$@\"\n", true);
        write_file(dir_ / "upper", "#!/bin/sh\ntr a-z A-Z\n", true);
        // Ends after 10 seconds, so that an exchange that stalls fails instead of hanging.
        write_file(dir_ / "upper10", "#!/bin/sh\ntimeout 10 tr a-z A-Z\n", true);
        write_file(dir_ / "input", "#!/bin/sh\nprintf '<%s>' \"$(cat)\"\n", true);
        write_file(dir_ / "fail", "#!/bin/sh\nexit 1\n", true);
        write_file(dir_ / "quit", "#!/bin/sh\nexit 127\n", true);
        write_file(dir_ / "noexec", "#!/bin/sh\necho no\n", false);
        write_file(dir_ / "lines", "#!/bin/sh\nprintf 'a\\r\\r\\n\\nb\\n'\n", true);
        write_file(dir_ / "empty", "#!/bin/sh\ncat >/dev/null\n", true);
        write_file(dir_ / "twolf", "#!/bin/sh\nprintf 'x\\n\\n'\n", true);
        write_file(dir_ / "crlf", "#!/bin/sh\nprintf 'x\\r\\n'\n", true);
        write_file(dir_ / "cr", "#!/bin/sh\nprintf 'x\\r'\n", true);
        write_file(root_ / "fmt.sh", "#!/bin/sh\nprintf 'fmt%s' \"$@\"\n", true);
        write_file(dir_ / "warn", "#!/bin/sh\necho \"warned $1\" >&2\necho out\n", true);
        // A shell that notes the words it was started with, one a line, then runs them with sh.
        write_file(root_ / "noting-shell",
                   "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" + (root_ / "shell-words").string() +
                       "'\nexec /bin/sh \"$@\"\n",
                   true);
    }
    Programs(const Programs&) = delete;
    Programs& operator=(const Programs&) = delete;
    ~Programs() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    std::string dir() const { return dir_.string(); }
    std::string single() const { return (root_ / "fmt.sh").string(); }
    bool outside_ran() const { return fs::exists(root_ / "ran"); }
    std::string noting_shell() const { return (root_ / "noting-shell").string(); }
    // The words the noting shell was started with, one a line; empty when it never ran.
    std::string shell_words() const {
        std::ifstream in(root_ / "shell-words");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    fs::path root_;
    fs::path dir_;
};

// Answers "show" with a text of what it received; "soft" and "fatal" fail; "echo" gives back its
// input; "values" gives back its positional values.
class FakeLibrary final : public RunLibrary {
public:
    explicit FakeLibrary(std::string name) : name_(std::move(name)) {}
    std::string name() const override { return name_; }
    std::expected<FunctionSpec, std::string> function_spec(std::string_view function) const override {
        if (function == "nospec") return std::unexpected("lib: nospec is not declared");
        // Any other option is accepted as written.
        FunctionSpec spec;
        spec.options = {{"ignore-case", "-i", false},
                        {"name", std::nullopt, true},
                        {"ignore", std::nullopt, false},
                        {"*", std::nullopt, false}};
        return spec;
    }
    std::expected<Value, LibraryFailure> call(std::string_view function, const LibraryCall& call) const override {
        if (function == "soft") return std::unexpected(LibraryFailure{false, "soft failure"});
        if (function == "fatal") return std::unexpected(LibraryFailure{true, "boom"});
        if (function == "echo") return call.input.value_or(Value());
        if (function == "values") return make_list_value(call.positional);
        std::string text;
        for (const Value& value : call.positional) text += "(" + value_to_string(value) + ")";
        for (const auto& [name, value] : call.options)
            text += " " + name + (value ? "=" + value_to_string(*value) : std::string());
        text += call.input ? " in " + value_to_string(*call.input) : std::string(" no input");
        return Value::make_text(std::move(text));
    }

private:
    std::string name_;
};

class EnvCommand : public ::testing::Test {
protected:
    RunOptions options() const {
        RunOptions out;
        out.environments = {{"e", programs_.dir(), false}, {"f", programs_.single(), false}, {"s", "", true},
                            {"lib", programs_.dir(), false}};
        out.libraries = {std::make_shared<FakeLibrary>("lib")};
        return out;
    }
    std::vector<std::string> run(const std::string& query) const { return run_lines(query, kBooks, options()); }

    Programs programs_;
};

using Lines = std::vector<std::string>;

TEST_F(EnvCommand, ArgumentsReachTheProgramAsItsVectorOptionsFirst) {
    EXPECT_EQ(run("/store/book/* | e:args(\"lit\"; ::title; 7; -i --name=::title -n=::n --)"),
              (Lines{"[-i][--name=ann][-n][1][--][lit][ann][7]", "[-i][--name=bob][-n][2][--][lit][bob][7]"}));
    // An operand that yields several values gives its first; one that yields none the empty text.
    EXPECT_EQ(run("/store | e:args(/book/*::title; ::missing; 2.5; @(1; \"x\"))"), (Lines{"[ann][][2.5][1, x]"}));
}

TEST_F(EnvCommand, ValuesNeverBecomeShellSyntax) {
    constexpr const char* kHostile = R"json({"a": {"t": "x; touch /tmp/tolvo-spliced $(echo y)"}})json";
    EXPECT_EQ(run_lines("/a | e:args(::t)", kHostile, options()), (Lines{"[x; touch /tmp/tolvo-spliced $(echo y)]"}));
    EXPECT_EQ(run_lines("/a | s:printf(\"<%s>\"; ::t)", kHostile, options()),
              (Lines{"<x; touch /tmp/tolvo-spliced $(echo y)>"}));
    EXPECT_FALSE(fs::exists("/tmp/tolvo-spliced"));
}

TEST_F(EnvCommand, PerCapsaInputIsTheTopicOrTheNodeName) {
    EXPECT_EQ(run("/store/book/*::title | e:upper"), (Lines{"ANN", "BOB"}));
    EXPECT_EQ(run("/store/book/* | e:input"), (Lines{"<0>", "<1>"}));
    // The root has no name: the program reads an empty input.
    EXPECT_EQ(run(". | e:input"), (Lines{"<>"}));
    EXPECT_EQ(run("/store | @(/book/*::title) | e:input"), (Lines{"<ann, bob>"}));
}

// Inputs larger than a pipe holds, to a program that writes as it reads: the exchange once
// deadlocked here (a blocking write waiting on the child, the child waiting on its output).
TEST_F(EnvCommand, InputsLargerThanAPipeReachAnEchoingProgram) {
    const std::string word(200000, 'q');
    const std::string upper(200000, 'Q');
    const std::string one = "{\"t\": \"" + word + "\"}";
    EXPECT_EQ(run_lines("/t:: | e:upper10", one.c_str(), options()), (Lines{upper}));
    std::string many = "{\"w\": [";
    for (int i = 0; i < 40000; ++i) many += i ? ", \"abcdef\"" : "\"abcdef\"";
    many += "]}";
    EXPECT_EQ(run_lines("/w/*:: @| e:upper10", many.c_str(), options()), Lines(40000, "ABCDEF"));
}

TEST_F(EnvCommand, PerCapsaOutputLosesOneLineEnd) {
    EXPECT_EQ(run("/store | e:twolf"), (Lines{"x\n"}));
    EXPECT_EQ(run("/store | e:crlf"), (Lines{"x"}));
    EXPECT_EQ(run("/store | e:cr"), (Lines{"x\r"}));
}

TEST_F(EnvCommand, AProgramThatFailsGivesNullPerCapsaAndFailsTheRunOverTheContext) {
    EXPECT_EQ(run("/store/book/*::title | e:fail"), (Lines{"", ""}));
    // In the exec kind 127 is an ordinary failure.
    EXPECT_EQ(run("/store/book/*::title | e:quit"), (Lines{"", ""}));
    EXPECT_EQ(run("/store/book/*::title @| e:fail"),
              (Lines{"error: refused: environment 'e': 'fail' failed (exit status: 1)"}));
}

TEST_F(EnvCommand, OverTheContextEachOutputLineIsACapsa) {
    EXPECT_EQ(run("/store/book/*::title @| e:upper"), (Lines{"ANN", "BOB"}));
    // One line per capsa: a List as its JSON text, a node without topic as its name.
    EXPECT_EQ(run("/store/book/* | @(::title; ::n) @| e:input"), (Lines{"<[\"ann\", 1]", "[\"bob\", 2]>"}));
    EXPECT_EQ(run("/store/book/* @| e:input"), (Lines{"<0", "1>"}));
    EXPECT_EQ(run("/store @| e:lines"), (Lines{"a", "", "b"}));
    EXPECT_EQ(run("/store @| e:empty"), Lines{});
    // An empty context still runs the program once, with nothing on its standard input.
    EXPECT_EQ(run("/nothing @| e:input(\"x\")"), (Lines{"<>"}));
    // The arguments are evaluated once, at the first capsa's node.
    EXPECT_EQ(run("/store/book/*::title @| e:args(::title; --all)"), (Lines{"[--all][ann]"}));
}

TEST_F(EnvCommand, ProgramsThatCannotRunFailTheRunNamingThem) {
    const std::string dir = programs_.dir();
    EXPECT_EQ(run("/store | e:missing"),
              (Lines{"error: refused: not yet supported: environment 'e' has no command 'missing' (exec:" + dir + ")"}));
    EXPECT_EQ(run("/store @| e:sub"),
              (Lines{"error: refused: not yet supported: environment 'e' has no command 'sub' (exec:" + dir + ")"}));
    EXPECT_EQ(run("/store | e:noexec"), (Lines{"error: refused: environment 'e': cannot run 'noexec': Permission denied"}));
    EXPECT_EQ(run("/store | s:nosuchprogramhere"),
              (Lines{"error: refused: environment 's' has no command 'nosuchprogramhere' (shell: command not found)"}));
    EXPECT_EQ(run("/store | zz:prog"),
              (Lines{"error: not yet supported: environment 'zz' is not mounted; from Python no call mounts an "
                     "environment, so 'zz:' commands cannot run here"}));
}

TEST_F(EnvCommand, ASingleProgramAnswersToItsFileNameAndItsStem) {
    EXPECT_EQ(run("/store | f:fmt(1)"), (Lines{"fmt1"}));
    EXPECT_EQ(run("/store | f:other"), (Lines{"error: refused: not yet supported: environment 'f' has one command, "
                                              "'fmt' (exec:" + programs_.single() + "), not 'other'"}));
    const EnvironmentRecord single{"f", programs_.single(), false};
    const EnvironmentOutcome outcome = run_in_environment(single, "fmt.sh", {"2"}, "");
    ASSERT_TRUE(std::holds_alternative<EnvironmentOutput>(outcome));
    EXPECT_EQ(std::get<EnvironmentOutput>(outcome).text, "fmt2");
}

class ProgramNameRefused : public ::testing::TestWithParam<const char*> {};

TEST_P(ProgramNameRefused, NothingOutsideTheDirectoryStarts) {
    Programs programs;
    const EnvironmentRecord env{"e", programs.dir(), false};
    const std::string name = GetParam();
    const EnvironmentOutcome outcome = run_in_environment(env, name, {}, "");
    ASSERT_TRUE(std::holds_alternative<EnvironmentUnavailable>(outcome));
    EXPECT_EQ(std::get<EnvironmentUnavailable>(outcome).message,
              "not yet supported: environment 'e' has no command '" + name + "' (exec:" + programs.dir() + ")");
    EXPECT_FALSE(programs.outside_ran());
}

INSTANTIATE_TEST_SUITE_P(EnvCommand, ProgramNameRefused,
                         ::testing::Values("../outside", "sub/prog", "sub", ".", "..", "", "/bin/sh",
                                           "./args"));

TEST_F(EnvCommand, LibraryFunctionsGetValuesAndMatchedOptions) {
    // A node capsa hands its record; an operand of several values gives their List.
    EXPECT_EQ(run("/store/book/* | lib:show(\"lit\"; ::title; ::missing; -i --name=::n --other -q=1 --ignore)"),
              (Lines{"(lit)(ann)() ignore-case name=1 other q=1 ignore in %(name = \"0\"; text = null)",
                     "(lit)(bob)() ignore-case name=2 other q=1 ignore in %(name = \"1\"; text = null)"}));
    EXPECT_EQ(run("/store | lib:show(/book/*::title)"),
              (Lines{"(@(\"ann\"; \"bob\")) in %(name = \"store\"; text = null)"}));
    EXPECT_EQ(run("/store/book/*::title | lib:show"), (Lines{" in ann", " in bob"}));
    // Naming the topic itself withholds the input; inside a larger expression it does not.
    EXPECT_EQ(run("/store/book/*::title | lib:show($_)"), (Lines{"(ann) no input", "(bob) no input"}));
    EXPECT_EQ(run("/store/book/*::title | lib:show(--name=$_)"),
              (Lines{" name=ann no input", " name=bob no input"}));
    EXPECT_EQ(run("/store/book/*::title | lib:show(@($_))"),
              (Lines{"(@(\"ann\")) in ann", "(@(\"bob\")) in bob"}));
}

TEST_F(EnvCommand, LibraryFailures) {
    // Not fatal: that capsa gets Null and nothing is recorded.
    EXPECT_EQ(run("/store/book/*::title | lib:soft"), (Lines{"", ""}));
    EXPECT_EQ(run("/store/book/*::title | lib:fatal"), (Lines{"error: refused: boom"}));
    EXPECT_EQ(run("/store/book/*::title @| lib:soft"), (Lines{"error: refused: lib:soft: soft failure"}));
    // A command without a declaration is refused before the run, with the library's own words.
    EXPECT_EQ(run("/store/book/*::title | lib:nospec"), (Lines{"error: not yet supported: lib: nospec is not declared"}));
    EXPECT_EQ(run("/nothing | lib:nospec"), (Lines{"error: not yet supported: lib: nospec is not declared"}));
}

TEST_F(EnvCommand, LibraryOverTheContext) {
    // One capsa holding a List hands the List itself; several capsae a List of their values.
    EXPECT_EQ(run("/store | @(/book/*::title) @| lib:echo"), (Lines{"ann", "bob"}));
    EXPECT_EQ(run("/store/book/* | @(::title) @| lib:echo"), (Lines{"@(\"ann\")", "@(\"bob\")"}));
    EXPECT_EQ(run("/store/book/*::title @| lib:show(::title)"), (Lines{"(ann) in @(\"ann\"; \"bob\")"}));
    EXPECT_EQ(run("/store/book/* @| lib:echo"), (Lines{"%(name = \"0\"; text = null)", "%(name = \"1\"; text = null)"}));
    EXPECT_EQ(run("/store/book/* @| lib:show"),
              (Lines{" in @%(@(name; text); %(\"0\"; null); %(\"1\"; null))"}));
    EXPECT_EQ(run("/store/book/*::title @| lib:values"), Lines{});
    EXPECT_EQ(run("/store/book/*::title @| lib:values(1; 2)"), (Lines{"1", "2"}));
    EXPECT_EQ(run("/store/book/*::title @| lib:show($_)"), (Lines{"(@(\"ann\"; \"bob\")) no input"}));
}

TEST_F(EnvCommand, WhatTheArgumentsReadJoinsTheProvenance) {
    auto parsed = parse_json(kBooks);
    auto query = parse_query_text("/store | e:args(/book/1::title) | lib:show(/book/0::title)");
    ASSERT_TRUE(parsed && query);
    const NodeId book = parsed->children_named(parsed->children_named(parsed->root(), "store").at(0), "book").at(0);
    const NodeId first = parsed->children_named(book, "0").at(0);
    const NodeId second = parsed->children_named(book, "1").at(0);
    push_run_frame(options());
    QueryRunOutcome outcome = drive_query(*query, *parsed, parsed->root());
    pop_run_frame();
    EXPECT_FALSE(take_run_error());
    ASSERT_EQ(outcome.capsae.size(), 1u);
    std::vector<NodeId> nodes;
    for (const ProvenanceEntry& entry : outcome.capsae.front().provenance.entries) nodes.push_back(entry.node);
    EXPECT_NE(std::find(nodes.begin(), nodes.end(), first), nodes.end());
    EXPECT_NE(std::find(nodes.begin(), nodes.end(), second), nodes.end());
}

TEST_F(EnvCommand, ALibraryWinsOverAnEnvironmentOfTheSameName) {
    EXPECT_EQ(run("/store/book/*::title | lib:args(1)"), (Lines{"(1) in ann", "(1) in bob"}));
}

TEST(EnvCommandFrame, AnUnmountedPrefixIsReportedWhenTheCommandRuns) {
    auto parsed = parse_json(kBooks);
    ASSERT_TRUE(parsed);
    JsonAdapter adapter(std::move(*parsed));
    push_run_frame();
    const StageContext context{adapter};
    CapsaList capsae;
    capsae.push_back(new_capsa(adapter.root(), std::nullopt));
    const CapsaList out = env_command(Command{"zz:prog", {}}, std::move(capsae), context);
    pop_run_frame();
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(take_run_error(), "environment 'zz' is not mounted; from Python no call mounts an environment, so "
                                "'zz:' commands cannot run here");
}

TEST(EnvCommandFrame, ArgumentVectorsOfOptions) {
    EXPECT_EQ(build_command_args({"p"}, {{"-i", std::nullopt}, {"-n", "3"}, {"--x", "y"}, {"-", "v"}, {"--", std::nullopt}}),
              (std::vector<std::string>{"-i", "-n", "3", "--x=y", "-", "v", "--", "p"}));
    EXPECT_FALSE(split_environment_prefix("e:"));
    EXPECT_FALSE(split_environment_prefix(":e"));
    EXPECT_FALSE(split_environment_prefix("plain"));
    EXPECT_EQ(split_environment_prefix("e:a:b")->second, "a:b");
}

// Ranges are refused by the parser for prefixed commands today; the evaluators still give them
// their two forms for a call built otherwise.
TEST(EnvCommandFrame, RangeArgumentsInBothForms) {
    auto parsed = parse_json("{}");
    ASSERT_TRUE(parsed);
    JsonAdapter adapter(std::move(*parsed));
    const StageContext stage{adapter};
    const OperandScope scope;
    const ArgumentContext context{stage, adapter.root(), scope};
    struct Case {
        ArgRange range;
        const char* text;
        const char* value;
    };
    const Case cases[] = {{{true, 1, true, 5}, "1..5", "@(1; 5)"},
                          {{false, 0, true, 5}, "..5", "@(null; 5)"},
                          {{true, -3, true, 2}, "-3..2", "@(-3; 2)"},
                          {{true, 4, false, 0}, "4..", "@(4; null)"}};
    for (const Case& c : cases) {
        const CommandArg arg{c.range};
        EXPECT_EQ(command_arg_text(arg, context), c.text);
        EXPECT_EQ(value_to_string(*command_arg_value(arg, context)), c.value);
        EXPECT_FALSE(command_option_text(arg, context));
    }
    // Pairs and options with a value reach neither form.
    const CommandArg named{ArgNamed{"delimiter", Value::make_text(";")}};
    EXPECT_FALSE(command_arg_value(named, context));
    EXPECT_FALSE(command_arg_text(named, context));
    EXPECT_FALSE(command_option_value(named, context));
}

// An adapter whose one node has a name, properties and, optionally, a default value.
class PropertyAdapter final : public Adapter {
public:
    explicit PropertyAdapter(std::optional<Value> text) : text_(std::move(text)) {}
    std::vector<NodeId> children(NodeId) const override { return {}; }
    std::optional<std::string> name(NodeId) const override { return "item"; }
    std::optional<NodeId> parent(NodeId) const override { return std::nullopt; }
    std::optional<Value> metadata(NodeId, std::string_view) const override { return std::nullopt; }
    std::optional<Value> default_value(NodeId) const override { return text_; }
    PropertyList properties(NodeId) const override {
        return {{"a", Value::make_int(1)}, {"name", Value::make_text("other")}, {"text", Value::make_text("prop")},
                {"b", Value::make_text("z")}};
    }

private:
    std::optional<Value> text_;
};

TEST(EnvCommandFrame, NodeRecordTakesTheTextPropertyOnlyWithoutADefaultValue) {
    EXPECT_EQ(value_to_string(node_record(PropertyAdapter(std::nullopt), 0)),
              "%(name = \"item\"; text = \"prop\"; a = 1; b = \"z\")");
    EXPECT_EQ(value_to_string(node_record(PropertyAdapter(Value::make_text("own")), 0)),
              "%(name = \"item\"; text = \"own\"; a = 1; b = \"z\")");
}

// SHELL set to `value` (unset for none) while the guard lives; the value found before comes back.
class ShellVariable {
public:
    explicit ShellVariable(const std::optional<std::string>& value) {
        if (const char* before = std::getenv("SHELL")) before_ = before;
        if (value) ::setenv("SHELL", value->c_str(), 1);
        else ::unsetenv("SHELL");
    }
    ShellVariable(const ShellVariable&) = delete;
    ShellVariable& operator=(const ShellVariable&) = delete;
    ~ShellVariable() {
        if (before_) ::setenv("SHELL", before_->c_str(), 1);
        else ::unsetenv("SHELL");
    }

private:
    std::optional<std::string> before_;
};

std::string outcome_text(const EnvironmentOutcome& outcome) {
    if (const auto* output = std::get_if<EnvironmentOutput>(&outcome)) return "output: " + output->text;
    if (const auto* failed = std::get_if<EnvironmentFailed>(&outcome)) return "failed: " + failed->message;
    return "unavailable: " + std::get<EnvironmentUnavailable>(outcome).message;
}

enum class ShellSetting { Unset, Noting, Empty, NotUtf8 };

struct ShellCase {
    const char* label;
    ShellSetting setting;
    const char* outcome;
    bool noting_shell_runs;
};

class ShellOfTheShellKind : public ::testing::TestWithParam<ShellCase> {};

TEST_P(ShellOfTheShellKind, IsReadFromShellAtEveryRun) {
    const ShellCase& c = GetParam();
    Programs programs;
    std::optional<std::string> value;
    if (c.setting == ShellSetting::Noting) value = programs.noting_shell();
    if (c.setting == ShellSetting::Empty) value = "";
    if (c.setting == ShellSetting::NotUtf8) value = programs.noting_shell() + "\xff";
    const ShellVariable shell(value);
    const EnvironmentRecord env{"s", "", true};
    EXPECT_EQ(outcome_text(run_in_environment(env, "printf", {"[%s]", "a b", "$HOME"}, "")), c.outcome);
    if (c.noting_shell_runs)
        EXPECT_EQ(programs.shell_words(), programs.noting_shell() + "\n-c\n\"$0\" \"$@\"\nprintf\n[%s]\na b\n$HOME\n");
    else
        EXPECT_EQ(programs.shell_words(), "");
}

INSTANTIATE_TEST_SUITE_P(
    EnvCommand, ShellOfTheShellKind,
    ::testing::Values(ShellCase{"unset", ShellSetting::Unset, "output: [a b][$HOME]", false},
                      ShellCase{"noting", ShellSetting::Noting, "output: [a b][$HOME]", true},
                      ShellCase{"empty", ShellSetting::Empty,
                                "unavailable: environment 's': cannot run 'printf': No such file or directory", false},
                      ShellCase{"not_utf8", ShellSetting::NotUtf8, "output: [a b][$HOME]", false}),
    [](const ::testing::TestParamInfo<ShellCase>& info) { return std::string(info.param.label); });

TEST(ShFilter, StartsShWhateverShellSays) {
    Programs programs;
    const ShellVariable shell(programs.noting_shell());
    const std::expected<ShellRun, std::string> run = run_sh_filter("printf '%s' \"$1\"", {"x y"}, std::nullopt);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->output, std::optional<std::string>("x y"));
    EXPECT_EQ(programs.shell_words(), "");
}

// What reached standard error while `body` ran in a forked process of the test whose standard
// error is a pipe, and how that process ended (exit code 0 when the body answered true).
struct ForkedRun {
    std::string standard_error;
    int status = -1;
};

ForkedRun run_with_stderr_captured(const std::function<bool()>& body) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::dup2(fds[1], 2);
        ::close(fds[1]);
        ::_exit(body() ? 0 : 1);
    }
    ::close(fds[1]);
    ForkedRun out;
    char buffer[256];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        out.standard_error.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    ::waitpid(pid, &out.status, 0);
    return out;
}

struct StderrCase {
    const char* label;
    // Runs a child that writes "warned w" to its standard error and "out" to its output; true when
    // the output came back as "out".
    std::function<bool(const Programs&)> run;
};

class ChildStandardError : public ::testing::TestWithParam<StderrCase> {};

TEST_P(ChildStandardError, ReachesTheHostsOwn) {
    Programs programs;
    const ShellVariable shell(std::nullopt);
    const ForkedRun run = run_with_stderr_captured([&] { return GetParam().run(programs); });
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    EXPECT_EQ(run.standard_error, "warned w\n");
}

// The program's output as it printed it; removing the line end is the caller's business.
bool gives_out(const EnvironmentOutcome& outcome) { return outcome_text(outcome) == "output: out\n"; }

INSTANTIATE_TEST_SUITE_P(
    EnvCommand, ChildStandardError,
    ::testing::Values(
        StderrCase{"exec_directory",
                   [](const Programs& p) {
                       return gives_out(run_in_environment({"e", p.dir(), false}, "warn", {"w"}, "in"));
                   }},
        StderrCase{"exec_single",
                   [](const Programs& p) {
                       return gives_out(run_in_environment({"e", p.dir() + "/warn", false}, "warn", {"w"}, ""));
                   }},
        StderrCase{"shell_kind",
                   [](const Programs&) {
                       return gives_out(run_in_environment({"s", "", true}, "sh",
                                                           {"-c", "echo \"warned $0\" >&2; echo out", "w"}, ""));
                   }},
        StderrCase{"sh_filter",
                   [](const Programs&) {
                       const std::expected<ShellRun, std::string> run =
                           run_sh_filter("echo \"warned $1\" >&2; echo out", {"w"}, std::string("in"));
                       return run && run->output == std::optional<std::string>("out");
                   }}),
    [](const ::testing::TestParamInfo<StderrCase>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace tolvo
