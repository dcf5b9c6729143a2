// The context commands after '@|' over JSON, end to end: shift, window, zscore, number and outline
// with and without partition keys, over node capsae (read by their names), grouped capsae and an
// empty context, their parser messages, the span refusal, and the provenance the capsae carry.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "exec/commands/outline.h"
#include "exec/builtins/pairwise_measures.h"
#include "support/query_lines.h"

namespace tolvo {
namespace {

constexpr const char* kData = R"({
  "v": [10, 20, 30],
  "four": [1, 2, 3, 4],
  "five": [1, 2, 3, 4, 5],
  "g": [{"g": "a", "v": 1}, {"g": "b", "v": 2}, {"g": "a", "v": 3}, {"g": "b", "v": 4}],
  "nk": [{"k": "a", "v": 1}, {"k": null, "v": 2}, {"k": "a", "v": 3}, {"v": 4}],
  "mix": [{"v": "2.5"}, {"v": true}, {"v": 0.5}, {"v": "x"}, {"v": [1]}, {"v": {"a": 1}}],
  "same": [3, 3, 3],
  "huge": [1, 1e308, 1e308, -1e308],
  "pair": [1, 3],
  "one": [7],
  "l": [1, 2, 2, 1, 3],
  "jump": [1, 3],
  "gap": [{"d": 1}, {"d": 2}, {}, {"d": 2}],
  "back": [1, 2, 3, 2],
  "frac": [2.9, -0.5, 1],
  "neg": [-3, -2, -3],
  "ones": [1, 1, 2, 1],
  "words": ["x", "y", "z"],
  "span64": [0, 64],
  "span65": [0, 65],
  "o": [{"depth": 1, "title": "A"}, {"depth": 2, "title": "B"}, {"depth": 1, "title": "C"}, {"title": "D"},
        {"depth": 1}],
  "abc": [{"d": 1, "t": "A"}, {"d": 2, "t": "B"}, {"d": 2, "t": "C"}, {"d": 1, "t": "D"}, {"d": 3, "t": "E"}],
  "none": []
})";

struct ContextCase {
    const char* query;
    std::vector<std::string> lines;
};

class ContextCommands : public ::testing::TestWithParam<ContextCase> {};

TEST_P(ContextCommands, GiveTheLines) {
    const ContextCase& c = GetParam();
    EXPECT_EQ(run_lines(c.query, kData), c.lines) << c.query;
}

INSTANTIATE_TEST_SUITE_P(
    Shift, ContextCommands,
    ::testing::Values(
        ContextCase{"/v/*:: @| shift(1)", {"", "10", "20"}},
        ContextCase{"/v/*:: @| shift(-1)", {"20", "30", ""}},
        ContextCase{"/v/*:: @| shift(5)", {"", "", ""}},
        ContextCase{"/v/*:: @| shift(-5)", {"", "", ""}},
        // Node capsae read as their names; a nameless node (the root) as Null.
        ContextCase{"/v/* @| shift(0)", {"0", "1", "2"}},
        ContextCase{". @| shift(0)", {""}},
        // The distance saturates instead of overflowing.
        ContextCase{"/v/*:: @| shift(-9223372036854775808)", {"", "", ""}},
        ContextCase{"/v/*:: @| shift(9223372036854775807)", {"", "", ""}},
        // A shift never crosses its partition; null and missing keys stand alone.
        ContextCase{"/g/*::v @| shift(1, ::g)", {"", "", "1", "2"}},
        ContextCase{"/nk/*::v @| shift(1, ::k)", {"", "", "1", ""}},
        ContextCase{"/nk/*::v @| shift(0, ::k)", {"1", "2", "3", "4"}},
        ContextCase{"/g/*::v @| shift(1, $ord)", {"", "", "", ""}},
        // The key may read the context as it stood before the command.
        ContextCase{"/g/*::v @| shift(1, @*)", {"", "1", "2", "3"}},
        // Capsae keep their nodes: the key fields still read after the shift.
        ContextCase{"/g/* @| shift(1) | ::g", {"a", "b", "a", "b"}},
        // Groups lose their members: ungroup finds none to open.
        ContextCase{"/g/* @| group(::g) @| ungroup", {"/g/0", "/g/2", "/g/1", "/g/3"}},
        ContextCase{"/g/* @| group(::g) @| shift(0) @| ungroup", {"@(\"0\"; \"2\")", "@(\"1\"; \"3\")"}},
        ContextCase{"/none/* @| shift(1)", {}}));

INSTANTIATE_TEST_SUITE_P(
    Window, ContextCommands,
    ::testing::Values(
        ContextCase{"/four/*:: @| window(3)", {"@(1)", "@(1; 2)", "@(1; 2; 3)", "@(2; 3; 4)"}},
        ContextCase{"/four/*:: @| window(-2..0)", {"@(1)", "@(1; 2)", "@(1; 2; 3)", "@(2; 3; 4)"}},
        ContextCase{"/four/*:: @| window(3) | count", {"1", "2", "3", "3"}},
        ContextCase{"/v/*:: @| window(1)", {"@(10)", "@(20)", "@(30)"}},
        ContextCase{"/v/*:: @| window(0..0)", {"@(10)", "@(20)", "@(30)"}},
        ContextCase{"/v/*:: @| window(0..1)", {"@(10; 20)", "@(20; 30)", "@(30)"}},
        ContextCase{"/v/*:: @| window(1..2)", {"@(20; 30)", "@(30)", "@()"}},
        ContextCase{"/v/*:: @| window(1..2) | count", {"2", "1", "0"}},
        ContextCase{"/four/*:: @| window(..0)", {"@(1)", "@(1; 2)", "@(1; 2; 3)", "@(1; 2; 3; 4)"}},
        ContextCase{"/four/*:: @| window(0..)", {"@(1; 2; 3; 4)", "@(2; 3; 4)", "@(3; 4)", "@(4)"}},
        ContextCase{"/five/*:: @| window(-100..100) | count", {"5", "5", "5", "5", "5"}},
        ContextCase{"/five/*:: @| window(-9223372036854775808..9223372036854775807) | count", {"5", "5", "5", "5", "5"}},
        ContextCase{"/g/*::v @| window(2, ::g)", {"@(1)", "@(2)", "@(1; 3)", "@(2; 4)"}},
        // A capsa whose key is null or missing is alone: itself when the range holds offset 0.
        ContextCase{"/nk/*::v @| window(-1..1, ::k)", {"@(1; 3)", "@(2)", "@(1; 3)", "@(4)"}},
        ContextCase{"/nk/*::v @| window(1..1, ::k)", {"@(3)", "@()", "@()", "@()"}},
        // Node capsae give their names.
        ContextCase{"/v/* @| window(2)", {"@(\"0\")", "@(\"0\"; \"1\")", "@(\"1\"; \"2\")"}},
        // The members are whole copies: a member that was a group keeps its members.
        ContextCase{"/g/* @| group(::g) @| window(2) @| ungroup | count", {"2", "2", "2"}},
        // Each window is a group, so the per-capsa keyed commands order its members.
        ContextCase{"/four/*:: @| window(3) | sort_by(-$_)", {"@(1)", "@(2; 1)", "@(3; 2; 1)", "@(4; 3; 2)"}},
        ContextCase{"/four/*:: @| window(2) | sort_by(-$_) @| ungroup", {"1", "2", "1", "3", "2", "4", "3"}},
        ContextCase{"/none/* @| window(3)", {}}));

INSTANTIATE_TEST_SUITE_P(
    Zscore, ContextCommands,
    ::testing::Values(
        ContextCase{"/pair/*:: @| zscore", {"-1", "1"}},
        ContextCase{"/pair/*:: @| zscore(sample)", {"-0.7071067811865475", "0.7071067811865475"}},
        ContextCase{"/one/*:: @| zscore", {""}},
        ContextCase{"/same/*:: @| zscore", {"", "", ""}},
        ContextCase{"/huge/*:: @| zscore", {"", "", "", ""}},
        // A numeric text counts; booleans, other texts, lists and records do not.
        ContextCase{"/mix/*::v @| zscore", {"1", "", "-1", "", "", ""}},
        // Node capsae count by their names, the indexes of the array.
        ContextCase{"/v/* @| zscore", {"-1.224744871391589", "0", "1.224744871391589"}},
        ContextCase{". @| zscore", {""}},
        ContextCase{"/g/*::v @| zscore(::g)", {"-1", "-1", "1", "1"}},
        ContextCase{"/g/*::v @| zscore(sample; ::g)",
                    {"-0.7071067811865475", "-0.7071067811865475", "0.7071067811865475", "0.7071067811865475"}},
        ContextCase{"/nk/*::v @| zscore(::k)", {"-1", "", "1", ""}},
        ContextCase{"/g/* @| group(::g) @| zscore @| ungroup", {"", ""}},
        ContextCase{"/none/* @| zscore", {}}));

INSTANTIATE_TEST_SUITE_P(
    Number, ContextCommands,
    ::testing::Values(
        ContextCase{"/l/*:: @| number", {"1", "1.1", "1.2", "2", "2.1.1"}},
        ContextCase{"/ones/*:: @| number", {"1", "2", "2.1", "3"}},
        ContextCase{"/words/*:: @| number", {"1", "2", "3"}},
        // Array items are named by their indexes, which read as levels.
        ContextCase{"/v/* @| number", {"1", "1.1", "1.1.1"}},
        ContextCase{"/jump/*:: @| number", {"1", "1.1.1"}},
        ContextCase{"/gap/* @| number(::d)", {"1", "1.1", "2", "2.1"}},
        ContextCase{"/back/*:: @| number", {"1", "1.1", "1.1.1", "1.2"}},
        ContextCase{"/frac/*:: @| number", {"1.1.1", "2", "2.1"}},
        ContextCase{"/neg/*:: @| number", {"1", "1.1", "2"}},
        ContextCase{"/span65/*:: @| number",
                    {"error: refused: number: level 65 is more than 64 levels below the shallowest (0)"}},
        ContextCase{"/g/* @| group(::g) @| number @| ungroup", {"1", "2"}},
        ContextCase{"/none/* @| number", {}}));

INSTANTIATE_TEST_SUITE_P(
    Outline, ContextCommands,
    ::testing::Values(
        ContextCase{"/abc/* @| outline(::d; ::t; \"1.\")", {"1 A", "  1.1 B", "  1.2 C", "2 D", "    2.1.1 E"}},
        ContextCase{"/abc/* @| outline(::d; ::t)", {"A", "  B", "  C", "D", "    E"}},
        // Without arguments depth and title come from record topics; a missing depth counts as the
        // shallowest, a missing title is empty.
        ContextCase{"/o/* | %(depth = ::depth; title = ::title) @| outline", {"A", "  B", "C", "D", ""}},
        ContextCase{"/v/*:: @| outline", {"", "", ""}},
        ContextCase{"/o/* @| outline(::depth; ::nope; \"1.\")", {"1 ", "  1.1 ", "2 ", "3 ", "4 "}},
        ContextCase{"/span65/*:: @| outline($_; $_)",
                    {"error: refused: outline: level 65 is more than 64 levels below the shallowest (0)"}},
        ContextCase{"/none/* @| outline(::d; ::t)", {}}));

INSTANTIATE_TEST_SUITE_P(
    Refusals, ContextCommands,
    ::testing::Values(
        ContextCase{"/v/* @| shift(1.5)",
                    {"error: parse error: shift takes an integer distance, then an optional partition key: shift(1), "
                     "shift(1, ::group) (at character 18)"}},
        ContextCase{"/v/* @| window(3..1)",
                    {"error: parse error: window(3..1) is empty: the range needs start <= end (at character 20)"}},
        ContextCase{"/v/* @| window(0)",
                    {"error: parse error: window takes an offset range or a count, then an optional partition key: "
                     "window(-2..0), window(3, ::group) (at character 17)"}},
        ContextCase{"/v/* @| zscore(3)",
                    {"error: parse error: zscore takes the word sample and/or a partition key: zscore, "
                     "zscore(sample), zscore($.w), zscore(sample; $.w) (at character 17)"}},
        ContextCase{"/v/* @| number(1)",
                    {"error: parse error: number takes an optional level expression: number, number(:::depth) (at "
                     "character 17)"}},
        // A key the evaluator cannot compute records its message, which becomes the result.
        ContextCase{"/g/*::v @| shift(1, stress(::g))",
                    {"error: refused: stress takes a vowel position \u2014 stress(3), stress(-1); positions are 1-based, negative from the end"}}));

// The widest span is numbered: its deepest number has 65 parts.
TEST(ContextNumbering, AcceptsASpanOfSixtyFourLevels) {
    std::string deepest = "1";
    for (int i = 0; i < 64; ++i) deepest += ".1";
    EXPECT_EQ(run_lines("/span64/*:: @| number", kData), (std::vector<std::string>{"1", deepest}));
}

using Entries = std::vector<ProvenanceEntry>;

TEST(ContextProvenance, ShiftCarriesTheSourceProvenance) {
    const std::vector<Entries> own = final_provenance("/v/* @| shift(0)", kData);
    const std::vector<Entries> lagged = final_provenance("/v/* @| shift(1)", kData);
    const std::vector<Entries> led = final_provenance("/v/* @| shift(-1)", kData);
    ASSERT_EQ(own.size(), 3u);
    ASSERT_EQ(lagged.size(), 3u);
    ASSERT_EQ(led.size(), 3u);
    // A node capsa's value comes from its node under the command's ordinal.
    ASSERT_EQ(own[0].size(), 1u);
    EXPECT_NE(own[0][0].node, own[1][0].node);
    EXPECT_TRUE(lagged[0].empty());
    EXPECT_EQ(lagged[1], own[0]);
    EXPECT_EQ(lagged[2], own[1]);
    EXPECT_EQ(led[0], own[1]);
    EXPECT_TRUE(led[2].empty());
    // A capsa with a topic hands on its own provenance.
    const std::vector<Entries> projected = final_provenance("/v/*::", kData);
    const std::vector<Entries> shifted = final_provenance("/v/*:: @| shift(1)", kData);
    ASSERT_EQ(shifted.size(), 3u);
    EXPECT_EQ(shifted[1], projected[0]);
}

TEST(ContextProvenance, WindowMergesItsMembers) {
    const std::vector<Entries> own = final_provenance("/v/* @| shift(0)", kData);
    const std::vector<Entries> windows = final_provenance("/v/* @| window(0..1)", kData);
    ASSERT_EQ(windows.size(), 3u);
    EXPECT_EQ(windows[0], (Entries{own[0][0], own[1][0]}));
    EXPECT_EQ(windows[2], own[2]);
    const std::vector<Entries> beyond = final_provenance("/v/* @| window(1..2)", kData);
    EXPECT_TRUE(beyond[2].empty());
}

TEST(ContextProvenance, RebuildsGiveNodeCapsaeTheirNodes) {
    const std::vector<Entries> own = final_provenance("/v/* @| shift(0)", kData);
    EXPECT_EQ(final_provenance("/v/* @| zscore", kData), own);
    EXPECT_EQ(final_provenance("/v/* @| number", kData), own);
    // A capsa with a topic keeps the provenance it had.
    const std::vector<Entries> projected = final_provenance("/v/*::", kData);
    EXPECT_EQ(final_provenance("/v/*:: @| number", kData), projected);
    EXPECT_EQ(final_provenance("/v/*:: @| zscore", kData), projected);
}

struct ZscoreCase {
    std::vector<std::optional<double>> numbers;
    bool sample;
    std::vector<std::optional<double>> expected;
};

class Zscores : public ::testing::TestWithParam<ZscoreCase> {};

TEST_P(Zscores, StandardizeThePresentNumbers) {
    const ZscoreCase& c = GetParam();
    const ValueList out = zscores(c.numbers, c.sample);
    ASSERT_EQ(out.size(), c.expected.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (!c.expected[i]) {
            EXPECT_TRUE(out[i].is_null()) << i;
            continue;
        }
        ASSERT_EQ(out[i].kind(), ValueKind::Float) << i;
        EXPECT_NEAR(out[i].as_float(), *c.expected[i], 1e-12) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Zscores,
    ::testing::Values(ZscoreCase{{2.0, 4.0, std::nullopt, 6.0}, false, {-1.224744871391589, 0.0, std::nullopt, 1.224744871391589}},
                      ZscoreCase{{2.0, 4.0, std::nullopt, 6.0}, true, {-1.0, 0.0, std::nullopt, 1.0}},
                      ZscoreCase{{3.0, 3.0, 3.0}, false, {std::nullopt, std::nullopt, std::nullopt}},
                      ZscoreCase{{5.0, std::nullopt}, true, {std::nullopt, std::nullopt}},
                      ZscoreCase{{}, false, {}}));

TEST(OutlineNumbering, CountsFromTheShallowestLevel) {
    auto entry = [](std::optional<std::int64_t> level) { return OutlineEntry{level, {}}; };
    const std::vector<OutlineNumber> numbers =
        outline_numbering({entry(1), entry(2), entry(std::nullopt), entry(2), entry(4)});
    std::vector<std::string> labels;
    std::vector<std::size_t> depths;
    for (const OutlineNumber& n : numbers) {
        labels.push_back(n.label);
        depths.push_back(n.depth);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"1", "1.1", "2", "2.1", "2.1.1.1"}));
    EXPECT_EQ(depths, (std::vector<std::size_t>{0, 1, 0, 1, 3}));
}

}  // namespace
}  // namespace tolvo
