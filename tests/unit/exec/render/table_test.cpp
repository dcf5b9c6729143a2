#include <chrono>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/value/quantity.h"
#include "core/value/text.h"
#include "exec/render/table.h"

namespace tolvo {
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

// A tree whose nodes carry traits and properties; node 0 is the root.
class TabulaAdapter final : public Adapter {
public:
    struct Node {
        std::optional<NodeId> parent;
        std::vector<std::string> traits;
        std::map<std::string, Value, std::less<>> properties;
        std::optional<Value> default_value;
    };
    explicit TabulaAdapter(std::vector<Node> nodes) : nodes_(std::move(nodes)) {}

    std::vector<NodeId> children(NodeId node) const override {
        std::vector<NodeId> out;
        for (NodeId i = 0; i < nodes_.size(); ++i)
            if (nodes_[i].parent == node) out.push_back(i);
        return out;
    }
    std::optional<std::string> name(NodeId node) const override { return "n" + std::to_string(node); }
    std::optional<NodeId> parent(NodeId node) const override { return nodes_.at(node).parent; }
    std::vector<std::string> traits(NodeId node) const override { return nodes_.at(node).traits; }
    std::optional<Value> property(NodeId node, std::string_view name) const override {
        const auto& props = nodes_.at(node).properties;
        auto it = props.find(name);
        if (it == props.end()) return std::nullopt;
        return it->second;
    }
    std::optional<Value> default_value(NodeId node) const override { return nodes_.at(node).default_value; }
    std::optional<Value> metadata(NodeId, std::string_view) const override { return std::nullopt; }

private:
    std::vector<Node> nodes_;
};

// root(0) -> table(1) with a header row (2, cell 3), a caption (4, a cell
// that is no row), a row (5) whose cells sit in a wrapper (6): cells 7, 8
// (inside another cell 9 that is not entered), 10; an empty row (11); a row
// (12) with one cell (13). A plain node 14 under the root has a name
// property.
TabulaAdapter sample_table() {
    using N = TabulaAdapter::Node;
    return TabulaAdapter({
        N{std::nullopt, {}, {}, std::nullopt},
        N{0, {"tabula"}, {}, std::nullopt},
        N{1, {"row", "header-row"}, {}, std::nullopt},
        N{2, {"cell"}, {{"body", T("Name")}}, std::nullopt},
        N{1, {"cell"}, {{"body", T("caption")}}, std::nullopt},
        N{1, {"row"}, {}, std::nullopt},
        N{5, {}, {}, std::nullopt},
        N{6, {"cell"}, {{"lemma", T("name")}, {"body", T("Ann")}}, std::nullopt},
        N{6, {"cell"}, {{"lemma", T("")}, {"body", Value::null()}}, std::nullopt},
        N{8, {"cell"}, {{"body", T("hidden")}}, std::nullopt},
        N{5, {"cell"}, {{"lemma", I(4)}}, I(31)},
        N{1, {"row"}, {}, std::nullopt},
        N{1, {"row"}, {}, std::nullopt},
        N{12, {"cell"}, {}, std::nullopt},
        N{0, {}, {{"name", T("plain")}}, std::nullopt},
    });
}

TEST(TabulaRows, RowsOfATableNode) {
    const TabulaAdapter a = sample_table();
    std::optional<std::vector<Value>> rows = tabula_rows(a, 1);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2u);
    // Named by lemma, else by position; body, else the default value, else null.
    EXPECT_EQ(L((*rows)[0]), L(R({{"name", T("Ann")}, {"2", Value::null()}, {"3", I(31)}})));
    EXPECT_EQ(L((*rows)[1]), L(R({{"1", Value::null()}})));
    EXPECT_FALSE(tabula_rows(a, 0));
    EXPECT_FALSE(tabula_rows(a, 5));
}

TEST(TableRows, NodesBecomeTheirTableRowsRecordsOrLocators) {
    const TabulaAdapter a = sample_table();
    auto locator = [](NodeId n) { return "/at/" + std::to_string(n); };
    const RunEntryResult nodes = std::vector<NodeId>{1, 14};
    std::vector<Value> plain = table_rows(a, nodes, std::nullopt, locator);
    ASSERT_EQ(plain.size(), 3u);
    EXPECT_EQ(L(plain[2]), L(T("/at/14")));
    std::vector<Value> named = table_rows(a, nodes, std::vector<std::string>{"name", "size"}, locator);
    ASSERT_EQ(named.size(), 3u);
    EXPECT_EQ(L(named[0]), L(plain[0]));
    EXPECT_EQ(L(named[2]), L(R({{"name", T("plain")}, {"size", Value::null()}})));

    const RunEntryResult values = ValueList{I(1), R({{"a", T("x")}})};
    EXPECT_EQ(L(table_rows(a, values, std::vector<std::string>{"b"}, locator)), L(std::get<ValueList>(values)));
    EXPECT_TRUE(table_rows(a, std::vector<NodeId>{}, std::nullopt, locator).empty());
}

}  // namespace
}  // namespace tolvo
