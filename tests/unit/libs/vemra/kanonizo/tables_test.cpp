// Table normalisation over documents built in the model, under the standard
// solmira tables (+ table, +- row, += header row, +: cell, +> and +_ spans):
// the shapes after expansion and padding, and every failure with its text.
#include <gtest/gtest.h>

#include "libs/vemra/dialektos/definition.h"
#include "libs/vemra/dialektos/resolve.h"
#include "libs/vemra/kanonizo/tables.h"
#include "libs/vemra/doc_builders.h"

namespace tolvo::vemra {
namespace {

using namespace test;

Dialektos dialektos_of(const std::string& definition) {
    if (definition.empty()) return *resolve_dialektos_in(MemorySource{}, "solmira");
    std::vector<std::string> chain{"t"};
    auto d = parse_dialektos_definition(definition, "t.dia", "t", MemorySource{}, chain);
    EXPECT_TRUE(d) << vemra_error_display(d.error());
    return *d;
}

std::string normalised(std::vector<ParaNode> blocks, const std::string& definition = "") {
    Dialektos dialektos = dialektos_of(definition);
    auto r = normalise_tables(blocks, dialektos);
    if (!r) return "error: " + vemra_error_display(r.error());
    return dump(blocks);
}

ParaNode table(std::vector<ParaNode> grammata) { return block("+", std::move(grammata)); }
ParaNode shorthand(std::string lines) { return table({paragraph(std::move(lines))}); }
ParaNode cell(std::vector<EndoNode> content) { return block("+:", {paragraph(std::move(content))}); }
ParaNode cell(std::string t) { return cell({text(std::move(t))}); }
ParaNode row(std::vector<ParaNode> cells) { return block("+-", std::move(cells)); }
ParaNode header(std::vector<ParaNode> cells) { return block("+=", std::move(cells)); }

struct TableCase {
    std::string label;
    std::vector<ParaNode> blocks;
    std::string want;
    std::string definition = "";
};

void PrintTo(const TableCase& c, std::ostream* os) { *os << c.label; }

class Tables : public ::testing::TestWithParam<TableCase> {};
TEST_P(Tables, Normalise) { EXPECT_EQ(normalised(GetParam().blocks, GetParam().definition), GetParam().want); }

const std::string E = "error: ";
const std::string kSpan = ": a span is an integer of at least 2";

INSTANTIATE_TEST_SUITE_P(
    Shapes, Tables,
    ::testing::Values(
        TableCase{"empty table", {table({})}, "[+]"},
        TableCase{"header, separator, row",
                  {shorthand("a | b\n--|--\n1 | 2")},
                  R"([+ [+= [+: P("a")] [+: P("b")]] [+- [+: P("1")] [+: P("2")]]])"},
        TableCase{"outer bars dropped", {shorthand("| a | b |")}, R"([+ [+- [+: P("a")] [+: P("b")]]])"},
        TableCase{"a lone bar is one empty cell", {shorthand("|")}, "[+ [+- [+:]]]"},
        TableCase{"empty inner cell kept", {shorthand("a||b")}, R"([+ [+- [+: P("a")] [+:] [+: P("b")]]])"},
        TableCase{"second dash line is a row",
                  {shorthand("a|b\n-|-\n-|-")},
                  R"([+ [+= [+: P("a")] [+: P("b")]] [+- [+: P("-")] [+: P("-")]]])"},
        TableCase{"separator first makes no header", {shorthand(":--:\nx")}, R"([+ [+- [+: P("x")]]])"},
        TableCase{"blank lines dropped", {shorthand("\n  \t\nx\n\n")}, R"([+ [+- [+: P("x")]]])"},
        TableCase{"cell white space collapsed",
                  {shorthand(" a \t b \r| c")},
                  R"([+ [+- [+: P("a b")] [+: P("c")]]])"},
        TableCase{"inline nodes stay whole in their cell",
                  {table({paragraph({text("a "), span("*", {text(" x | y ")}), text(" | b")})})},
                  R"([+ [+- [+: P("a " {* "x | y"})] [+: P("b")]]])"},
        TableCase{"only this paragraph's rows become headers",
                  {table({row({cell("r")}), paragraph("p\n---"), paragraph("q")})},
                  R"([+ [+- [+: P("r")]] [+= [+: P("p")]] [+- [+: P("q")]]])"},
        TableCase{"short rows padded to the header",
                  {shorthand("a|b|c\n---\nx")},
                  R"([+ [+= [+: P("a")] [+: P("b")] [+: P("c")]] [+- [+: P("x")] [+:] [+:]]])"},
        TableCase{"the header, not the widest row, fixes the width",
                  {table({header({cell("h")}), row({cell("x"), cell("y")})})},
                  E + "table `+`, row 2: cells exceed the 1 column(s) the header names"},
        TableCase{"without a header the widest row fixes it",
                  {table({row({cell("x")}), row({cell("y"), cell("z")})})},
                  R"([+ [+- [+: P("x")] [+:]] [+- [+: P("y")] [+: P("z")]]])"},
        TableCase{"a row without cells is padded", {table({header({cell("h")}), row({})})},
                  R"([+ [+= [+: P("h")]] [+- [+:]]])"},
        TableCase{"four cells under three", {shorthand("a|b|c\n---\n1|2|3|4")},
                  E + "table `+`, row 2: cells exceed the 3 column(s) the header names"},
        TableCase{"vspan covers the column below",
                  {table({paragraph({mono("+_", "2"), text(" a | b\nc")})})},
                  R"([+ [+- [+: P(@+_(2) " a")] [+: P("b")]] [+- [+: P("c")]]])"},
        TableCase{"hspan widens the row",
                  {table({header({cell("a"), cell("b"), cell("c")}), row({cell({mono("+>", "+2"), text("x")})})})},
                  R"([+ [+= [+: P("a")] [+: P("b")] [+: P("c")]] [+- [+: P(@+>(+2) "x")] [+:]]])"},
        TableCase{"vspans of different lengths free their columns in turn",
                  {table({row({cell({mono("+_", "3"), text("a")}), cell("b"), cell({mono("+_", "2"), text("c")})}),
                          row({cell("x")}), row({cell("y")})})},
                  R"([+ [+- [+: P(@+_(3) "a")] [+: P("b")] [+: P(@+_(2) "c")]] [+- [+: P("x")]] [+- [+: P("y")] [+:]]])"},
        TableCase{"adjacent vspans expire apart",
                  {table({row({cell({mono("+_", "2"), text("a")}), cell({mono("+_", "3"), text("b")}), cell("c")}),
                          row({cell("x")}), row({cell("y")}), row({cell("z")})})},
                  R"([+ [+- [+: P(@+_(2) "a")] [+: P(@+_(3) "b")] [+: P("c")]] [+- [+: P("x")]] [+- [+: P("y")] [+:]] )"
                  R"([+- [+: P("z")] [+:] [+:]]])"},
        TableCase{"a row fully covered by vspans holds nothing",
                  {table({row({cell({mono("+>", "2"), mono("+_", "2"), text("a")})}), row({})})},
                  R"([+ [+- [+: P(@+>(2) @+_(2) "a")]] [+-]])"},
        TableCase{"vspan in the last row", {table({row({cell({mono("+_", "2")})})})},
                  E + "table `+`: a vspan reaches past the last row"},
        TableCase{"a cell spanning into a covered column",
                  {table({row({cell("x"), cell({mono("+_", "2"), text("y")})}), row({cell({mono("+>", "2")})})})},
                  E + "table `+`, row 2: a cell spans into a column a vspan above still covers"},
        TableCase{"a span after text is no span",
                  {table({row({cell({text("x"), mono("+>", "0")})})})},
                  R"([+ [+- [+: P("x" @+>(0))]]])"},
        TableCase{"a later span overrides, other monosims are passed over",
                  {table({header({cell("a"), cell("b")}), row({cell({mono("+>", "3"), mono("?", "q"), mono("+>", "2")})})})},
                  R"([+ [+= [+: P("a")] [+: P("b")]] [+- [+: P(@+>(3) @?(q) @+>(2))]]])"},
        TableCase{"a table inside a cell", {table({row({block("+:", {shorthand("x|y")})})})},
                  R"([+ [+- [+: [+ [+- [+: P("x")] [+: P("y")]]]]]])"},
        TableCase{"a table in a diaphane", {ParaNode{para::Diaphane{{shorthand("x")}, {}, {}}}},
                  R"(D[[+ [+- [+: P("x")]]]])"},
        TableCase{"a table in an englossis island is left as written",
                  {ParaNode{para::Englossis{"solmira", {shorthand("x")}, {}, {}}}},
                  R"(E:solmira[[+ P("x")]])"}));

INSTANTIATE_TEST_SUITE_P(
    Failures, Tables,
    ::testing::Values(
        TableCase{"a diaphane in a table", {table({ParaNode{para::Diaphane{}}})},
                  E + "table `+` holds a block that is neither a row nor a shorthand paragraph: a core form"},
        TableCase{"an unknown sim in a table", {table({block("zz")})},
                  E + "table `+` holds a block that is neither a row nor a shorthand paragraph: `zz`"},
        TableCase{"a known sim in a table", {table({block("+:")})},
                  E + "table `+` holds a block that is neither a row nor a shorthand paragraph: cell"},
        TableCase{"stichoi in a table", {table({ParaNode{para::StichoiBlock{}}})},
                  E + "table `+` holds a block that is neither a row nor a shorthand paragraph: stichoi"},
        TableCase{"a paragraph in a row", {table({row({paragraph("x")})})},
                  E + "row of table `+` holds a block that is not a cell: a paragraph"},
        TableCase{"a foreign block is reported before a bad cell", {table({row({paragraph("x")}), block("zz")})},
                  E + "table `+` holds a block that is neither a row nor a shorthand paragraph: `zz`"},
        TableCase{"a span fault is reported before a grid fault",
                  {table({header({cell("h")}), row({cell("a"), cell("b")}), row({cell({mono("+_", "1")})})})},
                  E + "cell span `@+_(1)`" + kSpan},
        TableCase{"span 0", {table({row({cell({mono("+>", "0")})})})}, E + "cell span `@+>(0)`" + kSpan},
        TableCase{"span 1", {table({row({cell({mono("+>", "1")})})})}, E + "cell span `@+>(1)`" + kSpan},
        TableCase{"span x", {table({row({cell({mono("+_", "x")})})})}, E + "cell span `@+_(x)`" + kSpan},
        TableCase{"span +", {table({row({cell({mono("+>", "+")})})})}, E + "cell span `@+>(+)`" + kSpan},
        TableCase{"span -2", {table({row({cell({mono("+>", "-2")})})})}, E + "cell span `@+>(-2)`" + kSpan},
        TableCase{"span 2a", {table({row({cell({mono("+>", "2a")})})})}, E + "cell span `@+>(2a)`" + kSpan},
        TableCase{"span beyond 64 bits", {table({row({cell({mono("+_", "18446744073709551616")})})})},
                  E + "cell span `@+_(18446744073709551616)`" + kSpan},
        TableCase{"no row sim", {table({})}, E + "table sim `+` declares no row sim (a `cells`-form sim with parent `+`)",
                  "@@@!vemra\n@=== table\n@+\nrows\n+@\n===@\n"},
        TableCase{"no header-row sim", {table({})},
                  E + "table sim `+` declares no header-row sim (a `header` `cells`-form sim with parent `+`)",
                  "@@@!vemra\n@=== table\n@+\nrows\n+@\n===@\n@=== row\n@+-\ncells\n-+@\n@^(+)\n===@\n"},
        TableCase{"no cell sim, found before any block is looked at", {table({block("zz")})},
                  E + "row sim `+-` declares no cell sim (a grammata-form sim with parent `+-`)",
                  "@@@!vemra\n@=== table\n@+\nrows\n+@\n===@\n@=== row\n@+-\ncells\n-+@\n@^(+)\n===@\n"
                  "@=== head\n@+=\nheader\ncells\n=+@\n@^(+)\n===@\n"}));

// Forged spans and grids: each fails with its limit before anything of the
// grid's size is allocated.
INSTANTIATE_TEST_SUITE_P(
    Limits, Tables,
    ::testing::Values(
        TableCase{"a span of the largest u64", {table({row({cell({mono("+>", "18446744073709551615")})})})},
                  E + "cell span `@+>(18446744073709551615)`: a span covers at most 65536 columns"},
        TableCase{"a span just above the limit", {table({row({cell({mono("+>", "65537")})})})},
                  E + "cell span `@+>(65537)`: a span covers at most 65536 columns"},
        TableCase{"a span at the limit", {table({row({cell({mono("+>", "65536")})})})},
                  "[+ [+- [+: P(@+>(65536))]]]"},
        TableCase{"a huge vspan is only a count of rows", {table({row({cell({mono("+_", "18446744073709551615")})})})},
                  E + "table `+`: a vspan reaches past the last row"},
        TableCase{"a 10 MB line of bars stops at the column limit", {shorthand("a\n" + std::string(10000000, '|'))},
                  E + "table `+`, row 2: more than 65536 cells, the most columns a table may have"},
        TableCase{"spans adding up beyond the limit",
                  {table({row({cell({mono("+>", "65536")}), cell({mono("+>", "65536")})})})},
                  E + "table `+` is 131072 columns wide, more than the limit of 65536"}));

TEST(TableLimits, PaddingIsBoundedPerDocument) {
    // A header of 65536 columns over short rows: each row would add 65535
    // empty cells. Four rows fit the allowance; the fifth does not.
    auto document = [](std::size_t short_rows) {
        std::vector<ParaNode> rows{header({cell({mono("+>", "65536")})})};
        for (std::size_t i = 0; i < short_rows; ++i) rows.push_back(row({cell("x")}));
        return std::vector<ParaNode>{table(std::move(rows))};
    };
    Dialektos dialektos = dialektos_of("");
    std::vector<ParaNode> fits = document(4);
    ASSERT_TRUE(normalise_tables(fits, dialektos));
    EXPECT_EQ(fits[0].node.get<para::SimBlock>().grammata[4].node.get<para::SimBlock>().grammata.size(),
              65536u);
    EXPECT_EQ(normalised(document(5)),
              E + "table `+`, row 6: padding short rows would add more than 262144 empty cells");
}

TEST(TableLimits, ShorthandCellsAreBoundedPerTable) {
    // Rows of 1000 one-letter cells: 2000 of them reach the allowance exactly.
    std::string line = "x";
    for (int i = 1; i < 1000; ++i) line += "|x";
    auto lines = [&](std::size_t count) {
        std::string text;
        for (std::size_t i = 0; i < count; ++i) text += line + "\n";
        return text;
    };
    ASSERT_EQ(kMaxShorthandCells, 2000u * 1000u);
    // The refusal names the first row past the allowance: the 2000 before it fitted.
    EXPECT_EQ(normalised({shorthand(lines(2001))}),
              E + "table `+`, row 2001: its shorthand makes more than 2000000 cells, the most one table may have");
    // The allowance is the table's own: a table after a full one starts afresh.
    std::vector<ParaNode> two{shorthand(lines(2000)), shorthand(lines(1))};
    Dialektos dialektos = dialektos_of("");
    ASSERT_TRUE(normalise_tables(two, dialektos));
    EXPECT_EQ(two[1].node.get<para::SimBlock>().grammata.size(), 1u);
}

TEST(TableLimits, ALineOfAsManyCellsAsColumnsFits) {
    std::string line = "|";
    for (std::uint64_t i = 0; i < kMaxTableColumns; ++i) line += "x|";
    std::vector<ParaNode> blocks{shorthand(line)};
    Dialektos dialektos = dialektos_of("");
    ASSERT_TRUE(normalise_tables(blocks, dialektos));
    const auto& row = blocks[0].node.get<para::SimBlock>().grammata[0].node.get<para::SimBlock>();
    EXPECT_EQ(row.grammata.size(), kMaxTableColumns);
    EXPECT_EQ(normalised({shorthand(line + "x")}),
              E + "table `+`, row 1: more than 65536 cells, the most columns a table may have");
}

TEST(TableLimits, WideRowsBesideALongVspanCostNoScanOfTheWidth) {
    // Every row spans 65535 columns next to a column a vspan keeps covered:
    // placing a row must not walk the width.
    constexpr std::size_t kRows = 100000;
    std::vector<ParaNode> rows{header({cell({mono("+>", "65536")})}),
                               row({cell({mono("+_", std::to_string(kRows)), text("v")}), cell({mono("+>", "65535")})})};
    for (std::size_t i = 1; i < kRows; ++i) rows.push_back(row({cell({mono("+>", "65535")})}));
    std::vector<ParaNode> blocks{table(std::move(rows))};
    Dialektos dialektos = dialektos_of("");
    ASSERT_TRUE(normalise_tables(blocks, dialektos));
    const auto& t = blocks[0].node.get<para::SimBlock>();
    ASSERT_EQ(t.grammata.size(), kRows + 1);
    EXPECT_EQ(t.grammata.back().node.get<para::SimBlock>().grammata.size(), 1u);
}

TEST(TableLimits, DeepNestingIsRefusedUntouched) {
    std::vector<ParaNode> blocks;
    blocks.push_back(shorthand("x"));
    for (int i = 0; i < 100000; ++i) {
        ParaNode outer{para::Diaphane{std::move(blocks), {}, {}}};
        blocks.clear();
        blocks.push_back(std::move(outer));
    }
    Dialektos dialektos = dialektos_of("");
    auto r = normalise_tables(blocks, dialektos);
    ASSERT_FALSE(r);
    EXPECT_EQ(vemra_error_display(r.error()), "nesting deeper than 64 levels");
    // Taken apart level by level: the tree's own destructor would recurse as deep.
    while (!blocks.empty()) {
        auto* d = blocks[0].node.get_if<para::Diaphane>();
        if (!d) break;
        std::vector<ParaNode> inner = std::move(d->blocks);
        blocks = std::move(inner);  // the emptied outer level goes here, one level deep
    }
}

}  // namespace
}  // namespace tolvo::vemra
