#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/value/quantity.h"
#include "core/value/text.h"
#include "exec/render/table.h"
#include "support/table_tree.h"

namespace tolvo::table_test {
namespace {

Value T(const char* s) { return Value::make_text(s); }
Value I(std::int64_t n) { return Value::make_int(n); }
Value R(std::vector<std::pair<std::string, Value>> fields) {
    Record r;
    for (auto& [name, value] : fields) r.push_back(RecordEntry{name, std::move(value)});
    return Value::make_record(std::move(r));
}

// Rows compared by their literal forms, which show every field and kind.
std::string L(const Value& v) { return value_literal(v); }
std::vector<std::string> L(const std::vector<Value>& rows) {
    std::vector<std::string> out;
    for (const Value& v : rows) out.push_back(value_literal(v));
    return out;
}

constexpr const char* kHead = "<table class=\"tolvo-table\">\n<thead>\n<tr>";
constexpr const char* kTail = "</tbody>\n</table>";

std::string grid(const std::string& header, const std::string& body) {
    return kHead + header + "</tr>\n</thead>\n<tbody>\n" + body + kTail;
}

struct HtmlCase {
    const char* name;
    std::vector<Value> rows;
    std::optional<std::vector<std::string>> columns;
    std::string expected;
};

void PrintTo(const HtmlCase& c, std::ostream* os) { *os << c.name; }

class HtmlTable : public testing::TestWithParam<HtmlCase> {};

TEST_P(HtmlTable, WritesTheGrid) {
    const HtmlCase& c = GetParam();
    EXPECT_EQ(html_table(c.rows, c.columns), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HtmlTable,
    testing::Values(
        HtmlCase{"MissingFieldIsNullAndNumbersHeadRight",
                 {R({{"name", T("Ann")}, {"age", I(31)}}), R({{"name", T("Bo")}})},
                 std::nullopt,
                 grid("<th>name</th><th class=\"num\">age</th>",
                      "<tr><td>Ann</td><td class=\"num\">31</td></tr>\n"
                      "<tr><td>Bo</td><td class=\"null\"></td></tr>\n")},
        HtmlCase{"OneTextSpoilsTheNumericHeader",
                 {I(1), T("x"), Value::make_float(2.5)},
                 std::nullopt,
                 grid("<th>value</th>",
                      "<tr><td class=\"num\">1</td></tr>\n<tr><td>x</td></tr>\n"
                      "<tr><td class=\"num\">2.5</td></tr>\n")},
        HtmlCase{"NoRowsGiveTheValueColumn", {}, std::nullopt, grid("<th>value</th>", "")},
        HtmlCase{"AllNullColumnIsNotNumeric", {R({{"a", Value::null()}})}, std::nullopt,
                 grid("<th>a</th>", "<tr><td class=\"null\"></td></tr>\n")},
        HtmlCase{"MarkupInCellsAndNamesIsEscaped",
                 {R({{"say \"hi\"", T("O'Hara & <Co>")}})},
                 std::nullopt,
                 grid("<th>say &quot;hi&quot;</th>", "<tr><td>O&#39;Hara &amp; &lt;Co&gt;</td></tr>\n")},
        HtmlCase{"ScriptInAColumnNameStaysText",
                 {},
                 std::vector<std::string>{"<script>alert(1)</script>"},
                 grid("<th>&lt;script&gt;alert(1)&lt;/script&gt;</th>", "")},
        HtmlCase{"NestedCellsInLiteralForm",
                 {R({{"tags", Value::make_list({T("a"), I(2)})}, {"ok", Value::make_bool(true)}})},
                 std::nullopt,
                 grid("<th>tags</th><th>ok</th>",
                      "<tr><td class=\"nested\">@(&quot;a&quot;; 2)</td><td class=\"bool\">true</td></tr>\n")},
        HtmlCase{"MixedRowsPutOtherValuesUnderValue",
                 {R({{"a", I(1)}}), T("loose")},
                 std::nullopt,
                 grid("<th class=\"num\">a</th><th>value</th>",
                      "<tr><td class=\"num\">1</td><td class=\"null\"></td></tr>\n"
                      "<tr><td class=\"null\"></td><td>loose</td></tr>\n")},
        HtmlCase{"GivenColumnsChooseAndOrder",
                 {R({{"a", I(1)}, {"b", T("x")}, {"a", I(9)}})},
                 std::vector<std::string>{"b", "a", "c"},
                 grid("<th>b</th><th class=\"num\">a</th><th>c</th>",
                      "<tr><td>x</td><td class=\"num\">1</td><td class=\"null\"></td></tr>\n")}),
    [](const testing::TestParamInfo<HtmlCase>& info) { return std::string(info.param.name); });

TEST(HtmlTable, TimeAndQuantityCells) {
    Quantity q{1500.0, "m", QuantityWritten{1.5, "km"}};
    const std::string html = html_table(
        std::vector<Value>{R({{"d", Value::make_duration(Duration{90, 0})}, {"q", Value::make_quantity(q)}})},
        std::nullopt);
    EXPECT_NE(html.find("<th>d</th><th class=\"num\">q</th>"), std::string::npos) << html;
    EXPECT_NE(html.find("<tr><td class=\"time\">"), std::string::npos) << html;
    EXPECT_NE(html.find("</td><td class=\"num\">"), std::string::npos) << html;
}

TEST(HtmlTableEscape, EveryReservedCharacterOnce) {
    EXPECT_EQ(html_table_escape("\"&'<>"), "&quot;&amp;&#39;&lt;&gt;");
    EXPECT_EQ(html_table_escape("&amp;"), "&amp;amp;");
    EXPECT_EQ(html_table_escape("Zürich"), "Zürich");
}

TEST(TableColumns, FirstAppearanceThenValue) {
    using Names = std::vector<std::string>;
    EXPECT_EQ(table_columns(std::vector<Value>{R({{"b", I(1)}}), R({{"a", I(1)}, {"b", I(2)}})}, std::nullopt),
              (Names{"b", "a"}));
    EXPECT_EQ(table_columns(std::vector<Value>{R({{"b", I(1)}}), I(3)}, std::nullopt), (Names{"b", "value"}));
    EXPECT_EQ(table_columns(std::vector<Value>{R({})}, std::nullopt), (Names{"value"}));
    EXPECT_EQ(table_columns(std::vector<Value>{}, std::nullopt), (Names{"value"}));
    EXPECT_EQ(table_columns(std::vector<Value>{I(3)}, Names{"x"}), (Names{"x"}));
}

// Wide records (here 200,000 fields) are lined up in time linear in their fields; scanning
// the columns for every field made this take many seconds.
TEST(TableColumns, WideRecordsLineUpInLinearTime) {
    constexpr int kFields = 200000;
    Record wide;
    Record reversed;
    for (int i = 0; i < kFields; ++i) wide.push_back(RecordEntry{"f" + std::to_string(i), I(i)});
    for (int i = kFields; i-- > 0;) reversed.push_back(RecordEntry{"f" + std::to_string(i), I(-i)});
    reversed.push_back(RecordEntry{"f0", I(1)});  // a repeated name: the first field holds the column
    const std::vector<Value> rows{Value::make_record(std::move(wide)), Value::make_record(std::move(reversed))};
    const auto start = std::chrono::steady_clock::now();
    const std::vector<std::string> columns = table_columns(rows, std::nullopt);
    const std::vector<const Value*> first = aligned_cells(rows[0], columns);
    const std::vector<const Value*> second = aligned_cells(rows[1], columns);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(columns.size(), static_cast<std::size_t>(kFields));
    EXPECT_EQ(columns[12345], "f12345");
    for (int i : {0, 1, 12345, kFields - 1}) {
        ASSERT_TRUE(first[i] && second[i]);
        EXPECT_EQ(first[i]->as_int(), i);
        EXPECT_EQ(second[i]->as_int(), -i);
    }
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count(), 10000);
}

// A row lined up by name, small (scanned) and wide (looked up): the first field of a name
// holds its column, a missing name is nullptr, a row that is no record sits under "value".
TEST(AlignedCells, FirstFieldOfANameSmallAndWide) {
    for (int extra : {0, 100}) {
        Record record{{"a", I(1)}, {"b", I(2)}, {"a", I(3)}};
        for (int i = 0; i < extra; ++i) record.push_back(RecordEntry{"x" + std::to_string(i), I(i)});
        const Value row = Value::make_record(std::move(record));
        const std::vector<std::string> columns{"b", "a", "zz", "value"};
        const std::vector<const Value*> cells = aligned_cells(row, columns);
        ASSERT_TRUE(cells[0] && cells[1]);
        EXPECT_EQ(cells[0]->as_int(), 2);
        EXPECT_EQ(cells[1]->as_int(), 1);
        EXPECT_EQ(cells[2], nullptr);
        EXPECT_EQ(cells[3], nullptr);
    }
    const Value scalar = I(7);
    const std::vector<std::string> columns{"a", "value"};
    const std::vector<const Value*> cells = aligned_cells(scalar, columns);
    EXPECT_EQ(cells[0], nullptr);
    EXPECT_EQ(cells[1], &scalar);
}

using tabletest::TableTree;

struct TabulaCase {
    const char* what;
    const char* markup;
    std::vector<std::string> rows;  // literal forms of the records
};

// A table node's rows are its table reading, each row a record under the column names, or
// under "1", "2", ... when the table has none.
TEST(TabulaRows, RowsOfATableNodeAreItsReadingAsRecords) {
    const TabulaCase cases[] = {
        {"a header row names the fields", R"(table<tabula>[ tr[ th"name" th"age" ] tr[ td"Ann" td"31" ] tr[ td"Bo" ] ])",
         {L(R({{"name", T("Ann")}, {"age", I(31)}})), L(R({{"name", T("Bo")}, {"age", Value::null()}}))}},
        {"no header: positions", R"(table<tabula>[ tbody[ tr[ td"x" td"1" ] ] ])", {L(R({{"1", T("x")}, {"2", I(1)}}))}},
        {"spans fill every covered slot",
         R"(table<tabula>[ tr[ td{colspan=2}"a" td{rowspan=2}"b" ] tr[ td"c" td"d" ] ])",
         {L(R({{"1", T("a")}, {"2", T("a")}, {"3", T("b")}})), L(R({{"1", T("c")}, {"2", T("d")}, {"3", T("b")}}))}},
        {"rows and cells marked by traits", R"(t<tabula>[ r<row>[ c<cell>"7" ] ])", {L(R({{"1", I(7)}}))}},
        {"an empty table", R"(table<tabula>[ ])", {}},
    };
    for (const TabulaCase& c : cases) {
        const TableTree tree(c.markup);
        const auto rows = tabula_rows(tree, 1);
        ASSERT_TRUE(rows && *rows) << c.what;
        EXPECT_EQ(L(**rows), c.rows) << c.what;
    }
    const TableTree plain(R"(div[ table<tabula>[ tr[ td"a" ] table<tabula>[ ] ] ])");
    EXPECT_FALSE(tabula_rows(plain, plain.find("div")));
    const auto nested = tabula_rows(plain, plain.find("table"));
    ASSERT_TRUE(nested);
    ASSERT_FALSE(*nested);
    EXPECT_EQ(nested->error(), "a nested table is not read with its outer one: address it on its own ('//*<tabula>')");
}

TEST(TableRows, NodesBecomeTheirTableRowsRecordsOrLocators) {
    const TableTree tree(R"(table<tabula>[ tr[ td"a" ] tr[ td"b" ] ] p{name=plain} bad<tabula>[ tr[ table<tabula>[] ] x<tabula>[] ])");
    auto locator = [](NodeId n) { return "/at/" + std::to_string(n); };
    const NodeId table = tree.find("table"), p = tree.find("p");
    const RunEntryResult nodes = std::vector<NodeId>{table, p};
    const auto plain = table_rows(tree, nodes, std::nullopt, locator);
    ASSERT_TRUE(plain);
    EXPECT_EQ(L(*plain), (std::vector<std::string>{L(R({{"1", T("a")}})), L(R({{"1", T("b")}})),
                                                   L(T(("/at/" + std::to_string(p)).c_str()))}));
    const auto named = table_rows(tree, nodes, std::vector<std::string>{"name", "size"}, locator);
    ASSERT_TRUE(named);
    ASSERT_EQ(named->size(), 3u);
    EXPECT_EQ(L((*named)[0]), L((*plain)[0]));
    EXPECT_EQ(L((*named)[2]), L(R({{"name", T("plain")}, {"size", Value::null()}})));
    const auto failed = table_rows(tree, std::vector<NodeId>{tree.find("bad")}, std::nullopt, locator);
    EXPECT_FALSE(failed);

    const RunEntryResult values = ValueList{I(1), R({{"a", T("x")}})};
    EXPECT_EQ(L(*table_rows(tree, values, std::vector<std::string>{"b"}, locator)), L(std::get<ValueList>(values)));
    EXPECT_TRUE(table_rows(tree, std::vector<NodeId>{}, std::nullopt, locator)->empty());
}

}  // namespace
}  // namespace tolvo::table_test
