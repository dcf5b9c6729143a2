#include "formats/cbor/adapter.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "core/value/text.h"
#include "formats/cbor/cbor_bytes.h"

namespace tolvo {
namespace {

using namespace test_cbor;

CborAdapter open_ok(const std::string& bytes, bool json2 = false) {
    auto opened = CborAdapter::open(bytes, json2);
    // Thrown, so that the test stops there and reports the decoder's text.
    if (!opened) throw std::runtime_error(opened.error());
    return std::move(*opened);
}

std::string shown(const std::optional<Value>& v) { return v ? value_literal(*v) : "none"; }

// --- Failures -----------------------------------------------------------

struct FailureCase {
    const char* label;
    std::string bytes;
    std::string message;
};

class CborFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(CborFailures, DescribeTheFault) {
    for (bool json2 : {false, true}) {
        auto opened = CborAdapter::open(GetParam().bytes, json2);
        ASSERT_FALSE(opened) << GetParam().label;
        EXPECT_EQ(opened.error(), GetParam().message) << GetParam().label << " json2=" << json2;
    }
}

const std::string kEof = "Io(end of input inside an item)";

INSTANTIATE_TEST_SUITE_P(
    Table, CborFailures,
    ::testing::Values(
        FailureCase{"empty input", "", kEof},
        FailureCase{"two items", uint(1) + uint(2), "Semantic(1, trailing bytes after the first item)"},
        FailureCase{"trailing after a map", map(1) + text("a") + uint(1) + kNull,
                    "Semantic(4, trailing bytes after the first item)"},
        FailureCase{"cut argument", raw({0x19, 0x01}), kEof},
        FailureCase{"cut text", raw({0x63, 'a', 'b'}), kEof},
        FailureCase{"cut array", array(3) + uint(1), kEof},
        FailureCase{"cut indefinite map", raw({0xBF}) + text("a"), kEof},
        FailureCase{"2^32 - 1 items over 5 bytes", raw({0x9A, 0xFF, 0xFF, 0xFF, 0xFF}), kEof},
        FailureCase{"2^32 entries over 9 bytes", raw({0xBB, 0, 0, 0, 1, 0, 0, 0, 0}), kEof},
        FailureCase{"string longer than the input", raw({0x5B, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), kEof},
        FailureCase{"reserved additional information", array(1) + raw({0x1C}), "Syntax(1)"},
        FailureCase{"indefinite integer", raw({0x1F}), "Syntax(0)"},
        FailureCase{"indefinite tag", raw({0xDF}), "Syntax(0)"},
        FailureCase{"break alone", kBreak, "Syntax(0)"},
        FailureCase{"break in a definite array", array(2) + uint(1) + kBreak, "Syntax(2)"},
        FailureCase{"break where a map value belongs", raw({0xBF}) + uint(1) + kBreak, "Syntax(2)"},
        FailureCase{"chunk of another type", raw({0x5F}) + text("a") + kBreak, "Syntax(1)"},
        FailureCase{"indefinite chunk", raw({0x7F, 0x7F}) + kBreak + kBreak, "Syntax(1)"},
        FailureCase{"simple value 16", raw({0xF0}), "Semantic(0, unsupported simple value 16)"},
        FailureCase{"simple value 255", array(1) + raw({0xF8, 0xFF}), "Semantic(1, unsupported simple value 255)"},
        FailureCase{"two-byte simple value below 32", raw({0xF8, 0x14}), "Syntax(0)"},
        FailureCase{"invalid UTF-8", map(1) + raw({0x62, 'a', 0xFF}) + uint(1),
                    "Semantic(1, invalid UTF-8 in a text string)"},
        FailureCase{"257 nested arrays", repeat(array(1), 257) + uint(0), "RecursionLimitExceeded"},
        FailureCase{"257 tags", repeat(tag(7), 257) + uint(0), "RecursionLimitExceeded"},
        FailureCase{"arrays and tags past 256", repeat(array(1) + tag(7), 129) + uint(0), "RecursionLimitExceeded"},
        FailureCase{"deep key", map(1) + repeat(array(1), 257) + uint(0) + uint(1), "RecursionLimitExceeded"},
        FailureCase{"200,000 nested arrays", repeat(array(1), 200000), "RecursionLimitExceeded"}));

TEST(CborNesting, TwoHundredFiftySixLevelsRead) {
    for (bool json2 : {false, true}) {
        auto a = open_ok(repeat(array(1), 254) + tag(7) + map(0), json2);
        NodeId n = a.root();
        for (int level = 0; level < 254; ++level) {
            ASSERT_EQ(a.children(n).size(), 1u);
            n = a.children(n)[0];
        }
        EXPECT_EQ(shown(a.metadata(n, "type")), "\"map\"");
        EXPECT_EQ(shown(a.metadata(n, "tag")), "7");
    }
}

// --- Scalars (plain form) -------------------------------------------------

struct ScalarCase {
    const char* label;
    std::string bytes;
    std::string type;
    std::string value;  // the default value's literal, or "none"
    std::string tag;
    std::string length;
};

class CborScalars : public ::testing::TestWithParam<ScalarCase> {};

TEST_P(CborScalars, ValueTypeTagAndLength) {
    const ScalarCase& c = GetParam();
    auto a = open_ok(array(1) + c.bytes);
    const NodeId leaf = a.children(0).at(0);
    EXPECT_EQ(shown(a.metadata(leaf, "type")), "\"" + c.type + "\"") << c.label;
    EXPECT_EQ(shown(a.default_value(leaf)), c.value) << c.label;
    EXPECT_EQ(shown(a.metadata(leaf, "tag")), c.tag) << c.label;
    EXPECT_EQ(shown(a.metadata(leaf, "length")), c.length) << c.label;
    EXPECT_EQ(a.traits(leaf), (std::vector<std::string>{c.type, "scalar"})) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CborScalars,
    ::testing::Values(
        ScalarCase{"small integer", uint(7), "number", "7", "none", "none"},
        ScalarCase{"minus one", negative(0), "number", "-1", "none", "none"},
        ScalarCase{"2^63 - 1", uint(9223372036854775807ULL), "number", "9223372036854775807", "none", "none"},
        ScalarCase{"2^63", uint(9223372036854775808ULL), "number", "\"9223372036854775808\"", "none", "none"},
        ScalarCase{"2^64 - 1", uint(18446744073709551615ULL), "number", "\"18446744073709551615\"", "none", "none"},
        ScalarCase{"-2^63", negative(9223372036854775807ULL), "number", "-9223372036854775808", "none", "none"},
        ScalarCase{"-2^63 - 1", negative(9223372036854775808ULL), "number", "\"-9223372036854775809\"", "none",
                   "none"},
        ScalarCase{"-2^64", negative(18446744073709551615ULL), "number", "\"-18446744073709551616\"", "none", "none"},
        ScalarCase{"half float", raw({0xF9, 0x3E, 0x00}), "number", "1.5", "none", "none"},
        ScalarCase{"subnormal half float", raw({0xF9, 0x00, 0x01}), "number", "5.960464477539063e-08", "none", "none"},
        ScalarCase{"negative infinity half", raw({0xF9, 0xFC, 0x00}), "number", "-inf", "none", "none"},
        ScalarCase{"single float", raw({0xFA, 0x47, 0xC3, 0x50, 0x00}), "number", "100000", "none", "none"},
        ScalarCase{"double float", raw({0xFB, 0x3F, 0xB9, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9A}), "number", "0.1",
                   "none", "none"},
        ScalarCase{"text", text("h\xC3\xA9!"), "string", "\"h\xC3\xA9!\"", "none", "3"},
        ScalarCase{"indefinite text", raw({0x7F}) + text("ab") + text("c") + kBreak, "string", "\"abc\"", "none", "3"},
        ScalarCase{"byte string", bytes(std::string("\x00\xFF", 2)), "bytes", "\"00ff\"", "none", "2"},
        ScalarCase{"empty byte string", bytes(""), "bytes", "\"\"", "none", "0"},
        ScalarCase{"indefinite bytes", raw({0x5F}) + bytes("\x01") + bytes("\x02") + kBreak, "bytes", "\"0102\"",
                   "none", "2"},
        ScalarCase{"false", kFalse, "boolean", "false", "none", "none"},
        ScalarCase{"true", kTrue, "boolean", "true", "none", "none"},
        ScalarCase{"null", kNull, "null", "none", "none", "none"},
        ScalarCase{"undefined", kUndefined, "null", "none", "none", "none"},
        ScalarCase{"tag 1 over 1.5", tag(1) + raw({0xF9, 0x3E, 0x00}), "instant", "1970-01-01T00:00:01.5", "1",
                   "none"},
        ScalarCase{"tag 1 over an integer", tag(1) + uint(86400), "instant", "1970-01-02", "1", "none"},
        ScalarCase{"tag 1 over -1.5", tag(1) + raw({0xF9, 0xBE, 0x00}), "instant", "1969-12-31T23:59:58.5", "1",
                   "none"},
        ScalarCase{"tag 1 over NaN", tag(1) + raw({0xF9, 0x7E, 0x00}), "instant", "1970-01-01", "1",
                   "none"},
        ScalarCase{"tag 0 over a date", tag(0) + text("2024-02-29T12:00:00Z"), "instant", "2024-02-29T12:00:00Z",
                   "0", "none"},
        ScalarCase{"tag 0 over yesterday", tag(0) + text("yesterday"), "string", "\"yesterday\"", "0", "9"},
        ScalarCase{"tag 1 over a text", tag(1) + text("x"), "string", "\"x\"", "1", "1"},
        ScalarCase{"tag 55799 over tag 1 over 0", tag(55799) + tag(1) + uint(0), "instant", "1970-01-01",
                   "1", "none"},
        ScalarCase{"innermost of two other tags", tag(5) + tag(6) + text("x"), "string", "\"x\"", "6", "1"},
        ScalarCase{"bignum of 8 bytes", tag(2) + bytes(std::string("\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 10)),
                   "number", "\"18446744073709551615\"", "none", "none"},
        ScalarCase{"negative bignum", tag(3) + bytes(std::string("\x01\x00", 2)), "number", "-257", "none", "none"},
        ScalarCase{"bignum past 64 bits", tag(2) + bytes(std::string("\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00", 10)),
                   "bytes", "\"010000000000000000\"", "2", "9"},
        ScalarCase{"bignum of 17 bytes", tag(3) + bytes(std::string(17, '\0')), "bytes",
                   "\"0000000000000000000000000000000000\"", "3", "17"},
        ScalarCase{"tag 1 over a bignum", tag(1) + tag(2) + bytes("\x0A"), "instant", "1970-01-01T00:00:10", "1",
                   "none"}));

// --- Key texts ---------------------------------------------------------------

TEST(CborKeys, EveryKeyTypeNamesItsChild) {
    const std::string doc = map(10) + uint(1) + uint(0) + bytes(std::string("\x00\xFF", 2)) + uint(0) +
                            raw({0xF9, 0x3C, 0x00}) + uint(0) + kTrue + uint(0) + kNull + uint(0) + array(1) + uint(1) +
                            uint(0) + raw({0xF9, 0x38, 0x00}) + uint(0) + tag(0) + text("2024-01-01") + uint(0) +
                            text("a/b") + uint(0) + raw({0xF9, 0x7E, 0x00}) + uint(0);
    auto a = open_ok(doc);
    std::vector<std::string> names;
    for (NodeId child : a.children(0)) names.push_back(*a.name(child));
    EXPECT_EQ(names, (std::vector<std::string>{"1", "00ff", "1", "true", "null", "?", "0.5", "?", "a/b", "NaN"}));
}

TEST(CborKeys, RepeatedKeysGiveTwoChildrenAndTheFirstAnswers) {
    auto a = open_ok(map(2) + text("k") + uint(1) + text("k") + uint(2));
    EXPECT_EQ(a.children(0).size(), 2u);
    EXPECT_EQ(a.children_named(0, "k").size(), 2u);
    EXPECT_EQ(shown(a.property(0, "k")), "1");
    auto j = open_ok(map(2) + text("k") + uint(1) + text("k") + uint(2), true);
    EXPECT_EQ(shown(j.property(0, "k")), "1");
    EXPECT_EQ(j.properties(0).size(), 2u);
}

// --- Documents -------------------------------------------------------------

TEST(CborPlain, DocumentOfTheMapWithAnArray) {
    // {"a": [true, h'01']}
    auto a = open_ok(map(1) + text("a") + array(2) + kTrue + bytes("\x01"));
    ASSERT_EQ(a.children(0), (std::vector<NodeId>{1}));
    EXPECT_EQ(a.children(1), (std::vector<NodeId>{2, 3}));
    EXPECT_EQ(shown(a.metadata(0, "type")), "\"map\"");
    EXPECT_EQ(shown(a.metadata(0, "length")), "1");
    EXPECT_EQ(*a.name(1), "a");
    EXPECT_EQ(a.traits(2), (std::vector<std::string>{"boolean", "scalar"}));
    EXPECT_EQ(shown(a.default_value(3)), "\"01\"");
    EXPECT_EQ(shown(a.metadata(3, "length")), "1");
    EXPECT_EQ(shown(a.property(0, "a")), "none");
    EXPECT_EQ(shown(a.property(1, "0")), "true");
    EXPECT_EQ(shown(a.default_value(0)), "none");
    EXPECT_TRUE(a.properties(0).empty());
    EXPECT_EQ(a.locator(0), "/");
    EXPECT_EQ(a.locator(3), "/a/1");
    EXPECT_FALSE(a.parent(0));
    EXPECT_EQ(*a.parent(3), 1u);
    EXPECT_TRUE(a.contains(3));
    EXPECT_FALSE(a.contains(4));
}

TEST(CborPlain, NullLeafAndIndefiniteContainers) {
    auto a = open_ok(raw({0xBF}) + text("n") + kNull + text("l") + raw({0x9F}) + uint(1) + uint(2) + kBreak + kBreak);
    const NodeId n = a.children(0).at(0);
    EXPECT_EQ(shown(a.default_value(n)), "none");
    EXPECT_EQ(shown(a.property(0, "n")), "none");
    EXPECT_EQ(shown(a.metadata(0, "length")), "2");
    EXPECT_EQ(shown(a.metadata(a.children(0).at(1), "length")), "2");
    EXPECT_EQ(shown(a.property(a.children(0).at(1), "1")), "2");
}

TEST(CborPlain, TagOverAMapAndUnescapedSlashes) {
    auto a = open_ok(tag(55799) + map(1) + text("x/y") + map(1) + text("z") + uint(1));
    EXPECT_EQ(shown(a.metadata(0, "type")), "\"map\"");
    EXPECT_EQ(shown(a.metadata(0, "tag")), "55799");
    EXPECT_EQ(a.locator(2), "/x/y/z");
}

TEST(CborJson2, DocumentOfFieldsItemsAndChildren) {
    // {"a": 1, "b": [1, 2], "c": {"d": null}, "e": [{"f": 1}, 2]}
    auto a = open_ok(map(4) + text("a") + uint(1) + text("b") + array(2) + uint(1) + uint(2) + text("c") + map(1) +
                         text("d") + kNull + text("e") + array(2) + map(1) + text("f") + uint(1) + uint(2),
                     true);
    EXPECT_TRUE(a.json2());
    const auto props = a.properties(0);
    ASSERT_EQ(props.size(), 2u);
    EXPECT_EQ(props[0].first, "a");
    EXPECT_EQ(value_literal(props[0].second), "1");
    EXPECT_EQ(props[1].first, "b");
    EXPECT_EQ(value_literal(props[1].second), "@(1; 2)");
    ASSERT_EQ(a.children(0).size(), 2u);
    const NodeId c = a.children(0)[0];
    const NodeId e = a.children(0)[1];
    EXPECT_EQ(*a.name(c), "c");
    EXPECT_EQ(shown(a.property(c, "d")), "null");
    EXPECT_EQ(shown(a.metadata(0, "length")), "4");
    EXPECT_EQ(*a.name(e), "e");
    EXPECT_EQ(shown(a.metadata(e, "type")), "\"array\"");
    ASSERT_EQ(a.children(e).size(), 1u);
    EXPECT_EQ(*a.name(a.children(e)[0]), "0");
    const auto items = a.properties(e);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].first, "1");
    EXPECT_EQ(value_literal(items[0].second), "2");
    EXPECT_EQ(shown(a.default_value(e)), "@(2)");
    EXPECT_EQ(shown(a.property(e, "1")), "none");
    EXPECT_EQ(shown(a.metadata(e, "length")), "2");
    EXPECT_EQ(a.locator(a.children(e)[0]), "/e/0");
}

TEST(CborJson2, NestedArraysAndTags) {
    // {"m": [[1], 2], "t": tag 9 over {"x": tag 1 over 0}}
    auto a = open_ok(map(2) + text("m") + array(2) + array(1) + uint(1) + uint(2) + text("t") + tag(9) + tag(8) + map(1) +
                         text("x") + tag(1) + uint(0),
                     true);
    const NodeId m = a.children(0).at(0);
    const NodeId inner = a.children(m).at(0);
    EXPECT_EQ(shown(a.default_value(inner)), "@(1)");
    EXPECT_EQ(shown(a.property(m, "1")), "none");
    const NodeId t = a.children(0).at(1);
    EXPECT_EQ(shown(a.metadata(t, "tag")), "9");
    EXPECT_EQ(shown(a.property(t, "x")), "1970-01-01");
}

struct RootCase {
    const char* label;
    std::string bytes;
    std::string type;
    std::string value;
    std::string tag;
    std::string length;
    std::vector<std::string> traits;
};

class CborJson2Roots : public ::testing::TestWithParam<RootCase> {};

TEST_P(CborJson2Roots, SingleNode) {
    const RootCase& c = GetParam();
    auto a = open_ok(c.bytes, true);
    EXPECT_TRUE(a.children(0).empty()) << c.label;
    EXPECT_TRUE(a.properties(0).empty()) << c.label;
    EXPECT_EQ(shown(a.metadata(0, "type")), "\"" + c.type + "\"") << c.label;
    EXPECT_EQ(shown(a.default_value(0)), c.value) << c.label;
    EXPECT_EQ(shown(a.metadata(0, "tag")), c.tag) << c.label;
    EXPECT_EQ(shown(a.metadata(0, "length")), c.length) << c.label;
    EXPECT_EQ(a.traits(0), c.traits) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CborJson2Roots,
    ::testing::Values(
        RootCase{"array of scalars", array(3) + uint(1) + uint(2) + uint(3), "array", "@(1; 2; 3)", "none", "3",
                 {"array"}},
        RootCase{"empty array", array(0), "array", "@()", "none", "0", {"array"}},
        RootCase{"tagged array of dates", tag(55799) + array(1) + tag(1) + uint(0), "array", "@(1970-01-01)",
                 "55799", "1", {"array"}},
        RootCase{"number", uint(5), "number", "5", "none", "none", {"number", "scalar"}},
        RootCase{"text", text("ab"), "string", "\"ab\"", "none", "2", {"string", "scalar"}},
        RootCase{"bytes", bytes("\x01"), "bytes", "\"01\"", "none", "none", {"bytes", "scalar"}},
        RootCase{"tag 0 date", tag(0) + text("2024-01-01T00:00:00Z"), "instant", "2024-01-01T00:00:00Z", "0",
                 "none", {"instant", "scalar"}},
        RootCase{"tag 1 date under another tag", tag(55799) + tag(1) + uint(0), "instant", "1970-01-01",
                 "55799", "none", {"instant", "scalar"}},
        RootCase{"null", kNull, "null", "none", "none", "none", {"null", "scalar"}}));

}  // namespace
}  // namespace tolvo
