// Tables of row and cell sims, with spanning cells, and pipe-text tables.
#include <gtest/gtest.h>

#include "text/model/table_bounds.h"
#include "text/readers/koine/nodes.h"

namespace tolvo::test {
namespace {

ParaNode cell(std::vector<EndoNode> content, std::vector<EndoNode> label = {}) {
    return sim_block("cell", std::move(label), {paragraph(std::move(content))});
}
ParaNode cell(std::string t) { return cell({text(std::move(t))}); }
ParaNode row(std::vector<ParaNode> cells) { return sim_block("row", {}, std::move(cells)); }
ParaNode header(std::vector<ParaNode> cells) { return sim_block("header-row", {}, std::move(cells)); }
ParaNode table(std::vector<ParaNode> rows, std::vector<EndoNode> lemma = {}, std::vector<EndoNode> hypograph = {}) {
    return sim_block("table", std::move(lemma), std::move(rows), std::move(hypograph));
}
ParaNode pipe_table(std::vector<Strophe> strophes) { return stichoi("table", std::move(strophes)); }

std::vector<ConvertCase> table_cases() {
    return {
        {"a cell spanning rows leaves an empty cell below",
         "koine",
         false,
         {table({row({cell({mono("vspan", "2"), text("A")}), cell("B")}), row({cell("C")})})},
         {"table - - | 'A' 'B' | '' 'C'"}},
        {"a cell spanning columns is followed by empty cells",
         "koine",
         false,
         {table({row({cell({mono("hspan", "3"), text("X")}), cell("D")})})},
         {"table - - | 'X' '' '' 'D'"}},
        {"a cell spanning rows and columns holds all its columns below",
         "koine",
         false,
         {table({row({cell({mono("hspan", "2"), mono("vspan", "2"), text("A")}), cell("B")}), row({cell("C")}),
                 row({cell("D"), cell("E")})})},
         {"table - - | 'A' '' 'B' | '' '' 'C' | 'D' 'E'"}},
        {"span counts that are not positive numbers count as one",
         "koine",
         false,
         {table({row({cell({mono("hspan", "0"), text("a")}), cell({mono("hspan", "x"), text("b")}),
                      cell({mono("hspan", ""), text("c")}), cell({mono("hspan", " +2 "), text("d")}),
                      cell({mono("hspan", "-2"), text("e")})})})},
         {"table - - | 'a' 'b' 'c' 'd' '' 'e'"}},
        {"a span monosim after other content is not read",
         "koine",
         false,
         {table({row({cell({text("A "), mono("vspan", "2")}), cell("B")}), row({cell("C")})})},
         {"table - - | 'A' 'B' | 'C'"}},
        {"only the first header row is the header",
         "koine",
         false,
         {table({header({cell("h1"), cell({mono("hspan", "2"), text("h2")})}), header({cell("x")}), row({cell("r")}),
                 paragraph("skipped")})},
         {"table - [h1,h2,] | 'r'"}},
        {"the caption falls back to the hypograph, cells carry their column",
         "koine",
         false,
         {table({row({cell({text("1")}, {text("Year")}), cell("2")})}, {}, {text("Table 1")})},
         {"table 'Table 1' - | Year='1' '2'"}},
        {"a cell joins its blocks with blanks",
         "koine",
         false,
         {table({row({sim_block("cell", {},
                                {paragraph("a"), verbatim_block("  b \n c"), verbatim_block("  "), paragraph("")})})})},
         {"table - - | 'a b c'"}},
        {"records of cells follow the table",
         "koine",
         false,
         {table({row({cell({text("x"), anchor("c1")})})}, {text("T")})},
         {"table 'T' - | 'x'", "anchor c1"}},
        {"a separator row of bars, hyphens and crossings is a rule",
         "koine",
         false,
         {pipe_table({{line("a | b"), line("|---+---|"), line("1 | 2")}})},
         {"table - [a,b] | '1' '2'"}},
        {"alignment marks keep a separator row a rule",
         "koine",
         false,
         {pipe_table({{line("|a|b|"), line("| :-- | --: |"), line("|1|2|"), line("|-+-|")}})},
         {"table - [,a,b,] | '' '1' '2' ''"}},
        {"a row of bars without hyphens, or with other text, is data",
         "koine",
         false,
         {pipe_table({{line("| |"), line("| x | - |")}})},
         {"table - - | '' '' '' | '' 'x' '-' ''"}},
        {"a rule line gives the header above it",
         "koine",
         false,
         {pipe_table({{line("dropped"), line("|a|b|")}, {line(" --- "), line("|1|2|"), line("  "), line("- -")}})},
         {"table - [,a,b,] | '' '1' '2' ''"}},
        {"a rule line first gives no header",
         "koine",
         false,
         {pipe_table({{line("---"), line("x")}})},
         {"table - - | 'x'"}},
        {"blank and rule lines alone give an empty table",
         "koine",
         false,
         {pipe_table({{line("--"), line("")}, {line("-- --")}})},
         {"table - -"}},
    };
}

class TableConversion : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(TableConversion, GivesTable) { EXPECT_EQ(converted(GetParam()), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Koine, TableConversion, ::testing::ValuesIn(table_cases()),
                         [](const auto& info) { return case_name(info.param.name); });

// The rows of the one table a document of one table gives.
std::vector<std::vector<DraftCell>> table_rows(std::vector<ParaNode> rows) {
    const VemraDocument document{"koine", {table(std::move(rows))}, std::nullopt};
    const Dialektos dialektos = test_dialektos();
    std::vector<DraftBlock> drafts = convert_koine_blocks(document, dialektos, false);
    return std::get<draft::Table>(drafts.at(0)).rows;
}

TEST(TableBounds, NoCellSpansPastTheBound) {
    const auto rows = table_rows({row({cell({mono("hspan", "5000"), text("X")}), cell("D")})});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].size(), kMaxSpan + 1);
    EXPECT_EQ(rows[0].back().text, "D");
}

TEST(TableBounds, SpansPastTheTablesBudgetCountAsOne) {
    const std::vector<EndoNode> big{mono("hspan", "1000"), mono("vspan", "1000")};
    std::vector<EndoNode> a = big, b = big;
    a.push_back(text("A"));
    b.push_back(text("B"));
    const auto rows = table_rows({row({cell(a), cell(b)}), row({cell("C")})});
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(rows[0].size(), kMaxSpan + 1);
    EXPECT_EQ(rows[0].back().text, "B");
    ASSERT_EQ(rows[1].size(), kMaxSpan + 1);
    EXPECT_EQ(rows[1].back().text, "C");
}

}  // namespace
}  // namespace tolvo::test
