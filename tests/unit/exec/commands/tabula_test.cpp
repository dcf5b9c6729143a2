// Reading a table that a document shows as nodes: recognition of tables, rows and cells, header
// rows, spans on the HTML table model, the keyed reading by cell lemmas, and the two failures;
// then '| #' over a context that mixes nodes and values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/value/text.h"
#include "exec/builtins/scalar.h"
#include "exec/stages/command_bodies.h"
#include "exec/commands/tabula.h"
#include "support/query_lines.h"
#include "support/table_tree.h"

namespace tolvo::tabula_test {
namespace {

using tabletest::TableTree;

constexpr const char* kNotATable =
    "' is not a table: '//*<tabula>' finds the tables of a document, '@| #' reads a stream of rows as one";
constexpr const char* kNested = "a nested table is not read with its outer one: address it on its own ('//*<tabula>')";

// The reading of the first node named "table", as the table's literal or the failure text.
std::string read_first_table(const TableTree& tree) {
    const auto table = table_from_node(tree, tree.find("table"));
    if (!table) return "failure: " + table.error();
    return value_to_string(make_table_value(*table));
}

struct ReadCase {
    const char* what;
    const char* markup;
    const char* expected;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.what; }

class TableReading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(TableReading, GivesTheTable) {
    const ReadCase& c = GetParam();
    EXPECT_EQ(read_first_table(TableTree(c.markup)), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Headers, TableReading,
    ::testing::Values(
        ReadCase{"no rows", "table<tabula>", "#()"},
        ReadCase{"a first row of th cells names the columns; a later one is data",
                 R"(table<tabula>[tr[th"a" th"b"] tr[td"1" td"2"] tr[th"3" th"4"]])",
                 "#(@(a; b);\n  %(1; 2);\n  %(3; 4))"},
        ReadCase{"the last row of a thead names the columns",
                 R"(table<tabula>[thead[tr[th"x" th"y"] tr[th"a" th"b"]] tbody[tr[td"1" td"2"]]])",
                 "#(@(a; b);\n  %(1; 2))"},
        ReadCase{"a row whose role is label is a header row",
                 R"(table<tabula>[tr{role=label}[td"a" td"b"] tr[td"1" td"2"]])", "#(@(a; b);\n  %(1; 2))"},
        ReadCase{"a label row after a data row is data",
                 R"(table<tabula>[tr[td"1" td"2"] tr{role=label}[td"3" td"4"]])", "#(%(1; 2);\n  %(3; 4))"},
        ReadCase{"a row without cells is no header row by its cells",
                 R"(table<tabula>[tr tr[th"a"] tr[td"1"]])", "#(%(null);\n  %(\"a\");\n  %(\"1\"))"},
        ReadCase{"a row without cells is a header row by its own flag",
                 R"(table<tabula>[tr{role=label} tr[th"a"] tr[td"1"]])", "#(@(a);\n  %(1))"},
        ReadCase{"a numeric header names its column by its display; a blank one gives an empty name",
                 R"(table<tabula>[tr[th"1999" th" "] tr[td"x" td"2"]])", "#(@(\"1999\"; \"\");\n  %(\"x\"; 2))"}));

INSTANTIATE_TEST_SUITE_P(
    Spans, TableReading,
    ::testing::Values(
        ReadCase{"a block of 2 by 3 is filled before the rows below place their own cells",
                 R"(table<tabula>[tr[td{colspan=2,rowspan=3}"s" td"a"] tr[td"b"] tr[td"c"] tr[td"d"]])",
                 "#(%(\"s\"; \"s\"; \"a\");\n  %(\"s\"; \"s\"; \"b\");\n  %(\"s\"; \"s\"; \"c\");\n"
                 "  %(\"d\"; null; null))"},
        ReadCase{"a short row still shows the span that covers a later column, and the span ends with it",
                 R"(table<tabula>[tr[td"a" td"b" td{rowspan=2}"c"] tr[td"d"] tr[td"e" td"f" td"g"]])",
                 "#(%(\"a\"; \"b\"; \"c\");\n  %(\"d\"; null; \"c\");\n  %(\"e\"; \"f\"; \"g\"))"},
        ReadCase{"a cell whose colspan runs over a span from above holds that slot; the span goes on below",
                 R"(table<tabula>[tr[td"a" td{rowspan=3}"b"] tr[td{colspan=2}"c"] tr[td"x"]])",
                 "#(%(\"a\"; \"b\");\n  %(\"c\"; \"c\");\n  %(\"x\"; \"b\"))"},
        ReadCase{"a taller cell placed over a span replaces it below",
                 R"(table<tabula>[tr[td"a" td{rowspan=3}"b"] tr[td{colspan=2,rowspan=2}"c"] tr[td"x"]])",
                 "#(%(\"a\"; \"b\"; null);\n  %(\"c\"; \"c\"; null);\n  %(\"c\"; \"c\"; \"x\"))"},
        ReadCase{"a span past the last row makes no rows", R"(table<tabula>[tr[td{rowspan=5}"a" td"1"]])",
                 "#(%(\"a\"; 1))"},
        ReadCase{"cols and rows act as spans", R"(table<tabula>[row[cell{cols=2,rows=2}"a" cell"b"] row[cell"c"]])",
                 "#(%(\"a\"; \"a\"; \"b\");\n  %(\"a\"; \"a\"; \"c\"))"},
        ReadCase{"colspan wins over cols even when it is no count", R"(table<tabula>[tr[td{colspan=x,cols=3}"a"]])",
                 "#(%(\"a\"))"},
        ReadCase{"rows of different widths are padded", R"(table<tabula>[tr[td"1"] tr[td"1" td"2"]])",
                 "#(%(1; null);\n  %(1; 2))"}));

INSTANTIATE_TEST_SUITE_P(
    Lemmas, TableReading,
    ::testing::Values(
        ReadCase{"lemmas name the columns in first-seen order; the prefix lemma: goes",
                 R"(table<tabula>[tr[td{lemma=year}"year: 1999" td{lemma=name}"Ann"] tr[td{lemma=name}"Bo"]])",
                 "#(@(year; name);\n  %(1999; \"Ann\");\n  %(null; \"Bo\"))"},
        ReadCase{"a leading blank keeps the prefix", R"(table<tabula>[tr[td{lemma=year}" year: 1999"]])",
                 "#(@(year);\n  %(\"year: 1999\"))"},
        ReadCase{"one lemma turns the whole table keyed; header rows are data and spans play no part",
                 R"(table<tabula>[tr[th"a" th"b"] tr[td"1" td{lemma=k,colspan=2}"2"]])",
                 "#(@(k);\n  %(null);\n  %(2))"},
        ReadCase{"a later cell of the same lemma replaces an earlier one",
                 R"(table<tabula>[tr[td{lemma=k}"1" td{lemma=k}"2"]])", "#(@(k);\n  %(2))"}));

INSTANTIATE_TEST_SUITE_P(
    Structure, TableReading,
    ::testing::Values(
        ReadCase{"a table inside a cell is never visited",
                 R"(table<tabula>[tr[td[table<tabula>[tr[td"in"]]] td"2"]])", "#(%(null; 2))"},
        ReadCase{"a table beside the rows fails the reading",
                 R"(table<tabula>[tr[td"1"] div[table<tabula>[tr[td"2"]]]])", "failure: a nested table is not read "
                                                                           "with its outer one: address it on its "
                                                                           "own ('//*<tabula>')"},
        ReadCase{"cells inside wrappers are found, those of a row inside the row are not",
                 R"(table<tabula>[tr[span[td"1"] p[td"2" tr[td"9"]]]])", "#(%(1; 2))"},
        ReadCase{"names match without ASCII case or namespace prefix",
                 R"(table<tabula>[tbody[TR[h:td"1" TD"2"] tei:row[tei:cell"3"]]])", "#(%(1; 2);\n  %(3; null))"},
        ReadCase{"the traits row and cell mark rows and cells", R"(table<tabula>[_<row>[_<cell>"1" x<cell>"2"]])",
                 "#(%(1; 2))"},
        ReadCase{"a cell's body property goes before its value; no text at all is null",
                 R"(table<tabula>[tr[td{body=5}"7" td td"  "]])", "#(%(5; null; null))"},
        ReadCase{"columns take the narrowest kind of all their cells", R"(table<tabula>[tr[td"1"] tr[td"2.5"] tr[td"x"]])",
                 "#(%(\"1\");\n  %(\"2.5\");\n  %(\"x\"))"}));

// Span texts read as decimal counts of at least 1; colspan is held to 1,000 columns.
class SpanTexts : public ::testing::TestWithParam<std::pair<const char*, std::size_t>> {};

TEST_P(SpanTexts, GiveTheWidth) {
    const auto& [text, width] = GetParam();
    const TableTree tree(std::string("table<tabula>[tr[td{colspan=") + text + "}\"a\"]]");
    const auto table = table_from_node(tree, tree.find("table"));
    ASSERT_TRUE(table);
    ASSERT_EQ(table->rows.size(), 1u);
    EXPECT_EQ(table->rows[0].size(), width) << "'" << text << "'";
}

INSTANTIATE_TEST_SUITE_P(Counts, SpanTexts,
                         ::testing::Values(std::pair{"0", 1}, std::pair{"x", 1}, std::pair{"-1", 1}, std::pair{"+", 1},
                                           std::pair{"", 1}, std::pair{" 3 ", 3}, std::pair{"+3", 3},
                                           std::pair{"3x", 1}, std::pair{"++3", 1},
                                           std::pair{"99999999999999999999", 1}, std::pair{"1000", 1000},
                                           std::pair{"1001", 1000}, std::pair{"18446744073709551615", 1000}));

TEST(TableRowspan, IsHeldTo65534Rows) {
    std::string markup = "table<tabula>[tr[td{rowspan=18446744073709551615}\"s\"]";
    for (int i = 0; i < 65535; ++i) markup += " tr[td\"x\"]";
    markup += "]";
    const TableTree tree(markup);
    const auto table = table_from_node(tree, tree.find("table"));
    ASSERT_TRUE(table);
    ASSERT_EQ(table->rows.size(), 65536u);
    EXPECT_EQ(value_to_string(make_list_value(table->rows[65533])), "@(\"s\"; \"x\")");
    EXPECT_EQ(value_to_string(make_list_value(table->rows[65534])), "@(\"x\"; null)");
}

TEST(TableFailures, NameTheNodeThatIsNoTable) {
    const TableTree tree(R"(p"x" _"y" table[tr[td"1"]])");
    auto named = table_from_node(tree, tree.find("p"));
    ASSERT_FALSE(named);
    EXPECT_EQ(named.error(), std::string("'p") + kNotATable);
    // Without the trait a node named table is no table either.
    auto untraited = table_from_node(tree, tree.find("table"));
    ASSERT_FALSE(untraited);
    EXPECT_EQ(untraited.error(), std::string("'table") + kNotATable);
    auto nameless = table_from_node(tree, tree.children(tree.root())[1]);
    ASSERT_FALSE(nameless);
    EXPECT_EQ(nameless.error(), std::string("'the node") + kNotATable);
}

TEST(TableFailures, NestedTableMessage) {
    const TableTree tree(R"(table<tabula>[tbody[table<tabula>]])");
    auto read = table_from_node(tree, tree.find("table"));
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), kNested);
}

const Command& stage_command(const Query& query) { return query.stages.back().as<CmdStage>()->command; }

// Nodes that are tables become table values, other nodes Null with the failure recorded once
// (the first one), values take the first result of the "#" built-in; each capsa keeps the
// provenance it stood with.
TEST(TableReadingClosing, MixesNodesAndValues) {
    const TableTree tree(R"(table<tabula>[tr[th"a"] tr[td"1"]] p"x" q"y" table<tabula>[tr[td"2"]])");
    auto query = parse_query_text("/* | #");
    ASSERT_TRUE(query);
    const Command& call = stage_command(*query);
    const Value rows = make_list_value({Value::make_int(1), Value::make_int(2)});
    CapsaList capsae;
    capsae.push_back(new_capsa(tree.find("table"), std::nullopt));
    capsae.push_back(new_capsa(tree.find("p"), std::nullopt));
    Capsa value = new_capsa(tree.find("p"), rows);
    value.provenance = provenance_of_node(tree.find("q"), 1);
    capsae.push_back(std::move(value));
    capsae.push_back(new_capsa(tree.find("q"), std::nullopt));
    capsae.push_back(new_capsa(tree.find("table", 1), std::nullopt));
    push_run_frame();
    set_current_ord(0, 4);
    const std::uint32_t ord = current_ord();
    const CapsaList out = table_reading_closing(call, std::move(capsae), tree);
    const ValueList direct = eval_builtin_call(call, rows, adapter_unit_reader(tree));
    pop_run_frame();
    EXPECT_EQ(take_run_error(), std::string("#: 'p") + kNotATable);
    ASSERT_EQ(out.size(), 5u);
    std::vector<std::string> topics;
    for (const Capsa& capsa : out) {
        ASSERT_TRUE(capsa.topic);
        topics.push_back(value_to_string(*capsa.topic));
    }
    EXPECT_EQ(topics[0], "#(@(a);\n  %(1))");
    EXPECT_EQ(topics[1], "");
    EXPECT_EQ(topics[2], direct.empty() ? "" : value_to_string(direct.front()));
    EXPECT_EQ(topics[3], "");
    EXPECT_EQ(topics[4], "#(%(2))");
    const std::vector<NodeId> nodes = {tree.find("table"), tree.find("p"), tree.find("q"), tree.find("q"),
                                       tree.find("table", 1)};
    for (std::size_t i = 0; i < out.size(); ++i) {
        ASSERT_EQ(out[i].provenance.entries.size(), 1u) << i;
        EXPECT_EQ(out[i].provenance.entries[0].node, nodes[i]) << i;
        EXPECT_EQ(out[i].provenance.entries[0].ordinal, i == 2 ? 1u : ord) << i;
    }
}

// The stage routes node capsae to the reading: every table of the document, read by '| #'.
TEST(TableReadingClosing, ReadsEveryTableAQueryFinds) {
    const TableTree tree(R"(div[table<tabula>[tr[td"1" td"2"]] p[table<tabula>[tr[th"k"] tr[td"x"]]]])");
    auto query = parse_query_text("//*<tabula> | #");
    ASSERT_TRUE(query);
    push_run_frame();
    QueryRunOutcome outcome = drive_query(*query, tree, tree.root());
    pop_run_frame();
    EXPECT_FALSE(take_run_error());
    std::vector<std::string> topics;
    for (const Capsa& capsa : outcome.capsae)
        topics.push_back(capsa.topic ? value_to_string(*capsa.topic) : "no topic");
    EXPECT_EQ(topics, (std::vector<std::string>{"#(%(1; 2))", "#(@(k);\n  %(\"x\"))"}));
}

// A JSON document shows no tables: every node read with '| #' is refused by its name.
TEST(TableReadingClosing, JsonNodesAreNoTables) {
    const char* json = R"({"rows": [{"a": 1}], "other": 2})";
    EXPECT_EQ(run_lines("/rows | #", json), std::vector<std::string>{std::string("error: refused: #: 'rows") + kNotATable});
    EXPECT_EQ(run_lines("/* | #", json), std::vector<std::string>{std::string("error: refused: #: 'rows") + kNotATable});
}

}  // namespace
}  // namespace tolvo::tabula_test
