#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "formats/json/reply.h"

namespace tolvo::json {
namespace {

using Kind = JsonValue::Kind;

struct NumberCase {
    std::string text;
    Kind kind;
    double value;
};

class Numbers : public ::testing::TestWithParam<NumberCase> {};

TEST_P(Numbers, KeepTheirKind) {
    const auto got = read_reply(GetParam().text);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->kind, GetParam().kind);
    const double value = got->kind == Kind::UInt ? static_cast<double>(got->uint)
                         : got->kind == Kind::Int ? static_cast<double>(got->sint)
                                                  : got->number;
    EXPECT_EQ(value, GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Numbers,
    ::testing::Values(NumberCase{"0", Kind::UInt, 0}, NumberCase{"18446744073709551615", Kind::UInt, 18446744073709551615.0},
                      NumberCase{"18446744073709551616", Kind::Float, 18446744073709551616.0},
                      NumberCase{"-9223372036854775808", Kind::Int, -9223372036854775808.0},
                      NumberCase{"-9223372036854775809", Kind::Float, -9223372036854775809.0},
                      NumberCase{"1.5", Kind::Float, 1.5}, NumberCase{"1e2", Kind::Float, 100},
                      NumberCase{"1e400", Kind::Float, INFINITY}));

TEST(Reply, MinusZeroIsANegativeFloat) {
    const auto got = read_reply("-0");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->kind, Kind::Float);
    EXPECT_TRUE(std::signbit(got->number));
}

TEST(Reply, ObjectsKeepTheirOrderAndWriteBackCompactly) {
    const auto got = read_reply(R"( {"b": 1, "a": [true, null, "x\u00e9\ud83d\ude00"], "c": {"d": -2.5}} )");
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(compact_json(*got), "{\"b\":1,\"a\":[true,null,\"x\u00e9\U0001F600\"],\"c\":{\"d\":-2.5}}");
    ASSERT_NE(at_pointer(*got, "/a/2"), nullptr);
    EXPECT_EQ(at_pointer(*got, "/c/d")->number, -2.5);
    EXPECT_EQ(at_pointer(*got, "/a/3"), nullptr);
    EXPECT_EQ(at_pointer(*got, "/a/01"), nullptr);
    EXPECT_EQ(at_pointer(*got, "/zz"), nullptr);
}

TEST(Reply, LoneSurrogateBecomesReplacement) {
    const auto got = read_reply(R"("a\ud800b")");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->text, "a\uFFFDb");
}

struct BadCase {
    std::string text;
    std::string message;
};

class Refused : public ::testing::TestWithParam<BadCase> {};

TEST_P(Refused, SaysWhereAndWhy) {
    const auto got = read_reply(GetParam().text);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Cases, Refused,
                         ::testing::Values(BadCase{"", "expected a value at byte 0"},
                                           BadCase{"[1,]", "expected a value at byte 3"},
                                           BadCase{"{\"a\" 1}", "expected ':' at byte 5"},
                                           BadCase{"01", "leading zero in a number at byte 0"},
                                           BadCase{"\"a\nb\"", "control character in a string at byte 2"},
                                           BadCase{"[1] x", "trailing characters after the value at byte 4"},
                                           BadCase{"nul", "invalid literal at byte 0"},
                                           BadCase{std::string(129, '[') + std::string(129, ']'),
                                                   "nesting deeper than 128 levels at byte 128"}));

TEST(Reply, NestingUpToTheBoundReads) {
    EXPECT_TRUE(read_reply(std::string(128, '[') + std::string(128, ']')));
}

}  // namespace
}  // namespace tolvo::json
