#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/value/text.h"
#include "graph/memgraph/adapter.h"

namespace tolvo::memgraph {
namespace {

std::string hex_of(std::string_view bytes) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        if (!out.empty()) out += ' ';
        out += kDigits[static_cast<unsigned char>(c) >> 4];
        out += kDigits[static_cast<unsigned char>(c) & 0x0F];
    }
    return out;
}

std::string packed(const Value& value) {
    std::string out;
    bolt::pack(memgraph_parameter(value), out);
    return hex_of(out);
}

struct ParameterCase {
    Value value;
    std::string hex;  // the parameter as sent
};

class Parameter : public ::testing::TestWithParam<ParameterCase> {};

// Each value travels in the Bolt type of its kind, bit for bit: a float is
// never rounded through text, an integer never becomes a float.
TEST_P(Parameter, KeepsItsType) { EXPECT_EQ(packed(GetParam().value), GetParam().hex); }

INSTANTIATE_TEST_SUITE_P(
    Cases, Parameter,
    ::testing::Values(
        ParameterCase{Value::null(), "C0"}, ParameterCase{Value::make_bool(true), "C3"},
        ParameterCase{Value::make_int(0), "00"}, ParameterCase{Value::make_int(-17), "C8 EF"},
        ParameterCase{Value::make_int(std::numeric_limits<std::int64_t>::min()), "CB 80 00 00 00 00 00 00 00"},
        ParameterCase{Value::make_float(-0.0), "C1 80 00 00 00 00 00 00 00"},
        ParameterCase{Value::make_float(1e23), "C1 44 B5 2D 02 C7 E1 4A F6"},
        ParameterCase{Value::make_float(std::numeric_limits<double>::max()), "C1 7F EF FF FF FF FF FF FF"},
        ParameterCase{Value::make_float(-std::numeric_limits<double>::infinity()), "C1 FF F0 00 00 00 00 00 00"},
        // Quote, backslash, newline and dollar are plain bytes of the text.
        ParameterCase{Value::make_text("a'\\\n$"), "85 61 27 5C 0A 24"},
        ParameterCase{make_list_value({Value::make_int(1), make_list_value({Value::make_text("x")})}),
                      "92 01 91 81 78"}));

TEST(Parameter, NotANumberStaysAFloat) {
    const bolt::PackValue nan = memgraph_parameter(Value::make_float(std::nan("")));
    EXPECT_EQ(nan.kind, bolt::PackValue::Kind::Float);
    EXPECT_TRUE(std::isnan(nan.number));
}

TEST(Parameter, OtherKindsTravelAsTheirDisplayText) {
    const Value record = Value::make_record({RecordEntry{"a", Value::make_int(1)}});
    const bolt::PackValue sent = memgraph_parameter(record);
    EXPECT_EQ(sent.kind, bolt::PackValue::Kind::String);
    EXPECT_EQ(sent.text, value_display(record));
    EXPECT_FALSE(sent.text.empty());
}

}  // namespace
}  // namespace tolvo::memgraph
