#include <bit>
#include <charconv>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "formats/json/adapter.h"

namespace tolvo {
namespace {

struct ErrorCase {
    std::string text;
    std::string message;
    std::uint64_t line;
    std::uint64_t column;
};

class JsonReaderErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(JsonReaderErrors, MessageAndPlace) {
    const ErrorCase& c = GetParam();
    auto r = parse_json(c.text);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error().message, c.message) << c.text;
    EXPECT_EQ(r.error().line, c.line) << c.text;
    EXPECT_EQ(r.error().column, c.column) << c.text;
    // json2 reads the same syntax and fails the same way.
    auto r2 = parse_json(c.text, true);
    ASSERT_FALSE(r2.has_value());
    EXPECT_EQ(r2.error(), r.error());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonReaderErrors,
    ::testing::Values(
        ErrorCase{"", "EOF while parsing a value", 1, 0},
        ErrorCase{"   ", "EOF while parsing a value", 1, 3},
        ErrorCase{"[", "EOF while parsing a list", 1, 1},
        ErrorCase{"[1", "EOF while parsing a list", 1, 2},
        ErrorCase{"[1,", "EOF while parsing a value", 1, 3},
        ErrorCase{"[1,]", "trailing comma", 1, 4},
        ErrorCase{"[1 2]", "expected `,` or `]`", 1, 4},
        ErrorCase{"[1x]", "expected `,` or `]`", 1, 3},
        ErrorCase{"{", "EOF while parsing an object", 1, 1},
        ErrorCase{"{\"a\"", "EOF while parsing an object", 1, 4},
        ErrorCase{"{\"a\" 1}", "expected `:`", 1, 6},
        ErrorCase{"{\"a\":", "EOF while parsing a value", 1, 5},
        ErrorCase{"{\"a\":1", "EOF while parsing an object", 1, 6},
        ErrorCase{"{\"a\":1 \"b\":2}", "expected `,` or `}`", 1, 8},
        ErrorCase{"{\"a\":1,}", "trailing comma", 1, 8},
        ErrorCase{"{\"a\":1,", "EOF while parsing a value", 1, 7},
        ErrorCase{"{1:2}", "key must be a string", 1, 2},
        ErrorCase{"{,}", "key must be a string", 1, 2},
        ErrorCase{"{\"a\":1,2}", "key must be a string", 1, 8},
        ErrorCase{"\"abc", "EOF while parsing a string", 1, 4},
        ErrorCase{"\"a\\x\"", "invalid escape", 1, 4},
        ErrorCase{"\"\\u12G4\"", "invalid escape", 1, 6},
        ErrorCase{"\"\\u12", "EOF while parsing a string", 1, 5},
        ErrorCase{"\"\\ud800\"", "unexpected end of hex escape", 1, 7},
        ErrorCase{"\"\\ud800\\n\"", "unexpected end of hex escape", 1, 8},
        ErrorCase{"\"\\udc00\"", "lone leading surrogate in hex escape", 1, 7},
        ErrorCase{"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape", 1, 13},
        ErrorCase{"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string", 1, 3},
        ErrorCase{"\"\xFF\"", "invalid unicode code point", 1, 3},
        ErrorCase{"\"\xED\xA0\x80\"", "invalid unicode code point", 1, 5},
        ErrorCase{"\"abcdefghijklmnop\xC3\"", "invalid unicode code point", 1, 19},
        ErrorCase{"\"abcdefgh\xC3\xA9ijklmnopq\xE2\x82\"", "invalid unicode code point", 1, 23},
        ErrorCase{"tru", "EOF while parsing a value", 1, 3},
        ErrorCase{"trux", "expected ident", 1, 4},
        ErrorCase{"nul", "EOF while parsing a value", 1, 3},
        ErrorCase{"fals", "EOF while parsing a value", 1, 4},
        ErrorCase{"x", "expected value", 1, 1},
        ErrorCase{"[x]", "expected value", 1, 2},
        ErrorCase{"\xEF\xBB\xBF{}", "expected value", 1, 1},
        ErrorCase{"01", "invalid number", 1, 2},
        ErrorCase{"-", "EOF while parsing a value", 1, 1},
        ErrorCase{"-x", "invalid number", 1, 2},
        ErrorCase{"1.", "EOF while parsing a value", 1, 2},
        ErrorCase{"1.x", "invalid number", 1, 3},
        ErrorCase{"1e", "EOF while parsing a value", 1, 2},
        ErrorCase{"1e+", "EOF while parsing a value", 1, 3},
        ErrorCase{"1ex", "invalid number", 1, 3},
        ErrorCase{"1e400", "number out of range", 1, 5},
        ErrorCase{"[-1e400]", "number out of range", 1, 7},
        ErrorCase{"{} {}", "trailing characters", 1, 4},
        ErrorCase{"1 x", "trailing characters", 1, 3},
        ErrorCase{"[\n1,\n]", "trailing comma", 3, 1},
        ErrorCase{"{\n  \"a\": [1,\n  2,,]}", "expected value", 3, 5}));

// A text already checked as a whole (a decoded file, a string) is not checked again in its
// strings; any other is, in JSON and in JSON Lines alike.
TEST(JsonReader, ChecksTheStringsOfAnUncheckedTextOnly) {
    const std::string text = "[\"caf\xC3\xA9\", \"\xD0\xB4\xD0\xB0\"]";
    for (bool checked : {false, true}) {
        auto read = parse_json(text, false, false, checked);
        ASSERT_TRUE(read) << read.error().text();
        auto lines = parse_json_lines(text + "\n" + text, false, false, checked);
        ASSERT_TRUE(lines) << lines.error().text();
    }
    EXPECT_EQ(parse_json("[\"\xFF\"]").error().message, "invalid unicode code point");
    EXPECT_EQ(parse_json_lines("\"\xFF\"").error().message, "invalid unicode code point");
    EXPECT_TRUE(parse_json("[\"\xFF\"]", false, false, true));
    EXPECT_TRUE(parse_json_lines("\"\xFF\"", false, false, true));
}

TEST(JsonReader, ErrorText) {
    auto r = parse_json("[1,]");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "trailing comma at line 1 column 4");
}

TEST(JsonReader, NestingLimit) {
    std::string ok = std::string(127, '[') + std::string(127, ']');
    EXPECT_TRUE(parse_json(ok).has_value());
    std::string mixed;
    for (int i = 0; i < 63; ++i) mixed += "{\"a\":[";
    mixed += "{}";
    for (int i = 0; i < 63; ++i) mixed += "]}";
    EXPECT_TRUE(parse_json(mixed).has_value());  // 127 open at once
    std::string deep = std::string(128, '[') + std::string(128, ']');
    auto r = parse_json(deep);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "recursion limit exceeded");
    EXPECT_EQ(r.error().column, 128u);
    // Depth counts open containers, not containers seen: siblings never add up.
    std::string wide = "[" + std::string(1000, ' ');
    for (int i = 0; i < 500; ++i) wide += "[[]],";
    wide += "1]";
    EXPECT_TRUE(parse_json(wide).has_value());
}

// Texts of every length class, next to numbers that do and do not fit a
// node, read back the same from nodes and from json2 values.
struct StoredCase {
    std::string label;
    std::string text;  // the JSON text of one value
    Value expected;
};

class JsonStored : public ::testing::TestWithParam<StoredCase> {};

TEST_P(JsonStored, ReadsBackInEveryPlace) {
    const StoredCase& c = GetParam();
    const std::string doc = "{\"a\":[" + c.text + ",true],\"b\":" + c.text + ",\"c\":" + c.text + "}";
    for (bool json2 : {false, true}) {
        auto r = parse_json(doc, json2);
        ASSERT_TRUE(r) << r.error().text();
        EXPECT_TRUE(values_equal(*r->property(0, "b"), c.expected)) << c.label;
        EXPECT_TRUE(values_equal(*r->property(0, "c"), c.expected)) << c.label;
        auto list = r->property(0, "a");
        ASSERT_TRUE(list && list->is_list()) << c.label;
        ASSERT_EQ(list->as_list().size(), 2u);
        EXPECT_TRUE(values_equal(list->as_list()[0], c.expected)) << c.label;
        EXPECT_TRUE(list->as_list()[1].as_bool());
        auto bare = parse_json(c.text, json2);
        ASSERT_TRUE(bare);
        EXPECT_TRUE(values_equal(*bare->default_value(0), c.expected)) << c.label;
    }
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonStored,
    ::testing::Values(StoredCase{"empty_text", quoted(""), Value::make_text("")},
                      StoredCase{"text_254", quoted(std::string(254, 'x')), Value::make_text(std::string(254, 'x'))},
                      StoredCase{"text_255", quoted(std::string(255, 'y')), Value::make_text(std::string(255, 'y'))},
                      StoredCase{"text_70000", quoted(std::string(70000, 'z')),
                                 Value::make_text(std::string(70000, 'z'))},
                      StoredCase{"escaped_254_to_255", quoted(std::string(253, 'e') + "\\u00e9"),
                                 Value::make_text(std::string(253, 'e') + "\xC3\xA9")},
                      StoredCase{"small_negative", "-1", Value::make_int(-1)},
                      StoredCase{"int32_min", "-2147483648", Value::make_int(-2147483648LL)},
                      StoredCase{"past_int32", "2147483648", Value::make_int(2147483648LL)},
                      StoredCase{"int64_max", "9223372036854775807", Value::make_int(INT64_MAX)},
                      StoredCase{"float", "2.5", Value::make_float(2.5)},
                      StoredCase{"null", "null", Value::null()}),
    [](const auto& info) { return info.param.label; });

struct NumberCase {
    std::string text;
    ValueKind kind;
    std::int64_t i;
    double f;
};

class JsonNumbers : public ::testing::TestWithParam<NumberCase> {};

TEST_P(JsonNumbers, Forms) {
    const NumberCase& c = GetParam();
    for (bool json2 : {false, true}) {
        auto r = parse_json(c.text, json2);
        ASSERT_TRUE(r) << c.text << ": " << r.error().text();
        auto v = r->default_value(0);
        ASSERT_TRUE(v);
        ASSERT_EQ(v->kind(), c.kind) << c.text;
        if (c.kind == ValueKind::Int) {
            EXPECT_EQ(v->as_int(), c.i) << c.text;
        } else {
            EXPECT_EQ(v->as_float(), c.f) << c.text;
            EXPECT_EQ(std::signbit(v->as_float()), std::signbit(c.f)) << c.text;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonNumbers,
    ::testing::Values(NumberCase{"42", ValueKind::Int, 42, 0}, NumberCase{" 0 ", ValueKind::Int, 0, 0},
                      NumberCase{"-7", ValueKind::Int, -7, 0}, NumberCase{"-0", ValueKind::Float, 0, -0.0},
                      NumberCase{"-1", ValueKind::Int, -1, 0},
                      NumberCase{"2147483647", ValueKind::Int, 2147483647, 0},
                      NumberCase{"2147483648", ValueKind::Int, 2147483648, 0},
                      NumberCase{"-2147483648", ValueKind::Int, -2147483648LL, 0},
                      NumberCase{"-2147483649", ValueKind::Int, -2147483649LL, 0},
                      NumberCase{"4294967295", ValueKind::Int, 4294967295LL, 0},
                      NumberCase{"9223372036854775807", ValueKind::Int, INT64_MAX, 0},
                      NumberCase{"9223372036854775808", ValueKind::Float, 0, 9223372036854775808.0},
                      NumberCase{"18446744073709551615", ValueKind::Float, 0, 18446744073709551615.0},
                      NumberCase{"18446744073709551616", ValueKind::Float, 0, 18446744073709551616.0},
                      NumberCase{"-9223372036854775808", ValueKind::Int, INT64_MIN, 0},
                      NumberCase{"-9223372036854775809", ValueKind::Float, 0, -9223372036854775809.0},
                      NumberCase{"1.5", ValueKind::Float, 0, 1.5}, NumberCase{"-0.0", ValueKind::Float, 0, -0.0},
                      NumberCase{"1e2", ValueKind::Float, 0, 100.0}, NumberCase{"1E-2", ValueKind::Float, 0, 0.01},
                      NumberCase{"2.5e+3", ValueKind::Float, 0, 2500.0},
                      NumberCase{"0.1", ValueKind::Float, 0, 0.1},
                      NumberCase{"1e-400", ValueKind::Float, 0, 0.0},
                      NumberCase{"-1e-400", ValueKind::Float, 0, -0.0},
                      NumberCase{"4.9406564584124654e-324", ValueKind::Float, 0, 4.9406564584124654e-324},
                      NumberCase{"1.7976931348623157e308", ValueKind::Float, 0, 1.7976931348623157e308},
                      NumberCase{"123456789012345678901234567890", ValueKind::Float, 0, 1.2345678901234568e29},
                      NumberCase{"9007199254740993.0", ValueKind::Float, 0, 9007199254740992.0},
                      NumberCase{"0.30000000000000004", ValueKind::Float, 0, 0.30000000000000004},
                      NumberCase{"1e22", ValueKind::Float, 0, 1e22}, NumberCase{"1e23", ValueKind::Float, 0, 1e23},
                      NumberCase{"-0.0e10", ValueKind::Float, 0, -0.0},
                      NumberCase{"197.41", ValueKind::Float, 0, 197.41},
                      NumberCase{"0.0000000000000000000000001", ValueKind::Float, 0, 1e-25}));

// Decimals of every length up to past what a double holds exactly, at scales
// around the powers of ten that are exact, read as the float reader reads them.
TEST(JsonReader, DecimalsReadAsTheFloatReaderDoes) {
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    for (int digits = 1; digits <= 21; ++digits) {
        for (int point = 0; point <= digits; ++point) {
            for (int exponent : {0, -30, -23, -22, -7, 7, 15, 22, 23}) {
                std::string text = state % 2 ? "-" : "";
                for (int k = 0; k < digits; ++k) {
                    state = state * 6364136223846793005ull + 1442695040888963407ull;
                    if (k == point && k > 0) text += '.';
                    text += static_cast<char>('0' + (k == 0 ? 1 + (state >> 33) % 9 : (state >> 33) % 10));
                }
                if (point == digits || point == 0) text += ".5";
                if (exponent != 0) text += "e" + std::to_string(exponent);
                double expected = 0;
                std::from_chars(text.data(), text.data() + text.size(), expected);
                auto r = parse_json(text);
                ASSERT_TRUE(r) << text;
                ASSERT_EQ(std::bit_cast<std::uint64_t>(r->default_value(0)->as_float()),
                          std::bit_cast<std::uint64_t>(expected))
                    << text;
            }
        }
    }
}

// Integers and decimals of every length, each read among others in an array (so that no read
// stops at the text's end), as the integer and float readers read them: an integer that fits
// 64 bits as itself, anything else as the float reader's double.
TEST(JsonReader, NumbersAmongOthersReadAsTheStandardReadersDo) {
    std::uint64_t state = 0x2545F4914F6CDD1Dull;
    const auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return state >> 33;
    };
    std::vector<std::string> texts;
    for (int int_digits = 1; int_digits <= 22; ++int_digits) {
        // digits after the point, none for no fraction
        for (int frac_digits : {0, 1, 2, 3, 6, 7, 8, 9, 10, 13, 17, 18, 20, 21}) {
            for (int round = 0; round < 6; ++round) {
                std::string text = next() % 3 == 0 ? "-" : "";
                // a leading zero only alone, as the grammar has it
                const bool zero = int_digits == 1 && round % 3 == 0;
                for (int k = 0; k < int_digits; ++k)
                    text += zero ? '0' : static_cast<char>('0' + (k == 0 ? 1 + next() % 9 : (round == 1 ? 9 : next() % 10)));
                if (frac_digits > 0) {
                    text += '.';
                    for (int k = 0; k < frac_digits; ++k) text += static_cast<char>('0' + next() % 10);
                }
                if (round == 5) text += "e" + std::to_string(static_cast<int>(next() % 40) - 20);
                texts.push_back(std::move(text));
            }
        }
    }
    // the edges of 64 bits, written out
    for (const char* edge : {"9223372036854775807", "9223372036854775808", "-9223372036854775808",
                             "-9223372036854775809", "18446744073709551615", "18446744073709551616",
                             "99999999999999999999", "1999999999999999999", "9999999999.9999999",
                             "9999999999.99999999", "0.00000000000000000001", "4294967296.5"})
        texts.emplace_back(edge);
    std::string doc = "[";
    for (const std::string& text : texts) doc += text + ",";
    doc += "0]";
    auto r = parse_json(doc);
    ASSERT_TRUE(r) << r.error().text();
    const auto kids = r->children(0);
    ASSERT_EQ(kids.size(), texts.size() + 1);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string& text = texts[i];
        const std::optional<Value> got = r->default_value(kids[i]);
        ASSERT_TRUE(got) << text;
        std::int64_t whole = 0;
        const auto as_int = std::from_chars(text.data(), text.data() + text.size(), whole);
        if (as_int.ec == std::errc() && as_int.ptr == text.data() + text.size() && text != "-0") {
            ASSERT_TRUE(got->is_int()) << text;
            EXPECT_EQ(got->as_int(), whole) << text;
            continue;
        }
        double expected = 0;
        std::from_chars(text.data(), text.data() + text.size(), expected);
        ASSERT_TRUE(got->is_float()) << text;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(got->as_float()), std::bit_cast<std::uint64_t>(expected)) << text;
    }
}

// Strings of every length up to past sixteen bytes, with one byte that takes the full reader
// (an escape, a letter past ASCII, a control byte, a byte that is no UTF-8) at every place, read
// inside a long text and at its very end.
TEST(JsonReader, StringsOfEveryLengthAndStop) {
    struct Stop {
        std::string raw;       // as written between the quotes
        std::string decoded;   // as read; empty where the text fails
        std::string failure;
    };
    const std::vector<Stop> stops = {
        {"", "", ""},
        {"\\n", "\n", ""},
        {"\\\"", "\"", ""},
        {"\\u00e9", "\xC3\xA9", ""},
        {"\xC3\xA9", "\xC3\xA9", ""},
        {"\x7F", "\x7F", ""},
        {"\x1F", "", "control character (\\u0000-\\u001F) found while parsing a string"},
        {"\xFF", "", "invalid unicode code point"},
    };
    for (std::size_t length = 0; length <= 34; ++length) {
        for (std::size_t at = 0; at <= length; ++at) {
            for (const Stop& stop : stops) {
                const std::string raw = std::string(at, 'a') + stop.raw + std::string(length - at, 'b');
                const std::string decoded = std::string(at, 'a') + stop.decoded + std::string(length - at, 'b');
                for (bool at_end : {false, true}) {
                    const std::string doc = at_end ? "[\"" + raw + "\"]"
                                                   : "[\"" + raw + "\", \"" + std::string(40, 'x') + "\"]";
                    auto r = parse_json(doc);
                    if (!stop.failure.empty()) {
                        ASSERT_FALSE(r) << doc;
                        EXPECT_EQ(r.error().message, stop.failure) << doc;
                        continue;
                    }
                    ASSERT_TRUE(r) << doc << ": " << r.error().text();
                    const auto kids = r->children(0);
                    ASSERT_EQ(kids.size(), at_end ? 1u : 2u) << doc;
                    EXPECT_EQ(r->default_value(kids[0])->as_text(), decoded) << doc;
                    if (!at_end) {
                        EXPECT_EQ(r->default_value(kids[1])->as_text(), std::string(40, 'x'));
                    }
                    // json2 keeps the texts as values of the array
                    auto r2 = parse_json(doc, true);
                    ASSERT_TRUE(r2) << doc;
                    const std::optional<Value> list = r2->default_value(0);
                    ASSERT_TRUE(list && list->is_list()) << doc;
                    EXPECT_EQ(list->as_list()[0].as_text(), decoded) << doc;
                }
            }
        }
    }
}

TEST(JsonReader, StringsDecode) {
    auto r = parse_json(R"(["a\"b\\c\/d\b\f\n\r\t", "\u00e9\u4e2d\ud83d\ude00", "plain ascii that is long enough", "é", "abcdefgé then ascii é"])");
    ASSERT_TRUE(r) << r.error().text();
    const auto kids = r->children(0);
    ASSERT_EQ(kids.size(), 5u);
    EXPECT_EQ(r->default_value(kids[0])->as_text(), "a\"b\\c/d\b\f\n\r\t");
    EXPECT_EQ(r->default_value(kids[1])->as_text(), "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80");
    EXPECT_EQ(r->default_value(kids[2])->as_text(), "plain ascii that is long enough");
    EXPECT_EQ(r->default_value(kids[3])->as_text(), "\xC3\xA9");
    EXPECT_EQ(r->default_value(kids[4])->as_text(), "abcdefg\xC3\xA9 then ascii \xC3\xA9");
}

// Keys are read in place when they are plain and decoded otherwise; records
// that change the order of their keys keep every name right.
TEST(JsonReader, KeysInPlaceEscapedAndReordered) {
    auto r = parse_json(R"([{"a":1,"b":2},{"b":3,"a":4},{"a\"b":5,"\u00e9":6,"été":7},{"b":8}])");
    ASSERT_TRUE(r) << r.error().text();
    auto items = r->children(0);
    ASSERT_EQ(items.size(), 4u);
    std::vector<std::string> names;
    for (NodeId item : items)
        for (NodeId member : r->children(item)) names.push_back(*r->name(member));
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "b", "a", "a\"b", "\xC3\xA9", "\xC3\xA9t\xC3\xA9", "b"}));
    EXPECT_EQ(r->property(items[1], "a")->as_int(), 4);
    EXPECT_EQ(r->property(items[2], "\xC3\xA9")->as_int(), 6);
    EXPECT_EQ(r->document().keys.size(), 5u);
    auto bad = parse_json("{\"a\x01\":1}");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message, "control character (\\u0000-\\u001F) found while parsing a string");
    EXPECT_EQ(bad.error().column, 4u);
    auto open_key = parse_json("{\"abc");
    ASSERT_FALSE(open_key);
    EXPECT_EQ(open_key.error().message, "EOF while parsing a string");
    EXPECT_EQ(open_key.error().column, 5u);
}

// Records that repeat their keys with the space around each colon changing from record to
// record: every member keeps its name and value; a colon missing after a repeated key fails
// where it would in the first record.
TEST(JsonReader, RepeatedKeysWithChangingSeparators) {
    const std::string filler = ", \"zzzzzzzzzzzzzzzzzzzzzzzz\": 0";
    const std::vector<std::string> separators = {": ", ":", " : ", ":  ", ":\n", "\t:\t", ": "};
    std::string text = "[";
    std::vector<std::pair<std::string, std::int64_t>> expected;
    std::int64_t n = 0;
    for (std::size_t round = 0; round < 3; ++round) {
        for (const std::string& sep : separators) {
            text += n == 0 ? "{" : ",{";
            for (const char* key : {"a", "bb", "abcdefghijkl", "abcdefghijklmn"}) {
                if (*key != 'a' || key[1] != '\0') text += ", ";
                text += std::string("\"") + key + "\"" + sep + std::to_string(++n);
                expected.emplace_back(key, n);
            }
            text += filler + "}";
            expected.emplace_back("zzzzzzzzzzzzzzzzzzzzzzzz", 0);
        }
    }
    text += "]";
    auto r = parse_json(text);
    ASSERT_TRUE(r) << r.error().text();
    std::vector<std::pair<std::string, std::int64_t>> got;
    for (NodeId record : r->children(0))
        for (NodeId member : r->children(record)) got.emplace_back(*r->name(member), r->default_value(member)->as_int());
    EXPECT_EQ(got, expected);

    for (const std::string& bad : {std::string("[{\"a\": 1}, {\"a\" 2") + filler + "}]",
                                   std::string("[{\"a\": 1}, {\"a\"; 2") + filler + "}]",
                                   std::string("[{\"a\": 1}, {\"a\" :: 2") + filler + "}]"}) {
        auto failed = parse_json(bad);
        ASSERT_FALSE(failed) << bad;
        // the byte after the second record's key and any space
        const std::size_t at = bad.find_first_of(";2", bad.find("{\"a\"", 1));
        if (bad.find("::") != std::string::npos) {
            EXPECT_EQ(failed.error().message, "expected value") << bad;
            EXPECT_EQ(failed.error().column, bad.find("::") + 2) << bad;
        } else {
            EXPECT_EQ(failed.error().message, "expected `:`") << bad;
            EXPECT_EQ(failed.error().column, at + 1) << bad;
        }
    }
}

// Records that repeat the keys of the record before them, or nearly: a key
// whose raw text differs from the last one at its place by an escape, a
// byte, a prefix, or its length around sixteen bytes, and keys near the end
// of the text.
struct RepeatedKeyCase {
    std::string label;
    std::string text;
    std::vector<std::string> names;  // of the members of the root's items, in order
};

class JsonRepeatedKeys : public ::testing::TestWithParam<RepeatedKeyCase> {};

TEST_P(JsonRepeatedKeys, NamesAsWritten) {
    const RepeatedKeyCase& c = GetParam();
    for (bool json2 : {false, true}) {
        auto r = parse_json(c.text, json2);
        ASSERT_TRUE(r) << r.error().text();
        // Plain members are nodes; json2 holds them as the record's values.
        std::vector<std::string> names;
        for (NodeId record : r->children(0)) {
            for (NodeId member : r->children(record)) names.push_back(*r->name(member));
            for (const auto& [name, value] : r->properties(record)) names.push_back(name);
        }
        EXPECT_EQ(names, c.names) << c.label;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonRepeatedKeys,
    ::testing::Values(
        RepeatedKeyCase{"same", R"([{"a":[1]},{"a":[2]}])", {"a", "a"}},
        RepeatedKeyCase{"escaped_the_second_time", R"([{"a":[1]},{"\u0061":[2]}])", {"a", "a"}},
        RepeatedKeyCase{"longer", R"([{"ab":[1]},{"abc":[2]}])", {"ab", "abc"}},
        RepeatedKeyCase{"shorter", R"([{"abc":[1]},{"ab":[2]}])", {"abc", "ab"}},
        RepeatedKeyCase{"quote_inside", R"([{"a\"b":[1]},{"a\"b":[2]},{"a":[3]}])", {"a\"b", "a\"b", "a"}},
        RepeatedKeyCase{"backslash_inside", R"([{"a\\b":[1]},{"a\\b":[2]}])", {"a\\b", "a\\b"}},
        RepeatedKeyCase{"fifteen", R"([{"abcdefghijklmno":[1]},{"abcdefghijklmno":[2]},{"abcdefghijklmnp":[3]}])",
                        {"abcdefghijklmno", "abcdefghijklmno", "abcdefghijklmnp"}},
        RepeatedKeyCase{"sixteen", R"([{"abcdefghijklmnop":[1]},{"abcdefghijklmnop":[2]}])",
                        {"abcdefghijklmnop", "abcdefghijklmnop"}},
        RepeatedKeyCase{"non_ascii", "[{\"\xC3\xA9t\xC3\xA9\":[1]},{\"\xC3\xA9t\xC3\xA9\":[2]}]",
                        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"}},
        RepeatedKeyCase{"at_the_end", R"([{"k":[1]},{"k":[2]}])", {"k", "k"}}),
    [](const auto& info) { return info.param.label; });

TEST(JsonReader, WhiteSpaceAroundAndTrailing) {
    EXPECT_TRUE(parse_json(" \t\r\n{\"a\" : [ 1 , 2 ] }\n \n"));
    EXPECT_TRUE(parse_json("{}\n\n  "));
}

// The plain mode: every value is a node, numbered in document pre-order.
TEST(JsonModel, PlainNodes) {
    auto r = parse_json(R"({"a":1,"a":2,"b":[true,null,"x"],"c":{}})");
    ASSERT_TRUE(r);
    const auto& doc = r->document();
    ASSERT_EQ(doc.arena.size(), 8u);
    EXPECT_EQ(doc.keys, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(r->children(0), (std::vector<NodeId>{1, 2, 3, 7}));
    EXPECT_EQ(r->children(3), (std::vector<NodeId>{4, 5, 6}));
    EXPECT_EQ(*r->name(1), "a");
    EXPECT_EQ(*r->name(2), "a");
    EXPECT_EQ(*r->name(6), "2");
    EXPECT_EQ(r->parent(6), NodeId{3});
    EXPECT_FALSE(r->parent(0));
    EXPECT_FALSE(r->name(0));
    EXPECT_EQ(r->default_value(1)->as_int(), 1);
    EXPECT_EQ(r->default_value(2)->as_int(), 2);
    EXPECT_TRUE(doc.members.empty());
    EXPECT_TRUE(doc.items.empty());
}

TEST(JsonModel, EmptyContainers) {
    auto obj = parse_json("{}");
    ASSERT_TRUE(obj);
    EXPECT_EQ(obj->document().arena.size(), 1u);
    EXPECT_EQ(obj->metadata(0, "type")->as_text(), "object");
    auto arr = parse_json("[]");
    EXPECT_TRUE(arr->children(0).empty());
    EXPECT_FALSE(arr->default_value(0));
    auto arr2 = parse_json("[]", true);
    auto v = arr2->default_value(0);
    ASSERT_TRUE(v && v->is_list());
    EXPECT_TRUE(v->as_list().empty());
}

TEST(JsonModel, KeysInternedOnce) {
    std::string text = "[";
    for (int i = 0; i < 50; ++i) text += std::string(i ? "," : "") + "{\"id\":" + std::to_string(i) + ",\"name\":\"n\"}";
    text += "]";
    auto r = parse_json(text);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->document().keys, (std::vector<std::string>{"id", "name"}));
}

TEST(JsonModel, ManyDistinctKeysStayFindable) {
    std::string text = "{";
    for (int i = 0; i < 5000; ++i) text += std::string(i ? "," : "") + "\"k" + std::to_string(i) + "\":" + std::to_string(i);
    text += "}";
    auto r = parse_json(text);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->document().keys.size(), 5000u);
    EXPECT_EQ(r->property(0, "k4321")->as_int(), 4321);
    EXPECT_FALSE(r->property(0, "k5000"));
}

TEST(JsonModel, Json2DuplicateKeys) {
    auto r = parse_json(R"({"a":1,"a":2})", true);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->children(0).empty());
    auto props = r->properties(0);
    ASSERT_EQ(props.size(), 2u);
    EXPECT_EQ(props[0].first, "a");
    EXPECT_EQ(props[0].second.as_int(), 1);
    EXPECT_EQ(props[1].second.as_int(), 2);
}

TEST(JsonModel, Json2MemberArrays) {
    auto r = parse_json(R"({"n":[1,2],"o":[{"x":1}]})", true);
    ASSERT_TRUE(r);
    auto props = r->properties(0);
    ASSERT_EQ(props.size(), 1u);
    EXPECT_EQ(props[0].first, "n");
    ASSERT_TRUE(props[0].second.is_list());
    EXPECT_EQ(props[0].second.as_list().size(), 2u);
    auto kids = r->children(0);
    ASSERT_EQ(kids.size(), 1u);
    EXPECT_EQ(*r->name(kids[0]), "o");
    EXPECT_EQ(r->metadata(kids[0], "type")->as_text(), "array");
    auto inner = r->children(kids[0]);
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(*r->name(inner[0]), "0");
    EXPECT_EQ(r->parent(inner[0]), kids[0]);
    EXPECT_EQ(r->property(inner[0], "x")->as_int(), 1);
    // Ids follow document pre-order even for an array that became a node late.
    EXPECT_LT(kids[0], inner[0]);
}

// A member array turns into a node at its first object or array item and
// keeps its scalar items, with their positions, as values.
TEST(JsonModel, Json2MemberArrayBecomesANodeLate) {
    auto r = parse_json(R"({"m":[1,{"a":1},2],"n":[[1,2]],"s":[]})", true);
    ASSERT_TRUE(r) << r.error().text();
    auto kids = r->children(0);
    ASSERT_EQ(kids.size(), 2u);
    EXPECT_EQ(*r->name(kids[0]), "m");
    auto m_items = r->properties(kids[0]);
    ASSERT_EQ(m_items.size(), 2u);
    EXPECT_EQ(m_items[0].first, "0");
    EXPECT_EQ(m_items[1].first, "2");
    EXPECT_EQ(m_items[1].second.as_int(), 2);
    ASSERT_EQ(r->children(kids[0]).size(), 1u);
    EXPECT_EQ(*r->name(r->children(kids[0])[0]), "1");
    EXPECT_EQ(r->metadata(kids[0], "length")->as_int(), 3);
    EXPECT_EQ(*r->name(kids[1]), "n");
    EXPECT_TRUE(r->properties(kids[1]).empty());
    NodeId inner = r->children(kids[1]).at(0);
    EXPECT_EQ(r->default_value(inner)->as_list().size(), 2u);
    auto props = r->properties(0);
    ASSERT_EQ(props.size(), 1u);
    EXPECT_EQ(props[0].first, "s");
    EXPECT_TRUE(props[0].second.as_list().empty());
}

TEST(JsonModel, Json2MixedRootArray) {
    auto r = parse_json(R"([1,{"a":true},3])", true);
    ASSERT_TRUE(r);
    auto props = r->properties(0);
    ASSERT_EQ(props.size(), 2u);
    EXPECT_EQ(props[0].first, "0");
    EXPECT_EQ(props[1].first, "2");
    EXPECT_EQ(props[1].second.as_int(), 3);
    auto kids = r->children(0);
    ASSERT_EQ(kids.size(), 1u);
    EXPECT_EQ(*r->name(kids[0]), "1");
    EXPECT_FALSE(r->document().value(0).tag == json::ScalarTag::List);
}

TEST(JsonModel, Json2NestedArrayInRootArray) {
    auto r = parse_json("[[1,2]]", true);
    ASSERT_TRUE(r);
    auto kids = r->children(0);
    ASSERT_EQ(kids.size(), 1u);
    EXPECT_TRUE(r->properties(0).empty());
    auto inner = r->properties(kids[0]);
    ASSERT_EQ(inner.size(), 2u);
    EXPECT_EQ(inner[0].first, "0");
    EXPECT_EQ(inner[1].second.as_int(), 2);
}

TEST(JsonModel, BareScalarIsOneNode) {
    for (bool json2 : {false, true}) {
        auto r = parse_json("\"hi\"", json2);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->document().arena.size(), 1u);
        EXPECT_EQ(r->default_value(0)->as_text(), "hi");
        EXPECT_EQ(r->traits(0), (std::vector<std::string>{"string", "scalar"}));
    }
}

// Shapes whose nodes lie near their parent, 255 and 256 places after it, and
// far from it with the far nodes' parents alternating: every child names the
// node it is listed under as its parent, in both modes and as JSON Lines.
struct ParentCase {
    std::string label;
    std::string text;
    bool lines;
};

class JsonParents : public ::testing::TestWithParam<ParentCase> {};

std::string scalars(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += (i ? "," : "") + std::to_string(i);
    return out;
}

TEST_P(JsonParents, EveryChildNamesItsParent) {
    const ParentCase& c = GetParam();
    for (bool json2 : {false, true}) {
        auto r = c.lines ? parse_json_lines(c.text, json2) : parse_json(c.text, json2);
        ASSERT_TRUE(r) << r.error().text();
        EXPECT_FALSE(r->parent(0));
        std::size_t children = 0;
        for (NodeId node = 0; node < r->document().size(); ++node) {
            for (NodeId child : r->children(node)) {
                ASSERT_EQ(r->parent(child), node) << c.label << " child " << child;
                ++children;
            }
        }
        EXPECT_EQ(children + 1, r->document().size()) << c.label;
    }
}

std::string far_records(int n) {
    std::string out = "[";
    for (int i = 0; i < n; ++i) out += std::string(i ? "," : "") + "{\"big\":[" + scalars(300) + "],\"k\":[" + std::to_string(i) + "]}";
    return out + "]";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonParents,
    ::testing::Values(ParentCase{"flat_255", "[" + scalars(255) + "]", false},
                      ParentCase{"flat_256", "[" + scalars(256) + "]", false},
                      ParentCase{"flat_5000", "[" + scalars(5000) + "]", false},
                      ParentCase{"member_after_big_array", "{\"a\":[" + scalars(400) + "],\"b\":1,\"c\":{\"d\":2}}", false},
                      ParentCase{"alternating_far_parents", far_records(40), false},
                      ParentCase{"nested_far", "[[" + scalars(300) + ",[" + scalars(300) + "],7],8,[9]]", false},
                      ParentCase{"lines", "1\n\n{\"a\":[" + scalars(300) + "]}\r\n[2]\n" + std::string(3, '\n') + "3", true}),
    [](const auto& info) { return info.param.label; });

TEST(JsonLines, SkipsBlankLinesAndNumbersTheRest) {
    auto r = parse_json_lines("1\n\n{\"a\":2}\r\n  ");
    ASSERT_TRUE(r) << r.error().text();
    auto kids = r->children(0);
    ASSERT_EQ(kids.size(), 2u);
    EXPECT_EQ(*r->name(kids[0]), "0");
    EXPECT_EQ(r->default_value(kids[0])->as_int(), 1);
    EXPECT_EQ(*r->name(kids[1]), "1");
    EXPECT_EQ(r->metadata(kids[1], "type")->as_text(), "object");
    EXPECT_FALSE(r->default_value(0));
}

TEST(JsonLines, UnicodeBlankLineIsSkipped) {
    auto r = parse_json_lines("1\n\xC2\xA0\t\n2");
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->children(0).size(), 2u);
}

TEST(JsonLines, Json2ScalarsAreRootItems) {
    auto r = parse_json_lines("1\n{\"a\":1}\n\"x\"\n", true);
    ASSERT_TRUE(r);
    auto props = r->properties(0);
    ASSERT_EQ(props.size(), 2u);
    EXPECT_EQ(props[0].first, "0");
    EXPECT_EQ(props[1].first, "2");
    EXPECT_EQ(r->children(0).size(), 1u);
    // The root keeps its null value: no root-list rule for JSON Lines.
    EXPECT_EQ(r->document().value(0).tag, json::ScalarTag::Null);
}

TEST(JsonLines, ErrorNamesItsOwnLine) {
    auto r = parse_json_lines("1\n\n2\n[3,]\n4");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "trailing comma");
    EXPECT_EQ(r.error().line, 4u);
    EXPECT_EQ(r.error().column, 4u);
    auto t = parse_json_lines("{} {}");
    ASSERT_FALSE(t);
    EXPECT_EQ(t.error().message, "trailing characters");
}

// A text large enough that the reader gives back what it has passed: the
// tree is the same, and a failure far into it is placed as without.
struct ConsumedCase {
    std::string label;
    bool lines;
    std::string tail;  // after many records
};

class ConsumedText : public ::testing::TestWithParam<ConsumedCase> {};

std::string many_records(bool lines) {
    std::string text = lines ? "" : "[\n";
    for (int i = 0; text.size() < (std::size_t{12} << 20); ++i)
        text += "{\"id\": " + std::to_string(i) + ", \"name\": \"n" + std::to_string(i % 97) + "\"}" +
                (lines ? "\n" : ",\n");
    return text;
}

TEST_P(ConsumedText, ReadsAndPlacesFailuresAsWithout) {
    const ConsumedCase& c = GetParam();
    const std::string text = many_records(c.lines) + c.tail;
    auto parse = [&](bool consume) {
        std::string copy = text;
        return c.lines ? parse_json_lines(copy, false, consume) : parse_json(copy, false, consume);
    };
    auto kept = parse(false);
    auto consumed = parse(true);
    ASSERT_EQ(kept.has_value(), consumed.has_value());
    if (!kept) {
        EXPECT_EQ(consumed.error(), kept.error());
        EXPECT_GT(kept.error().line, 100000u);
        return;
    }
    const auto children = kept->children(kept->root());
    ASSERT_EQ(consumed->children(consumed->root()), children);
    for (std::size_t i = 0; i < children.size(); i += 9973)
        EXPECT_TRUE(values_equal(*consumed->property(children[i], "name"), *kept->property(children[i], "name")));
    EXPECT_TRUE(values_equal(*consumed->property(children.back(), "id"), *kept->property(children.back(), "id")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConsumedText,
    ::testing::Values(ConsumedCase{"document", false, "{\"id\": -1}]\n"},
                      ConsumedCase{"document_failing_late", false, "{\"id\": -1}, \n  @]"},
                      ConsumedCase{"lines", true, "{\"id\": -1}\n"},
                      ConsumedCase{"lines_failing_late", true, "[1,]\n"}),
    [](const auto& info) { return info.param.label; });

// Line ends counted, and the place past the last, for texts of every length around the block
// size the count takes at a time, from every offset, with line ends anywhere and none at all.
TEST(JsonReader, LineEndsCounted) {
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    std::string text;
    for (int i = 0; i < 200; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        text += (state >> 60) < 3 ? '\n' : static_cast<char>('a' + (state >> 59) % 26);
    }
    text += std::string(40, 'x');
    for (std::size_t from = 0; from < 20; ++from) {
        for (std::size_t length = 0; from + length <= text.size(); length += 1 + length / 8) {
            const std::string_view part(text.data() + from, length);
            std::uint64_t expected_lines = 7;
            std::size_t expected_start = 0;
            bool any = false;
            for (std::size_t k = 0; k < part.size(); ++k) {
                if (part[k] != '\n') continue;
                ++expected_lines;
                expected_start = k + 1;
                any = true;
            }
            std::uint64_t lines = 7;
            std::size_t start = 99;
            EXPECT_EQ(tolvo::json::count_line_ends(part, lines, start), any) << from << "+" << length;
            EXPECT_EQ(lines, expected_lines) << from << "+" << length;
            EXPECT_EQ(start, any ? expected_start : 99u) << from << "+" << length;
        }
    }
}

TEST(JsonLines, EmptyText) {
    auto r = parse_json_lines("");
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->children(0).empty());
    EXPECT_TRUE(r->properties(0).empty());
    EXPECT_EQ(r->metadata(0, "type")->as_text(), "array");
}

}  // namespace
}  // namespace tolvo
