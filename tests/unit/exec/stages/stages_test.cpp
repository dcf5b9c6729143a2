// The register, record, whole-context, repeat, subcontext and append stages, run end to end over
// JSON: the lines each pipeline returns, the messages its failures record, and the provenance its
// final capsae carry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exec/stages/dispatch.h"
#include "support/query_lines.h"

namespace tolvo {
namespace {

constexpr const char* kItems = R"({"items": [{"n": "a", "v": 1}, {"n": "b", "v": 2}, {"n": "c", "v": 2}],
                                   "none": [],
                                   "m": [{"k": [1]}, {"k": 2}, {"k": [3]}]})";

struct StageCase {
    const char* query;
    std::vector<std::string> lines;
};

class Stages : public ::testing::TestWithParam<StageCase> {};

TEST_P(Stages, RenderTheResultLines) {
    const StageCase& c = GetParam();
    EXPECT_EQ(run_lines(c.query, kItems), c.lines) << c.query;
}

INSTANTIATE_TEST_SUITE_P(
    PushAndRecall, Stages,
    ::testing::Values(
        StageCase{"/items/*::v | .x | $.x", {"1", "2", "2"}},
        // A capsa on a node marks the node; no register of the name is filed.
        StageCase{"/items/* | .x | $.x", {"", "", ""}},
        StageCase{"/items/0::v | .x | ::n | .x | $.x", {"a"}},
        StageCase{"/items/0::v | .x | ::n | .y | ::v | .x | %.", {"%(x = 1; y = \"a\")"}},
        StageCase{"/items/0::v | . | $.x", {""}},
        StageCase{"/items/0::v | . | ::n | .y | $.1", {"1"}},
        StageCase{"/items/0::v | . | ::n | .y | @.", {"@(1; \"a\")"}},
        StageCase{"/items/0::v | . | ::n | .y | %%.", {"%(.1 = 1; y = \"a\")"}},
        StageCase{"/items/0::v | $.", {""}},
        StageCase{"/items/0::missing | .x | @.", {"@(null)"}},
        StageCase{"/items/0::v | @.", {"@()"}}));

INSTANTIATE_TEST_SUITE_P(
    FieldsPush, Stages,
    ::testing::Values(
        StageCase{"/items/0 | %(a = ::n; b = ::v) | .% | @.", {"@(\"a\"; 1)"}},
        StageCase{"/items/0 | %(a = ::n; b = ::v) | .% | $_", {"%(a = \"a\"; b = 1)"}},
        StageCase{"/items/0::v | .%",
                  {"error: refused: the fields push '| .%' takes a record topic, not a number; a plain '| .' files any "
                   "topic as one regula"}},
        StageCase{"/items/0 | .%",
                  {"error: refused: the fields push '| .%' takes a record topic, not a node with no topic; a plain "
                   "'| .' files any topic as one regula"}},
        StageCase{"/items/0::n | .%",
                  {"error: refused: the fields push '| .%' takes a record topic, not text; a plain '| .' files any "
                   "topic as one regula"}},
        StageCase{"/items/0::missing | .%",
                  {"error: refused: the fields push '| .%' takes a record topic, not a node with no topic; a plain "
                   "'| .' files any topic as one regula"}}));

INSTANTIATE_TEST_SUITE_P(
    ExpressionPush, Stages,
    ::testing::Values(
        StageCase{"/items/*::v | .d(::n) | @.", {"@(\"a\")", "@(\"b\")", "@(\"c\")"}},
        StageCase{"/items/*::v | .d(::n)", {"a", "b", "c"}},
        StageCase{"/items/* | .p($ord) | $.p", {"1", "2", "3"}},
        // Three values become one List; the capsa stays one capsa.
        StageCase{"/items/0 | .all(^/items/*::n)", {"@(\"a\"; \"b\"; \"c\")"}},
        StageCase{"/items/0 | .z(^/none/*::n) | @.", {"@(null)"}},
        StageCase{"/items/0::v | .(::n) | %.", {"%()"}}));

INSTANTIATE_TEST_SUITE_P(
    Subcontext, Stages,
    ::testing::Values(
        // A nested query that ends in nodes gives their number.
        StageCase{"/items/* | .k(/*) | $.k", {"2", "2", "2"}},
        StageCase{"/items/0 | .k(/*::)", {"@(\"a\"; 1)"}},
        StageCase{"/items/0 | .k(/n::) | @.", {"@(\"a\")"}},
        StageCase{"/items/0 | .k(/nothing::)", {""}},
        StageCase{"/items/0 | .k(/nothing)", {"0"}},
        StageCase{"/none/* | .k(/*)", {}},
        StageCase{"/items/0 | .(/*) | %.", {"%()"}}));

INSTANTIATE_TEST_SUITE_P(
    Records, Stages,
    ::testing::Values(
        StageCase{"/items/* | %(name = ::n)", {"%(name = \"a\")", "%(name = \"b\")", "%(name = \"c\")"}},
        StageCase{"/items/0::v | .a | %(b = ::n)", {"%(b = \"a\")"}},
        StageCase{"/items/0::v | .a | %%(b = ::n)", {"%(a = 1; b = \"a\")"}},
        StageCase{"/items/0::v | .a | ::n | .a | %%(b = 3)", {"%(a = \"a\"; b = 3)"}},
        StageCase{"/items/0::v | .a | ::n | .b | %%(a = 9) | $.a", {"1"}},
        StageCase{"/items/0::v | .a | ::n | .b | %%(a = 9)", {"%(a = 9; b = \"a\")"}},
        StageCase{"/items/0 | .r%(x = ::v) | $.r", {"%(x = 1)"}},
        StageCase{"/items/0::v | .a | .r%%(x = 2) | $.r", {"%(a = 1; x = 2)"}},
        StageCase{"/items/0::v | .a | .r%%(x = 2) | .r%%(y = 3)", {"%(a = 1; r = %(a = 1; x = 2); y = 3)"}},
        StageCase{"/items/0 | %(@(\"a\"; \"b\") = @(1))",
                  {"error: refused: the pairwise field's names and values differ in number, 2 and 1"}}));

INSTANTIATE_TEST_SUITE_P(
    WholeContext, Stages,
    ::testing::Values(
        StageCase{"/items/*::v @| .all($_) | $.all", {"@(1; 2; 2)", "@(1; 2; 2)", "@(1; 2; 2)"}},
        // Capsae on nodes stand for their node names.
        StageCase{"/items/* @| .all($_) | $.all", {"@(\"0\"; \"1\"; \"2\")", "@(\"0\"; \"1\"; \"2\")",
                                                    "@(\"0\"; \"1\"; \"2\")"}},
        StageCase{"/none/* @| .t(1)", {}},
        StageCase{"/items/*::v @| %(all = $_)", {"%(all = @(1; 2; 2))"}},
        StageCase{"/none/* @| %(all = $_)", {"%(all = @())"}},
        // Only the registers every capsa holds with an equal value reach the whole-context readers.
        StageCase{"/items/*::v | .x | ::n | .s | \"k\" | .s @| %%(c = 1)", {"%(s = \"k\"; c = 1)"}},
        StageCase{"/items/*::v | .x | \"k\" | .s @| $.s", {"k"}},
        StageCase{"/items/*::v | .x | \"k\" | .s @| $.x", {""}},
        StageCase{"/items/*::v | .x | \"k\" | .s @| @.", {"@(\"k\")"}},
        StageCase{"/none/* @| $.x", {""}},
        StageCase{"/items/0 @| %(@(\"a\") = @(1; 2))",
                  {"error: refused: the pairwise field's names and values differ in number, 1 and 2"}}));

INSTANTIATE_TEST_SUITE_P(
    Repeat, Stages,
    ::testing::Values(
        StageCase{"/items/0::v | .x{3} | @.", {"@(1; 1; 1)"}},
        StageCase{"/items/0::v | .x{0} | @.", {"@()"}},
        StageCase{"/items/0::v | .x{0;} | @.", {"@(1; 1)"}},
        // The register view stops changing after the second push of the same value.
        StageCase{"/items/0::v | .x{1;} | @.", {"@(1; 1)"}},
        StageCase{"/items/0::v | .x{2;5} | @.", {"@(1; 1; 1)"}},
        StageCase{"/items/0::v | .x{40} | @.",
                  {"error: refused: the loop's explicit ceiling (40) exceeds the quantifier bound (32), which "
                   "cannot be raised; write a ceiling of at most 32"}},
        StageCase{"/items/0::v | .x{33;} | @.",
                  {"error: refused: the loop's minimum (33) exceeds the quantifier bound (32), which cannot be "
                   "raised; write a minimum of at most 32"}}));

INSTANTIATE_TEST_SUITE_P(
    Select, Stages,
    ::testing::Values(
        StageCase{"/items/* @| [1]", {"/items/0"}},
        StageCase{"/items/* @| [-1]", {"/items/2"}},
        StageCase{"/items/* @| [-3]", {"/items/0"}},
        StageCase{"/items/* @| [0]", {}},
        StageCase{"/items/* @| [4]", {}},
        StageCase{"/items/* @| [-4]", {}},
        StageCase{"/items/* @| [2..]", {"/items/1", "/items/2"}},
        StageCase{"/items/* @| [2..9]", {"/items/1", "/items/2"}},
        StageCase{"/items/* @| [3..2]", {}},
        StageCase{"/items/* @| [1..0]", {}},
        StageCase{"/items/* @| [-2..-1]", {"/items/1", "/items/2"}},
        StageCase{"/items/* @| [-9..1]", {"/items/0"}},
        StageCase{"/items/* @| [2..-2]", {"/items/1"}},
        StageCase{"/items/* @| [1..-4]", {}},
        // Capsae with topics keep them; selection counts the whole context, not per capsa.
        StageCase{"/items/*::v @| [-1]", {"2"}},
        StageCase{"/items/*::n | .x @| [2] | $.x", {"b"}},
        StageCase{"/none/* @| [1]", {}}));

INSTANTIATE_TEST_SUITE_P(
    Map, Stages,
    ::testing::Values(
        StageCase{"/items/0 | @(1; 2; 3) $| [$_ > 1]", {"@(2; 3)"}},
        // A list topic stays a list, even of one result.
        StageCase{"/items/0 | @(5) $| [$_ = 5]", {"@(5)"}},
        StageCase{"/items/0::v $| [$_ = 1]", {"1"}},
        StageCase{"/items/0::v $| [$_ = 9]", {"@()"}},
        StageCase{"/items/0::v $| (^/items/*::n)", {"@(\"a\"; \"b\"; \"c\")"}},
        StageCase{"/items/0 | @(@(1; 2); @(3)) $| ...", {"@(1; 2; 3)"}},
        // No topic, or a Null one, gives Null and runs nothing.
        StageCase{"/items/0 $| [$_ = 1]", {""}},
        StageCase{"/items/0::missing $| upper", {""}},
        StageCase{"/items/0 | @() $| (5)", {"@()"}},
        // Element capsae stand on the capsa's node with its registers and marks.
        StageCase{"/items/0::v | .r | @(1; 2) $| ($_ + $.r)", {"@(2; 3)"}},
        StageCase{"/items/1 | @(1; 2) $| ::n", {"@(\"b\"; \"b\")"}},
        StageCase{"/items/1 | .m | @(1) $| ($$.m::n)", {"@(\"b\")"}},
        StageCase{"/items/0 | @(1; 2; 3) $| [$_ > 1] $| ($_ * 10)", {"@(20; 30)"}}));

// A whole-context built-in over capsae on nodes reads each node's name, or with columns the record
// of those properties.
INSTANTIATE_TEST_SUITE_P(
    NodeInputs, Stages,
    ::testing::Values(StageCase{"/items/* @| join(\",\")", {"0,1,2"}},
                      StageCase{"/items/*/n @| join(\",\")", {"n,n,n"}},
                      StageCase{"/items/* @| csv(v; zz)", {"v,zz\n1,\n2,\n2,"}}));

// Without groups ungroup leaves the context as it was.
INSTANTIATE_TEST_SUITE_P(
    Ungroup, Stages,
    ::testing::Values(StageCase{"/items/*::v | .x @| ungroup | $.x", {"1", "2", "2"}},
                      StageCase{"/items/* @| ungroup", {"/items/0", "/items/1", "/items/2"}},
                      StageCase{"/none/* @| ungroup", {}}));

INSTANTIATE_TEST_SUITE_P(
    Append, Stages,
    ::testing::Values(
        StageCase{"/items/0 | %(a = 1) +| %(b = 2)", {"%(a = 1; b = 2)"}},
        StageCase{"/items/0 | %(a = 1) +| %(a = 2)",
                  {"error: refused: +|: 'a' is already a field of the record; '+|' never overwrites ('+|!' does)"}},
        StageCase{"/items/0 | %(a = 1; b = 3) +|! %(a = 2)", {"%(a = 2; b = 3)"}},
        StageCase{"/items/0 | %(a = 1) +| %(3)",
                  {"error: refused: +|: a positional row appends to a table; a record takes named fields "
                   "(%(name = value))"}},
        StageCase{"/items/0 | @(1) +| @(2; 3)", {"@(1; 2; 3)"}},
        StageCase{"/items/0 | @(1) +| %(a = 2)", {"@(1; %(a = 2))"}},
        StageCase{"/items/0 | @(1) +|! 2",
                  {"error: refused: +|: '+|!' overwrites a record's fields; a list takes '+|'"}},
        StageCase{"/items/0 | @(1) +| ::n", {"@(1; \"a\")"}},
        // A sub-stage that gives nothing appends nothing.
        StageCase{"/items/0 | @(1) +| [$_ = 5]", {"@(1)"}},
        StageCase{"/items/0::v +| 4",
                  {"error: refused: +|: a number takes no append: the left side of '+|' is a list, a record or a "
                   "table, which gives the shape"}},
        StageCase{"/items/0 | .x +| %(a = 1)",
                  {"error: refused: +|: null takes no append: the left side of '+|' is a list, a record or a "
                   "table, which gives the shape"}},
        StageCase{"/items/0 | .x +| %(1)",
                  {"error: refused: +|: a positional row appends to a table; null takes named fields "
                   "(%(name = value))"}},
        StageCase{"/items/0 | %(a = 1) +| 2",
                  {"error: refused: +|: a record appends fields; a number has no name to be one"}}));

INSTANTIATE_TEST_SUITE_P(
    AppendToTables, Stages,
    ::testing::Values(
        StageCase{"/items/0 | #(@(a; b); %(1; 2)) +| %(b = 4; c = 5)", {"#(@(a; b; c);\n  %(1; 2; null);\n  %(null; 4; 5))"}},
        StageCase{"/items/0 | #(%(1; 2)) +| %(3; 4)", {"#(%(1; 2);\n  %(3; 4))"}},
        StageCase{"/items/0 | #(%(1; 2)) +| %(3; 4; 5)",
                  {"error: refused: +|: row 2 has more values than the table has columns (2)"}},
        StageCase{"/items/0 | #(%(1; 2)) +| %(a = 1)",
                  {"error: refused: +|: row 2: 'a' names no column of an array (its columns are positions)"}},
        StageCase{"/items/0 | #(@(a); %(1)) +| %(a = @(1))",
                  {"error: refused: +|: row 2: a cell holds a list; a table is flat, its cell a scalar or null"}},
        StageCase{"/items/0 | #(%(1)) +|! %(2)",
                  {"error: refused: +|: '+|!' overwrites a record's fields; a table takes '+|'"}},
        StageCase{"/items/0 | %(b = 4) | .r | #(@(a; b); %(1; 2)) +| $.r", {"#(@(a; b);\n  %(1; 2);\n  %(null; 4))"}},
        StageCase{"/items/0 | %(a = 4) | .r | #(%(1; 2)) +| $.r",
                  {"error: refused: +|: row 2: 'a' names no column of an array of 2 (its columns are positions)"}},
        StageCase{"/items/0 | #(%(9)) | .t | #(@(a); %(1)) +| $.t",
                  {"error: refused: +|: a frame takes rows by column name; the array appended has none (give it a "
                   "header)"}},
        StageCase{"/items/0 | #(@(a); %(9)) | .t | #(%(1)) +| $.t",
                  {"error: refused: +|: an array takes rows by position; the frame appended names its columns (take "
                   "its rows with '| @' first)"}},
        StageCase{"/items/0 | #(%(7; 8; 9)) | .t | #(%(1; 2)) +| $.t",
                  {"error: refused: +|: row 2 has 3 values, the table 2 columns"}},
        StageCase{"/items/0 | #(%(7)) | .t | #(%(1; 2)) +| $.t", {"#(%(1; 2);\n  %(7; null))"}},
        StageCase{"/items/0 | #(@(b; a); %(7; 8)) | .t | #(@(a; c); %(1; 2)) +| $.t",
                  {"#(@(a; c; b);\n  %(1; 2; null);\n  %(8; null; 7))"}},
        StageCase{"/items/0 | \"a\" +| #(%(1))",
                  {"error: refused: +|: text takes no append: the left side of '+|' is a list, a record or a "
                   "table, which gives the shape"}},
        StageCase{"/items/0 | #(%(1)) +| 2",
                  {"error: refused: +|: a table appends a record as a row, or a table row by row, not a number"}}));

// The topics the final capsae carry and the message the run recorded.
std::pair<std::vector<std::string>, std::optional<std::string>> topics_and_failure(const std::string& text) {
    auto parsed = parse_json(kItems);
    auto query = parse_query_text(text);
    EXPECT_TRUE(parsed && query) << text;
    if (!parsed || !query) return {};
    push_run_frame();
    QueryRunOutcome outcome = drive_query(*query, *parsed, parsed->root());
    pop_run_frame();
    std::optional<std::string> failure = take_run_error();
    std::vector<std::string> topics;
    for (const Capsa& capsa : outcome.capsae) topics.push_back(capsa.topic ? value_to_string(*capsa.topic) : "-");
    return {topics, failure};
}

TEST(Stages, AFailedAppendLeavesNullAndTheOtherCapsaeStillAppend) {
    auto [topics, failure] = topics_and_failure("/m/*::k +| 5");
    EXPECT_EQ(topics, (std::vector<std::string>{"@(1; 5)", "", "@(3; 5)"}));
    EXPECT_EQ(failure, "+|: a number takes no append: the left side of '+|' is a list, a record or a table, which "
                       "gives the shape");
}

TEST(Stages, OneCapsaWhoseFieldsFailKeepsItsRegistersAndTheNextGetsItsRecord) {
    auto [topics, failure] = topics_and_failure("/m/* | .s%(@(\"x\") = ::k) | @.");
    EXPECT_EQ(topics, (std::vector<std::string>{"@(%(x = 1))", "@()", "@(%(x = 3))"}));
    EXPECT_EQ(failure, "the pairwise field takes a list of values on the right of '=', not a number");
}

TEST(Stages, RepeatRunsAsOftenAsTheBoundAllowsWhenTheContextKeepsChanging) {
    RunOptions options;
    options.quantifier_bound = 4;
    EXPECT_EQ(run_lines("/items/0::v | .n(@.){1;} | @. | count", kItems, options), std::vector<std::string>{"4"});
    EXPECT_EQ(run_lines("/items/0::v | .x{5} | @.", kItems, options),
              std::vector<std::string>{"error: refused: the loop's explicit ceiling (5) exceeds the quantifier bound "
                                       "(4), which cannot be raised; write a ceiling of at most 4"});
}

TEST(Stages, MapElementsCarryNoMembersAndTheCapsaKeepsItsOwn) {
    auto parsed = parse_json(kItems);
    auto query = parse_query_text("/items $| $_");
    ASSERT_TRUE(parsed && query);
    const NodeId root = parsed->root();
    ValueList items;
    items.push_back(Value::make_int(1));
    items.push_back(Value::make_int(2));
    Capsa group = new_capsa(root, Value::make_list(std::move(items)));
    group.members = CapsaList(1, new_capsa(root, Value::make_int(7)));
    CapsaList in;
    in.push_back(std::move(group));
    QueryState state;
    push_run_frame();
    // An element with members would read as a group, its topic the members' values (7).
    CapsaList out = run_command(query->stages.at(0), std::move(in), *parsed, &state, nullptr);
    pop_run_frame();
    EXPECT_FALSE(take_run_error());
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(value_to_string(*out[0].topic), "@(1; 2)");
    EXPECT_EQ(out[0].members.size(), 1u);
}

// Provenance: (node, stage number) pairs of each final capsa.
class StageProvenance : public ::testing::Test {
protected:
    void SetUp() override {
        auto parsed = parse_json(kItems);
        ASSERT_TRUE(parsed);
        const NodeId items = parsed->children_named(0, "items").at(0);
        for (const char* index : {"0", "1", "2"}) item.push_back(parsed->children_named(items, index).at(0));
        const NodeId first = item[0];
        n0 = parsed->children_named(first, "n").at(0);
        v0 = parsed->children_named(first, "v").at(0);
    }
    using Entries = std::vector<std::vector<ProvenanceEntry>>;
    std::vector<NodeId> item;
    NodeId n0 = 0;
    NodeId v0 = 0;
};

TEST_F(StageProvenance, PushAndRecallCarryTheProvenanceOfWhatWasFiled) {
    EXPECT_EQ(final_provenance("/items/0::v | .x | ::n | $.x", kItems), (Entries{{{item[0], 0}}}));
    // The expression push keeps only what its expression read, at the stage's number.
    EXPECT_EQ(final_provenance("/items/0::v | .d(::n)", kItems), (Entries{{{item[0], 1}}}));
    EXPECT_EQ(final_provenance("/items/0::v | .d(1)", kItems), (Entries{{}}));
}

TEST_F(StageProvenance, FieldsPushFilesEachFieldWithItsOwnProvenance) {
    EXPECT_EQ(final_provenance("/items/0 | %(a = ::n; b = 1) | .% | $.a", kItems), (Entries{{{item[0], 1}}}));
    EXPECT_EQ(final_provenance("/items/0 | %(a = ::n; b = 1) | .% | $.b", kItems), (Entries{{}}));
}

TEST_F(StageProvenance, RecordsKeepTheUnionOfTheirFields) {
    EXPECT_EQ(final_provenance("/items/0 | %(a = ::n; b = 1)", kItems), (Entries{{{item[0], 1}}}));
    // The register view brings the provenance of its registers.
    EXPECT_EQ(final_provenance("/items/0::v | .a | %%(b = 1)", kItems), (Entries{{{item[0], 0}}}));
    EXPECT_EQ(final_provenance("/items/1 | .r%(a = ::n) | $.r", kItems), (Entries{{{item[1], 1}}}));
}

TEST_F(StageProvenance, WholeContextStagesSeeEveryCapsa) {
    EXPECT_EQ(final_provenance("/items/* @| .all($_) | $.all", kItems).at(0),
              (std::vector<ProvenanceEntry>{{item[0], 1}, {item[1], 1}, {item[2], 1}}));
    EXPECT_EQ(final_provenance("/items/*::v @| %(all = $_)", kItems),
              (Entries{{{item[0], 0}, {item[1], 0}, {item[2], 0}}}));
    EXPECT_EQ(final_provenance("/items/*::v | .x @| $.x", kItems), (Entries{{}}));
}

TEST_F(StageProvenance, SubcontextKeepsTheNodesItsQueryReached) {
    EXPECT_EQ(final_provenance("/items/0 | .k(/*)", kItems), (Entries{{{n0, 1}, {v0, 1}}}));
    EXPECT_EQ(final_provenance("/items/0 | .k(/*) | $.k", kItems), (Entries{{{n0, 1}, {v0, 1}}}));
}

TEST_F(StageProvenance, SelectKeepsTheProvenanceOfEachKeptCapsa) {
    EXPECT_EQ(final_provenance("/items/*::v @| [2]", kItems), (Entries{{{item[1], 0}}}));
    EXPECT_EQ(final_provenance("/items/*::n | ::v @| [-2..]", kItems), (Entries{{{item[1], 1}}, {{item[2], 1}}}));
}

TEST_F(StageProvenance, MapGivesEachElementItsOwnProvenanceAndKeepsEachResults) {
    // One result of a scalar topic brings the provenance its stage read, or none.
    EXPECT_EQ(final_provenance("/items/0::v $| ($_ + 1)", kItems), (Entries{{{item[0], 0}}}));
    EXPECT_EQ(final_provenance("/items/0::v $| (7)", kItems), (Entries{{}}));
    EXPECT_EQ(final_provenance("/items/0::v $| [$_ = 9]", kItems), (Entries{{}}));
    EXPECT_EQ(final_provenance("/items/1 | @(1; 2) $| ::n", kItems), (Entries{{{item[1], 2}}}));
    // The two registers were filed at stages 0 and 2; a list read of them keeps each one's part,
    // which the map hands to its element and keeps again for the result, through two maps.
    const std::string registers = "/items/0::v | .a | ::n | .b | @.";
    const Entries apart{{{item[0], 0}}, {{item[0], 2}}};
    EXPECT_EQ(final_provenance(registers + " | ...", kItems), apart);
    EXPECT_EQ(final_provenance(registers + " $| $_ | ...", kItems), apart);
    EXPECT_EQ(final_provenance(registers + " $| $_ $| $_ | ...", kItems), apart);
}

TEST_F(StageProvenance, AnExpressionStageKeepsWhatItsExpressionRead) {
    // Three values make three capsae, each with everything the evaluation read.
    const std::vector<ProvenanceEntry> all{{item[0], 1}, {item[1], 1}, {item[2], 1}};
    EXPECT_EQ(final_provenance("/items/0 | (^/items/*::n)", kItems), (Entries{all, all, all}));
    // Reading the topic carries its provenance over; a literal reads nothing.
    EXPECT_EQ(final_provenance("/items/0::v | ($_ + 1)", kItems), (Entries{{{item[0], 0}}}));
    EXPECT_EQ(final_provenance("/items/0::v | (1.5)", kItems), (Entries{{}}));
}

TEST_F(StageProvenance, AppendAndRepeatLeaveTheCapsaProvenanceAsItWas) {
    // The sub-stage reads the node again at stage 2; the topic's provenance is still that of stage 1.
    EXPECT_EQ(final_provenance("/items/0 | @(::n) +| ::v", kItems), (Entries{{{item[0], 1}}}));
    EXPECT_EQ(final_provenance("/items/0 | %(a = ::n) +| %(b = 1)", kItems), (Entries{{{item[0], 1}}}));
    EXPECT_EQ(final_provenance("/items/0::v | .x{2} | $.x", kItems), (Entries{{{item[0], 0}}}));
}

}  // namespace
}  // namespace tolvo
