#include "exec/run/library_check.h"

#include <gtest/gtest.h>

#include "core/syntax/parse/parser.h"

namespace tolvo {
namespace {

using Kind = TopicBinding::Kind;

// A library of declared commands for the checks.
class DeclaredLibrary final : public RunLibrary {
public:
    std::string name() const override { return "t"; }
    std::expected<FunctionSpec, std::string> function_spec(std::string_view function) const override {
        FunctionSpec spec;
        spec.options.clear();
        spec.operands.clear();
        spec.result = "text";
        if (function == "grep") {
            // | or @| t:grep([text = $_]; pattern; [flags] (i|m); -i/--ignore-case --max=…)
            spec.topic = {Kind::AlwaysOperand, 0, {}};
            spec.operands = {{"text", {}, true}, {"pattern", {}, true}, {"flags", {"i", "m"}, false}};
            spec.options = {{"ignore-case", "-i", false}, {"max", std::nullopt, true}};
        } else if (function == "join") {
            spec.topic = {Kind::ShortOperand, 1, {}};
            spec.operands = {{"sep", {}, true}, {"items", {}, true}, {"...", {}, false}};
            spec.pipe = PipeKind::Aggregation;
        } else if (function == "emit") {
            spec.topic = {Kind::Option, 0, "input"};
            spec.operands = {{"what", {}, true}};
            spec.options = {{"input", std::nullopt, true}, {"*", std::nullopt, false}};
            spec.pipe = PipeKind::Plain;
            spec.result = "list";
        } else if (function == "none") {
            spec.topic = {Kind::Option, 0, "x"};
        } else {
            return std::unexpected("t has no command '" + std::string(function) + "'");
        }
        return spec;
    }
};

// The check of the first command stage of the query.
std::string check(const std::string& query_text) {
    auto query = parse_query_text(query_text);
    EXPECT_TRUE(query) << query_text << ": " << (query ? "" : query.error().display());
    if (!query || query->stages.empty()) return "no stage";
    const Stage& stage = query->stages.front();
    const Command* command = nullptr;
    if (const CmdStage* cmd = stage.as<CmdStage>()) command = &cmd->command;
    if (const AggStage* agg = stage.as<AggStage>()) command = &agg->command;
    if (!command) return "not a command";
    const std::string_view name = std::string_view(command->name).substr(command->name.find(':') + 1);
    std::optional<std::string> message =
        check_library_command(DeclaredLibrary{}, name, command->args, stage.is<AggStage>());
    return message.value_or("ok");
}

struct CheckCase {
    const char* query;
    const char* outcome;
};

class LibraryChecks : public ::testing::TestWithParam<CheckCase> {};

TEST_P(LibraryChecks, CompareTheCallWithItsDeclaration) { EXPECT_EQ(check(GetParam().query), GetParam().outcome); }

constexpr const char* kGrep =
    "; the synopsis: | or @| t:grep([text = $_]; pattern; [flags] (i|m); -i/--ignore-case --max=\u2026) \u2192 text";
constexpr const char* kJoin = "; the synopsis: @| t:join(sep; [items = $_]; \u2026) \u2192 text";
constexpr const char* kEmit = "; the synopsis: | t:emit(what; --input=\u2026 = $_ --\u2026) \u2192 list";

std::string s(const char* a, const char* b) { return std::string(a) + b; }

INSTANTIATE_TEST_SUITE_P(
    Cases, LibraryChecks,
    ::testing::Values(
        // The topic fills the first operand unless a bare $_ is given.
        CheckCase{"/a | t:grep(\"x\")", "ok"},
        CheckCase{"/a | t:grep(\"x\"; \"i\")", "ok"},
        CheckCase{"/a @| t:grep(\"x\"; \"i\")", "ok"},
        CheckCase{"/a | t:grep($_; \"x\")", "ok"},
        CheckCase{"/a | t:grep($_; \"x\"; \"i\")", "ok"},
        CheckCase{"/a | t:grep(\"x\"; -i --max=3)", "ok"},
        CheckCase{"/a | t:grep(\"x\"; --ignore-case)", "ok"},
        CheckCase{"/a | t:missing", "t has no command 'missing'"},
        // A catch-all option accepts any option and looks at no value.
        CheckCase{"/a | t:emit(\"w\"; --anything=1 -z)", "ok"},
        CheckCase{"/a | t:emit(\"w\"; --input=1)", "ok"}));

TEST(LibraryChecks, MessagesQuoteTheSynopsis) {
    EXPECT_EQ(check("/a | t:grep(\"x\"; \"i\"; \"m\"; \"z\")"), s("'t:grep' takes 2 operands, 4 given", kGrep));
    EXPECT_EQ(check("/a | t:grep($_; \"x\"; \"i\"; \"m\")"), s("'t:grep' takes 3 operands, 4 given", kGrep));
    EXPECT_EQ(check("/a | t:grep($_)"), s("'t:grep' needs 2 operands, 1 given", kGrep));
    EXPECT_EQ(check("/a | t:grep"), s("'t:grep' needs 1 operand, 0 given", kGrep));
    EXPECT_EQ(check("/a | t:grep(\"x\"; --nope)"), s("'t:grep' has no option '--nope'", kGrep));
    // A single dash matches only an alias.
    EXPECT_EQ(check("/a | t:grep(\"x\"; -ignore-case)"), s("'t:grep' has no option '-ignore-case'", kGrep));
    EXPECT_EQ(check("/a | t:grep(\"x\"; --max)"),
              s("option '--max' of 't:grep' takes a value ('--max=\u2026')", kGrep));
    EXPECT_EQ(check("/a | t:grep(\"x\"; -i=1)"), s("option '-i' of 't:grep' is a switch and takes no value", kGrep));
    EXPECT_EQ(check("/a | t:join(\",\")"), s("'t:join' rides the aggregation pipe; written after '|'", kJoin));
    EXPECT_EQ(check("/a @| t:emit(\"w\")"), s("'t:emit' rides the plain pipe; written after '@|'", kEmit));
    EXPECT_EQ(check("/a | t:emit"), s("'t:emit' needs 1 operand, 0 given", kEmit));
    EXPECT_EQ(check("/a | t:emit(\"w\"; \"v\")"), s("'t:emit' takes 1 operand, 2 given", kEmit));
    EXPECT_EQ(check("/a | t:none(1)"), "'t:none' takes 0 operands, 1 given; the synopsis: | or @| t:none() \u2192 text");
    EXPECT_EQ(check("/a | t:none(-x)"), "'t:none' has no option '-x'; the synopsis: | or @| t:none() \u2192 text");
}

TEST(LibraryChecks, AVariadicTailStillNeedsItsRequiredOperands) {
    EXPECT_EQ(check("/a @| t:join(\",\")"), "ok");
    EXPECT_EQ(check("/a @| t:join(\",\"; 1; 2; 3; 4)"), "ok");
    EXPECT_EQ(check("/a @| t:join"), s("'t:join' needs 1 operand, 0 given", kJoin));
    EXPECT_EQ(check("/a @| t:join($_)"), s("'t:join' needs 2 operands, 1 given", kJoin));
}

TEST(LibraryChecks, OptionSynopses) {
    EXPECT_EQ(option_synopsis({"max", std::nullopt, true}), "--max=\u2026");
    EXPECT_EQ(option_synopsis({"ignore-case", "-i", false}), "-i/--ignore-case");
    FunctionSpec spec;
    spec.topic = {Kind::Option, 0, "in"};
    EXPECT_EQ(signature_parameter_text({"in", std::nullopt, true}, spec), "--in=\u2026 = $_");
    EXPECT_EQ(signature_parameter_text({"*", std::nullopt, false}, spec), "--\u2026");
}

TEST(LibraryChecks, TheFirstTopicArgument) {
    auto args_of = [](const char* text) {
        auto query = parse_query_text(text);
        EXPECT_TRUE(query) << text;
        return query ? query->stages.at(0).as<CmdStage>()->command.args : std::vector<CommandArg>{};
    };
    const std::vector<CommandArg> bare = args_of("/a | t:x(1; $_; --o=$_)");
    EXPECT_EQ(first_topic_argument(bare), &bare.at(1));
    const std::vector<CommandArg> option = args_of("/a | t:x(1; --p --o=$_)");
    ASSERT_NE(first_topic_argument(option), nullptr);
    EXPECT_TRUE(first_topic_argument(option)->is<ArgOption>());
    // Inside a larger expression the topic is no topic argument.
    EXPECT_EQ(first_topic_argument(args_of("/a | t:x(1; @($_); --o=($_ + 1))")), nullptr);
}

}  // namespace
}  // namespace tolvo
