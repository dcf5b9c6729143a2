#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/value/text.h"
#include "formats/json/reply.h"
#include "stores/dynamodb/attributes.h"

namespace tolvo::dynamodb {
namespace {

json::JsonValue parse(const std::string& text) {
    std::expected<json::JsonValue, std::string> value = json::read_reply(text);
    EXPECT_TRUE(value.has_value()) << text;
    return value ? *value : json::JsonValue();
}

// A scalar as "kind:display", so that a row states both.
std::string shown(const AttributeValue& attribute) {
    const Value* v = attribute.scalar();
    if (v == nullptr) return "<not scalar>";
    const char* kind = v->is_null()    ? "null"
                       : v->is_bool()  ? "bool"
                       : v->is_int()   ? "int"
                       : v->is_float() ? "float"
                       : v->is_text()  ? "text"
                                       : "other";
    return std::string(kind) + ":" + value_display(*v);
}

struct ScalarCase {
    std::string json;
    std::string expected;
};

class Scalars : public ::testing::TestWithParam<ScalarCase> {};

TEST_P(Scalars, Convert) { EXPECT_EQ(shown(convert_attribute(parse(GetParam().json))), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Cases, Scalars,
    ::testing::Values(
        ScalarCase{R"({"S":"abc"})", "text:abc"}, ScalarCase{R"({"S":5})", "text:"},
        ScalarCase{R"({"N":"42"})", "int:42"}, ScalarCase{R"({"N":"-7"})", "int:-7"},
        ScalarCase{R"({"N":"+7"})", "int:7"}, ScalarCase{R"({"N":"007"})", "int:7"},
        ScalarCase{R"({"N":"-9223372036854775808"})", "int:-9223372036854775808"},
        ScalarCase{R"({"N":"9223372036854775808"})", "float:9.223372036854776e+18"},
        ScalarCase{R"({"N":"1.50"})", "float:1.5"}, ScalarCase{R"({"N":"1e3"})", "float:1000"},
        ScalarCase{R"({"N":"5."})", "float:5"}, ScalarCase{R"({"N":".5"})", "float:0.5"},
        ScalarCase{R"({"N":"NaN"})", "float:nan"}, ScalarCase{R"({"N":"-Infinity"})", "float:-inf"},
        // Beyond the range of doubles: an infinity, and below it a zero.
        ScalarCase{R"({"N":"1e400"})", "float:inf"}, ScalarCase{R"({"N":"-1.5E+999"})", "float:-inf"},
        ScalarCase{R"({"N":"1e-400"})", "float:0"}, ScalarCase{R"({"N":"abc"})", "text:abc"},
        ScalarCase{R"({"N":" 5"})", "text: 5"}, ScalarCase{R"({"N":"+"})", "text:+"},
        ScalarCase{R"({"N":"."})", "text:."}, ScalarCase{R"({"N":"1e"})", "text:1e"},
        ScalarCase{R"({"N":"0x10"})", "text:0x10"}, ScalarCase{R"({"N":""})", "text:"},
        ScalarCase{R"({"N":5})", "text:"}, ScalarCase{R"({"B":"AAEC"})", "text:AAEC"},
        ScalarCase{R"({"BOOL":true})", "bool:true"}, ScalarCase{R"({"BOOL":"true"})", "bool:false"},
        ScalarCase{R"({"NULL":true})", "null:"}, ScalarCase{"{}", "null:"}, ScalarCase{R"("abc")", "null:"},
        ScalarCase{R"({"X":"a"})", "null:"}, ScalarCase{R"({"s":"a"})", "null:"},
        // The first member decides.
        ScalarCase{R"({"S":"a","N":"1"})", "text:a"}));

TEST(Attributes, MapsSortTheirNames) {
    const AttributeValue value = convert_attribute(parse(R"({"M":{"b":{"N":"1"},"a":{"S":"x"}}})"));
    const AttributeMap& map = *value.map();
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map[0].name, "a");
    EXPECT_EQ(shown(map[0].value), "text:x");
    EXPECT_EQ(map[1].name, "b");
    EXPECT_EQ(shown(map[1].value), "int:1");
    EXPECT_TRUE(convert_attribute(parse(R"({"M":5})")).map()->empty());
    // Byte order: upper case before lower case.
    const AttributeMap item = convert_attribute_map(parse(R"({"b":{"S":"1"},"B":{"S":"2"},"a":{"S":"3"}})"));
    ASSERT_EQ(item.size(), 3u);
    EXPECT_EQ(item[0].name, "B");
    EXPECT_EQ(item[1].name, "a");
    EXPECT_TRUE(convert_attribute_map(parse("[1]")).empty());
}

struct ListCase {
    std::string json;
    std::vector<std::string> expected;
};

class Lists : public ::testing::TestWithParam<ListCase> {};

TEST_P(Lists, Convert) {
    const AttributeValue value = convert_attribute(parse(GetParam().json));
    ASSERT_NE(value.list(), nullptr);
    std::vector<std::string> got;
    for (const AttributeValue& element : *value.list()) got.push_back(shown(element));
    EXPECT_EQ(got, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Lists,
    ::testing::Values(ListCase{R"({"L":[{"S":"x"},{"N":"2"}]})", {"text:x", "int:2"}},
                      ListCase{R"({"L":{"S":"x"}})", {}}, ListCase{R"({"SS":["a",1]})", {"text:a", "text:"}},
                      ListCase{R"({"NS":["1","2.5","x"]})", {"int:1", "float:2.5", "text:x"}},
                      ListCase{R"({"BS":["AAEC"]})", {"text:AAEC"}}, ListCase{R"({"NS":"1"})", {}},
                      ListCase{R"({"L":[{"M":{}}]})", {"<not scalar>"}}));

TEST(Attributes, KeyTexts) {
    EXPECT_EQ(attribute_text(parse(R"({"N":"007"})")), "7");
    EXPECT_EQ(attribute_text(parse(R"({"S":"007"})")), "007");
    EXPECT_EQ(attribute_text(parse(R"({"M":{"a":{"S":"x"}}})")), "");
    EXPECT_EQ(attribute_text(parse(R"({"L":[]})")), "");
    EXPECT_EQ(attribute_text(parse(R"({"NULL":true})")), "");
    EXPECT_EQ(attribute_text(parse("{}")), "");
}

struct KeyCase {
    Value value;
    std::string json;
};

class KeyAttributes : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyAttributes, Typed) { EXPECT_EQ(json::compact_json(key_attribute_for(GetParam().value)), GetParam().json); }

INSTANTIATE_TEST_SUITE_P(
    Cases, KeyAttributes,
    ::testing::Values(KeyCase{Value::make_int(42), R"({"N":"42"})"}, KeyCase{Value::make_int(-3), R"({"N":"-3"})"},
                      KeyCase{Value::make_float(2.0), R"({"N":"2"})"}, KeyCase{Value::make_float(0.5), R"({"N":"0.5"})"},
                      KeyCase{Value::make_float(1e21), R"({"N":"1000000000000000000000"})"},
                      KeyCase{Value::make_float(1e23), R"({"N":"100000000000000000000000"})"},
                      KeyCase{Value::make_float(-0.0), R"({"N":"-0"})"},
                      KeyCase{Value::make_float(std::numeric_limits<double>::quiet_NaN()), R"({"N":"NaN"})"},
                      KeyCase{Value::make_float(std::numeric_limits<double>::infinity()), R"({"N":"inf"})"},
                      KeyCase{Value::make_float(-std::numeric_limits<double>::infinity()), R"({"N":"-inf"})"},
                      KeyCase{Value::make_bool(true), R"({"BOOL":true})"}, KeyCase{Value::make_text("x"), R"({"S":"x"})"},
                      KeyCase{Value::null(), R"({"S":""})"}));

}  // namespace
}  // namespace tolvo::dynamodb
