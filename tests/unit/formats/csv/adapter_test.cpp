#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/io/temp_file.h"
#include "formats/csv/adapter.h"

namespace tolvo {
namespace {

CsvOptions with_delimiter(char d) {
    CsvOptions o;
    o.delimiter = d;
    return o;
}

CsvOptions with_decimal_comma() {
    CsvOptions o;
    o.decimal_comma = true;
    return o;
}

std::vector<std::string> row_cells(const CsvAdapter& a, std::size_t row) {
    std::vector<std::string> out;
    for (std::size_t c = 0; c < a.headers().size(); ++c) out.emplace_back(a.cell(row, c));
    return out;
}

// What a table reads as: its delimiter, column names and rows of raw cells.
struct ReadCase {
    std::string label;
    std::string text;
    char format_delimiter;
    CsvOptions options;
    char delimiter;
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
};

class CsvRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(CsvRead, Table) {
    const ReadCase& c = GetParam();
    auto a = open_csv_text(c.text, c.format_delimiter, c.options);
    ASSERT_TRUE(a) << a.error();
    EXPECT_EQ(a->delimiter(), c.delimiter);
    EXPECT_EQ(a->headers(), c.columns);
    ASSERT_EQ(a->row_count(), c.rows.size());
    for (std::size_t r = 0; r < c.rows.size(); ++r) EXPECT_EQ(row_cells(*a, r + 1), c.rows[r]) << "row " << r + 1;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CsvRead,
    ::testing::Values(
        ReadCase{"sep_line", "sep=;\na;b\n1;2\n", ',', {}, ';', {"a", "b"}, {{"1", "2"}}},
        ReadCase{"sep_line_crlf", "sep=|\r\na|b\r\n1|2\r\n", ',', {}, '|', {"a", "b"}, {{"1", "2"}}},
        ReadCase{"option_wins_over_sep_which_is_removed", "sep=;\na|b\n1|2\n", ',', with_delimiter('|'), '|',
                 {"a", "b"}, {{"1", "2"}}},
        ReadCase{"sep_without_line_end_is_data", "sep=;x\n1\n", ',', {}, ',', {"sep=;x"}, {{"1"}}},
        ReadCase{"header_trimmed_cells_kept", " name , age\nbo, 42 \n", ',', {}, ',', {"name", "age"},
                 {{"bo", " 42 "}}},
        ReadCase{"unicode_white_space_trimmed", "\xE3\x80\x80x\xC2\xA0,y\n1,2\n", ',', {}, ',', {"x", "y"},
                 {{"1", "2"}}},
        ReadCase{"quotes", "a,b\n\"x,\"\"y\"\"\",\"line\nbreak\"\n", ',', {}, ',', {"a", "b"},
                 {{"x,\"y\"", "line\nbreak"}}},
        ReadCase{"text_after_closing_quote_kept", "a,b\n\"ab\"c,d\"e\n", ',', {}, ',', {"a", "b"}, {{"abc", "d\"e"}}},
        ReadCase{"quote_open_at_end", "a,b\n1,\"never closed\n2,3\n", ',', {}, ',', {"a", "b"},
                 {{"1", "never closed\n2,3\n"}}},
        ReadCase{"line_ends_and_empty_lines", "a,b\r\n\r\n1,2\r3,4\n\n\n5,6", ',', {}, ',', {"a", "b"},
                 {{"1", "2"}, {"3", "4"}, {"5", "6"}}},
        ReadCase{"trailing_delimiter_is_an_empty_cell", "a,b\n1,\n", ',', {}, ',', {"a", "b"}, {{"1", ""}}},
        ReadCase{"nul_bytes", std::string("a,b\n\0,x\0y\n", 10), ',', {}, ',', {"a", "b"},
                 {{std::string(1, '\0'), std::string("x\0y", 3)}}},
        ReadCase{"tsv", "a\tb\n1\t2\n", '\t', {}, '\t', {"a", "b"}, {{"1", "2"}}},
        // records whose cells take more bytes than their index counts in one, among others
        ReadCase{"wide_records", "a,b,c\n" + std::string(300, 'x') + ",y,\n1,,3\np," + std::string(254, 'q') + ",r\n",
                 ',', {}, ',', {"a", "b", "c"},
                 {{std::string(300, 'x'), "y", ""}, {"1", "", "3"}, {"p", std::string(254, 'q'), "r"}}},
        ReadCase{"candidate_missing_on_a_line", "a;b\n1\n", ',', {}, ',', {"a;b"}, {{"1"}}}),
    [](const auto& info) { return info.param.label; });

struct FailCase {
    std::string label;
    std::string text;
    char format_delimiter;
    CsvOptions options;
    std::string message;
};

class CsvFail : public ::testing::TestWithParam<FailCase> {};

TEST_P(CsvFail, Message) {
    const FailCase& c = GetParam();
    auto a = open_csv_text(c.text, c.format_delimiter, c.options);
    ASSERT_FALSE(a);
    EXPECT_EQ(a.error(), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CsvFail,
    ::testing::Values(
        FailCase{"semicolon_header", "a;b\n1;2\n", ',', {},
                 "parsing CSV: the header has no ',' but ';' throughout; say the delimiter with ?delimiter=semicolon"},
        FailCase{"tab_named_with_escape", "a,b\n\n  \n1,2\n", '\t', {},
                 "parsing CSV: the header has no '\\t' but ',' throughout; say the delimiter with ?delimiter=comma"},
        FailCase{"sep_line_then_mismatch", "sep=;\na|b\n1|2\n", ',', {},
                 "parsing CSV: the header has no ';' but '|' throughout; say the delimiter with ?delimiter=pipe"},
        FailCase{"candidate_not_on_every_line_reads_and_fails_lengths", "a;b\n1,2\n", ',', {},
                 "parsing CSV: CSV error: record 1 (line: 2, byte: 4): found record with 2 fields, but the previous "
                 "record has 1 fields"},
        FailCase{"short_record_after_empty_lines", "a,b\r\n1,2\r\n\r\n3\r\n", ',', {},
                 "parsing CSV: CSV error: record 2 (line: 4, byte: 12): found record with 1 fields, but the previous "
                 "record has 2 fields"},
        FailCase{"cut_in_the_middle_of_a_record", "a,b,c\n1,2,3\n4,5", ',', {},
                 "parsing CSV: CSV error: record 2 (line: 3, byte: 12): found record with 2 fields, but the previous "
                 "record has 3 fields"}),
    [](const auto& info) { return info.param.label; });

// A table of some megabytes, read from its file's mapping: the cells live in the table's own
// arena, so they read the same once the mapping is gone, and a record that fails after the
// pages already given back is placed as the text read whole places it.
TEST(CsvMapped, ReadsIntoItsOwnArenaAndPlacesALateFailure) {
    std::string text = "a,b,c\r\n";
    std::size_t rows = 0;
    while (text.size() < (10u << 20)) {
        ++rows;
        text += std::to_string(rows) + ",\"q,\"\"" + std::to_string(rows % 7) + "\"\"\",z\r\n";
    }
    const auto mapped = [](const std::string& bytes) {
        // At rest: a file written a moment ago is read, not mapped.
        const std::string path = temp_file("mapped.csv", bytes);
        std::expected<SourceBytes, FileReadError> read = map_file_bytes(path, 1ull << 32);
        EXPECT_TRUE(read && read->mapped());
        return std::move(*read);
    };
    std::optional<CsvAdapter> table;
    {
        SourceBytes bytes = mapped(text);
        auto read = parse_csv(bytes.view(), ',', CsvOptions{}, &bytes);
        ASSERT_TRUE(read) << read.error().message;
        table.emplace(std::move(*read));
    }
    ASSERT_EQ(table->row_count(), rows);
    EXPECT_EQ(row_cells(*table, 1), (std::vector<std::string>{"1", "q,\"1\"", "z"}));
    EXPECT_EQ(row_cells(*table, rows), (std::vector<std::string>{std::to_string(rows),
                                                                  "q,\"" + std::to_string(rows % 7) + "\"", "z"}));
    text += "\n\"x\ny\",2\n";
    SourceBytes bytes = mapped(text);
    auto failed = parse_csv(bytes.view(), ',', CsvOptions{}, &bytes);
    const auto expected = parse_csv(text, ',', CsvOptions{});
    ASSERT_FALSE(failed);
    ASSERT_FALSE(expected);
    EXPECT_EQ(failed.error().message, expected.error().message);
    EXPECT_NE(failed.error().message.find("record " + std::to_string(rows + 1) + " (line: " +
                                          std::to_string(rows + 3) + ", byte: "),
              std::string::npos)
        << failed.error().message;
}

TEST(CsvTolerant, AHeaderWithoutTheDelimiterReadsWithItAllTheSame) {
    auto a = parse_csv_tolerant("a;b\n1;2\n", ',');
    ASSERT_TRUE(a);
    EXPECT_EQ(a->headers(), (std::vector<std::string>{"a;b"}));
    EXPECT_EQ(a->property(1, "a;b")->as_text(), "1;2");
    // The "sep=" line is then the header, and reader errors still fail.
    auto sep = parse_csv_tolerant("sep=;\na,b\n", ',');
    ASSERT_FALSE(sep);
    EXPECT_EQ(sep.error().kind, CsvError::Kind::Reader);
    EXPECT_EQ(parse_csv_tolerant("sep=;\na;b\n1;2\n", ',')->delimiter(), ';');
}

TEST(CsvAdapter, NodesPropertiesAndMetadata) {
    auto a = open_csv_text("name,age,city\nann,41,\nbo,,Oslo\n", ',', {});
    ASSERT_TRUE(a);
    EXPECT_EQ(a->children(0), (std::vector<NodeId>{1, 2}));
    EXPECT_TRUE(a->children(1).empty());
    EXPECT_FALSE(a->name(0));
    EXPECT_EQ(a->name(2), std::optional<std::string>("row"));
    EXPECT_FALSE(a->parent(0));
    EXPECT_EQ(a->parent(2), std::optional<NodeId>(0));
    EXPECT_EQ(a->property(1, "age")->as_text(), "41");
    EXPECT_FALSE(a->property(1, "city"));  // empty cell
    EXPECT_FALSE(a->property(1, "Age"));   // names are case-sensitive
    EXPECT_FALSE(a->property(0, "age"));
    const PropertyList props = a->properties(2);
    ASSERT_EQ(props.size(), 2u);
    EXPECT_EQ(props[0].first, "name");
    EXPECT_EQ(props[1].first, "city");
    EXPECT_EQ(props[1].second.as_text(), "Oslo");
    EXPECT_EQ(a->metadata(1, "n-fields")->as_int(), 3);
    EXPECT_EQ(a->metadata(1, "name")->as_text(), "ann");
    EXPECT_EQ(a->metadata(0, "n-rows")->as_int(), 2);
    EXPECT_EQ(a->metadata(0, "decimal")->as_text(), "point");
    EXPECT_EQ(a->metadata(0, "delimiter")->as_text(), ",");
    EXPECT_FALSE(a->metadata(0, "n-fields"));
    const Value columns = *a->metadata(0, "columns");
    ASSERT_EQ(columns.as_list().size(), 3u);
    EXPECT_EQ(columns.as_list()[2].as_text(), "city");
    EXPECT_EQ(a->member_names(2), (std::vector<std::string>{"name", "city"}));
    EXPECT_EQ(a->member_names(0), (std::vector<std::string>{"row"}));
    EXPECT_TRUE(a->traits(1).empty());
    EXPECT_FALSE(a->default_value(1));
    EXPECT_TRUE(a->walks_for_references());
    EXPECT_FALSE(a->declares_references());
    EXPECT_EQ(a->locator(0), "/");
    EXPECT_EQ(a->locator(2), "/row[2]");
}

TEST(CsvAdapter, IdsPastTheLastRowAreNoMembers) {
    auto a = open_csv_text("a\n1\n2\n3\n", ',', {});
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->contains(0));
    EXPECT_TRUE(a->contains(3));
    EXPECT_FALSE(a->contains(4));
    EXPECT_FALSE(a->contains(1u << 20));
    EXPECT_EQ(a->parent(4), std::optional<NodeId>(0));
    EXPECT_FALSE(a->name(4));
    EXPECT_FALSE(a->property(4, "a"));
    EXPECT_FALSE(a->metadata(4, "n-fields"));
    EXPECT_EQ(a->locator(3), "/row[3]");
}

TEST(CsvAdapter, HeaderOnlyTableHasNoRows) {
    for (const char* text : {"a,b\n", "a,b"}) {
        auto a = open_csv_text(text, ',', {});
        ASSERT_TRUE(a);
        EXPECT_TRUE(a->children(0).empty());
        EXPECT_EQ(a->metadata(0, "n-rows")->as_int(), 0);
        EXPECT_FALSE(a->contains(1));
    }
    auto empty = open_csv_text("", ',', {});
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->headers().empty());
    EXPECT_EQ(empty->metadata(0, "n-rows")->as_int(), 0);
}

struct NamesCase {
    std::string header;
    std::vector<std::string> names;
};

class CsvColumnNames : public ::testing::TestWithParam<NamesCase> {};

TEST_P(CsvColumnNames, AreDistinctInHeaderOrder) {
    const NamesCase& c = GetParam();
    std::string text = c.header + "\n";
    for (std::size_t i = 0; i < c.names.size(); ++i) text += (i ? "," : "") + std::to_string(i);
    auto a = open_csv_text(text + "\n", ',', {});
    ASSERT_TRUE(a);
    EXPECT_EQ(a->headers(), c.names);
    // Every column is reachable under its name.
    for (std::size_t i = 0; i < c.names.size(); ++i)
        EXPECT_EQ(a->property(1, c.names[i])->as_text(), std::to_string(i)) << c.names[i];
    EXPECT_EQ(a->properties(1).size(), c.names.size());
}

INSTANTIATE_TEST_SUITE_P(Cases, CsvColumnNames,
                         ::testing::Values(NamesCase{"x,x", {"x", "x_2"}}, NamesCase{"x,x,x", {"x", "x_2", "x_3"}},
                                           NamesCase{"x,x,x_2", {"x", "x_3", "x_2"}},
                                           NamesCase{"x_2,x,x", {"x_2", "x", "x_3"}},
                                           NamesCase{",", {"", "_2"}}, NamesCase{" x ,x", {"x", "x_2"}}));

TEST(CsvAdapter, DecimalComma) {
    // As "data.csv?delimiter=;&decimal=comma" reaches the opener.
    auto semicolon = set_csv_delimiter_option({}, ";");
    ASSERT_TRUE(semicolon);
    auto options = set_csv_decimal_option(*semicolon, "comma");
    ASSERT_TRUE(options);
    auto a = open_csv_text("n;t\n1.234,5;abc\n 7,25 ;\n", ',', *options);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->metadata(0, "decimal")->as_text(), "comma");
    EXPECT_EQ(a->property(1, "n")->as_text(), "1234.5");
    EXPECT_EQ(a->property(1, "t")->as_text(), "abc");
    EXPECT_EQ(a->properties(1)[0].second.as_text(), "1234.5");
    EXPECT_EQ(a->metadata(1, "n")->as_text(), "1234.5");
    EXPECT_EQ(a->property(2, "n")->as_text(), "7.25");  // trimmed before it is read as a number
    auto point = open_csv_text("n;t\n1.234,5;abc\n", ';', {});
    EXPECT_EQ(point->property(1, "n")->as_text(), "1.234,5");
}

// A cell's number reading is what reading its `property` as a number gives.
struct NumberCase {
    std::string cell;
    bool decimal_comma;
    std::optional<Value> number;  // none: it reads as no number
};

class CsvPropertyNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(CsvPropertyNumber, IsThePropertyReadAsANumber) {
    const NumberCase& c = GetParam();
    CsvOptions options;
    options.delimiter = ';';
    options.decimal_comma = c.decimal_comma;
    auto a = open_csv_text("n;other\n" + c.cell + ";x\n2;y\n", ',', options);
    ASSERT_TRUE(a) << a.error();
    const std::optional<Value> got = a->property_number(1, "n");
    ASSERT_EQ(got.has_value(), c.number.has_value()) << c.cell;
    if (got) {
        EXPECT_EQ(got->kind(), c.number->kind()) << c.cell;
        EXPECT_TRUE(values_equal(*got, *c.number)) << c.cell;
    }
    // Asked again, from the kept readings, and for the next row of the same column.
    EXPECT_EQ(a->property_number(1, "n").has_value(), c.number.has_value());
    EXPECT_TRUE(values_equal(*a->property_number(2, "n"), Value::make_int(2)));
}

INSTANTIATE_TEST_SUITE_P(
    Cells, CsvPropertyNumber,
    ::testing::Values(NumberCase{"42", false, Value::make_int(42)}, NumberCase{"-1.5", false, Value::make_float(-1.5)},
                      NumberCase{" 7 ", false, Value::make_int(7)}, NumberCase{"1e2", false, Value::make_float(100)},
                      NumberCase{"1,234", false, Value::make_int(1234)}, NumberCase{"abc", false, std::nullopt},
                      NumberCase{"", false, std::nullopt}, NumberCase{"1.234,5", true, Value::make_float(1234.5)},
                      NumberCase{"1.234,5", false, std::nullopt}));

TEST(CsvPropertyNumber, NoneOutsideTheCells) {
    auto a = open_csv_text("n\n1\n", ',', {});
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->property_number(0, "n"));
    EXPECT_FALSE(a->property_number(2, "n"));
    EXPECT_FALSE(a->property_number(1, "m"));
}

// Classes of rows by a column's cells: numbered by first appearance among the nodes asked about,
// in the order asked; none for an unknown column or a node that is no row.
struct ClassesCase {
    std::string label;
    std::string column;
    std::vector<NodeId> nodes;
    std::optional<std::vector<std::uint32_t>> classes;
};

class CsvPropertyClasses : public ::testing::TestWithParam<ClassesCase> {};

TEST_P(CsvPropertyClasses, ShareAClassOnlyWithEqualBytes) {
    const ClassesCase& c = GetParam();
    auto a = open_csv_text("k,n\na,1\nb,1.0\na,\n\"a\",1\n,x\n", ',', {});
    ASSERT_TRUE(a) << a.error();
    EXPECT_EQ(a->property_classes(c.nodes, c.column), c.classes) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Columns, CsvPropertyClasses,
    ::testing::Values(ClassesCase{"quoted and plain alike", "k", {1, 2, 3, 4, 5}, std::vector<std::uint32_t>{0, 1, 0, 0, 2}},
                      ClassesCase{"numbers by bytes", "n", {1, 2, 3, 4, 5}, std::vector<std::uint32_t>{0, 1, 2, 0, 3}},
                      ClassesCase{"in the order asked", "k", {5, 2, 1, 3}, std::vector<std::uint32_t>{0, 1, 2, 2}},
                      ClassesCase{"no nodes", "k", {}, std::vector<std::uint32_t>{}},
                      ClassesCase{"the root", "k", {0, 1}, std::nullopt},
                      ClassesCase{"past the rows", "k", {6}, std::nullopt},
                      ClassesCase{"unknown column", "m", {1}, std::nullopt}));

// A comparison of a column with a number is applied only where every cell reads as a number.
struct StepCase {
    std::string label;
    std::string column;
    Value literal;
    std::uint8_t op;
    std::optional<std::string_view> name;
    std::optional<std::vector<NodeId>> rows;  // none: left to the executor
};

class CsvChildrenForStep : public ::testing::TestWithParam<StepCase> {};

TEST(CsvChildrenForStep, LeavesTheTestToTheExecutorUnderAJoin) {
    auto a = open_csv_text("p\n60\n", ',', {});
    ASSERT_TRUE(a) << a.error();
    const Value fifty = Value::make_int(50);
    StepRequest request;
    request.tests.push_back(StepValueTest{1, "p", &fifty, 4});
    EXPECT_TRUE(a->children_for_step(0, request));
    EXPECT_TRUE(a->count_for_step(0, request, 8));
    request.joined = true;
    EXPECT_FALSE(a->children_for_step(0, request));
    EXPECT_FALSE(a->count_for_step(0, request, 8));
}

TEST(CsvCountForStep, CountsEveryRowWithoutATest) {
    auto a = open_csv_text("p\n60\nx\n\"\"\n7\n", ',', {});
    ASSERT_TRUE(a) << a.error();
    StepRequest request;
    request.name = "row";
    const std::optional<StepCount> counted = a->count_for_step(0, request, 2);
    ASSERT_TRUE(counted);
    EXPECT_EQ(counted->count, 4u);
    EXPECT_EQ(counted->first, (std::vector<NodeId>{1, 2}));
    request.name = "col";
    EXPECT_FALSE(a->count_for_step(0, request, 2));
    request.name = std::nullopt;
    request.descendants = true;
    EXPECT_FALSE(a->count_for_step(0, request, 2));
}

TEST_P(CsvChildrenForStep, AppliesTheTestAsTheWalkDoes) {
    const StepCase& c = GetParam();
    auto a = open_csv_text("p,e,t\n60,1,1\n7.5,,2\n50.0,3,x\n", ',', {});
    ASSERT_TRUE(a) << a.error();
    StepRequest request;
    request.name = c.name;
    request.tests.push_back(StepValueTest{static_cast<std::uint8_t>(c.op == 0 ? 0 : 1), c.column, &c.literal, c.op});
    const std::optional<StepCandidates> got = a->children_for_step(0, request);
    ASSERT_EQ(got.has_value(), c.rows.has_value()) << c.label;
    if (!got) {
        EXPECT_FALSE(a->count_for_step(0, request, 1)) << c.label;
        return;
    }
    std::vector<NodeId> rows;
    for (const Candidate& candidate : got->candidates) rows.push_back(candidate.first);
    EXPECT_EQ(rows, *c.rows) << c.label;
    EXPECT_EQ(got->applied, std::vector<std::uint8_t>{1}) << c.label;
    // Counted, the same rows, the first of them named.
    const std::optional<StepCount> counted = a->count_for_step(0, request, 1);
    ASSERT_TRUE(counted) << c.label;
    EXPECT_EQ(counted->count, rows.size()) << c.label;
    EXPECT_EQ(counted->first, std::vector<NodeId>(rows.begin(), rows.begin() + std::min<std::size_t>(rows.size(), 1)))
        << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Tests, CsvChildrenForStep,
    ::testing::Values(StepCase{"greater", "p", Value::make_int(50), 4, "row", std::vector<NodeId>{1}},
                      StepCase{"equal to a float", "p", Value::make_int(50), 0, "row", std::vector<NodeId>{3}},
                      StepCase{"unequal", "p", Value::make_float(7.5), 1, std::nullopt, std::vector<NodeId>{1, 3}},
                      StepCase{"at most", "p", Value::make_float(50), 3, "row", std::vector<NodeId>{2, 3}},
                      // An empty cell compares as no value, a text as itself: neither is equal
                      // to a number nor ordered with it.
                      StepCase{"an empty cell", "e", Value::make_int(0), 4, "row", std::vector<NodeId>{1, 3}},
                      StepCase{"unequal to an empty cell", "e", Value::make_int(3), 1, "row", std::vector<NodeId>{1, 2}},
                      StepCase{"a text", "t", Value::make_int(0), 4, "row", std::vector<NodeId>{1, 2}},
                      StepCase{"unequal to a text", "t", Value::make_int(2), 1, "row", std::vector<NodeId>{1, 3}},
                      StepCase{"a text literal", "p", Value::make_text("50"), 0, "row", std::nullopt},
                      StepCase{"another name", "p", Value::make_int(50), 4, "col", std::nullopt},
                      StepCase{"unknown column", "q", Value::make_int(50), 4, "row", std::nullopt}));

struct OptionCase {
    std::string value;
    std::optional<char> delimiter;  // none: refused
};

class AdapterDelimiterOption : public ::testing::TestWithParam<OptionCase> {};

TEST_P(AdapterDelimiterOption, Reads) {
    const OptionCase& c = GetParam();
    auto o = set_csv_delimiter_option(with_decimal_comma(), c.value);
    if (!c.delimiter) {
        ASSERT_FALSE(o);
        EXPECT_EQ(o.error().kind, CsvError::Kind::UnknownDelimiter);
        return;
    }
    ASSERT_TRUE(o);
    EXPECT_EQ(o->delimiter, c.delimiter);
    EXPECT_TRUE(o->decimal_comma);
}

INSTANTIATE_TEST_SUITE_P(Cases, AdapterDelimiterOption,
                         ::testing::Values(OptionCase{";", ';'}, OptionCase{"semicolon", ';'}, OptionCase{"tab", '\t'},
                                           OptionCase{"pipe", '|'}, OptionCase{"comma", ','}, OptionCase{"=", '='},
                                           OptionCase{"\r", '\r'}, OptionCase{"Tab", std::nullopt},
                                           OptionCase{"\"", std::nullopt}, OptionCase{"", std::nullopt},
                                           OptionCase{"\n", std::nullopt}, OptionCase{"\xC3\xA9", std::nullopt},
                                           OptionCase{";;", std::nullopt}));

TEST(CsvOptions, Messages) {
    EXPECT_EQ(set_csv_delimiter_option({}, "Tab").error().message,
              "unknown delimiter \"Tab\" (a character, or comma, semicolon, tab, pipe)");
    EXPECT_EQ(set_csv_delimiter_option({}, "\"").error().message,
              "unknown delimiter \"\\\"\" (a character, or comma, semicolon, tab, pipe)");
    EXPECT_EQ(set_csv_decimal_option({}, "x").error().message, "unknown decimal convention \"x\" (point or comma)");
    EXPECT_EQ(set_csv_decimal_option({}, "x").error().kind, CsvError::Kind::UnknownDecimal);
}

TEST(CsvOptions, Decimal) {
    const CsvOptions semi = with_delimiter(';');
    for (const char* comma : {"comma", ",", " Comma ", "COMMA"}) {
        auto o = set_csv_decimal_option(semi, comma);
        ASSERT_TRUE(o) << comma;
        EXPECT_TRUE(o->decimal_comma);
        EXPECT_EQ(o->delimiter, ';');
    }
    for (const char* point : {"point", ".", "Point\t"}) {
        auto o = set_csv_decimal_option(with_decimal_comma(), point);
        ASSERT_TRUE(o) << point;
        EXPECT_FALSE(o->decimal_comma);
    }
    EXPECT_FALSE(set_csv_decimal_option({}, "p"));
    EXPECT_FALSE(set_csv_decimal_option({}, ""));
}

TEST(CsvAdapter, EstimateWalkCountsRows) {
    auto a = open_csv_text("a\n1\n2\n3\n4\n5\n", ',', {});
    StepRequest request;
    request.name = "row";
    auto estimate = a->walk_path({}, request);
    ASSERT_TRUE(estimate);
    EXPECT_EQ(estimate->nodes, (std::pair<std::uint64_t, std::uint64_t>{5, 5}));
    EXPECT_EQ(estimate->confidence, Confidence::Exact);
    const std::vector<std::string> row{"row"};
    EXPECT_FALSE(a->walk_path(row, request));
}

}  // namespace
}  // namespace tolvo
