#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "forges/forge/api.h"
#include "forges/forge/values.h"
#include "formats/json/reply.h"

namespace tolvo::forge {
namespace {

struct Base64Case {
    const char* name;
    std::string encoded;
    std::optional<std::string> text;
};

class Base64Texts : public testing::TestWithParam<Base64Case> {};

TEST_P(Base64Texts, DecodeOrRefuse) { EXPECT_EQ(base64_text(GetParam().encoded), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(
    Forge, Base64Texts,
    testing::Values(Base64Case{"plain", "aGVsbG8=", "hello"},
                    Base64Case{"lines", "aGVs\nbG8=\r\n", "hello"},
                    Base64Case{"blanks_and_padding_anywhere", "a G=V s b G 8", "hello"},
                    Base64Case{"left_over_bits_dropped", "aGVsbG8", "hello"},
                    Base64Case{"empty", "", ""},
                    Base64Case{"tab", "aGVs\tbG8=", std::nullopt},
                    Base64Case{"url_alphabet", "aGVs-bG8_", std::nullopt},
                    Base64Case{"non_ascii", "aGVs\xc3\xa9", std::nullopt},
                    Base64Case{"not_utf8", "/w==", std::nullopt}),
    [](const auto& info) { return info.param.name; });

struct DecimalCase {
    const char* name;
    std::string text;
    std::optional<std::int64_t> number;
};

class Decimals : public testing::TestWithParam<DecimalCase> {};

TEST_P(Decimals, ReadWholeOrNot) { EXPECT_EQ(parse_decimal(GetParam().text), GetParam().number); }

INSTANTIATE_TEST_SUITE_P(
    Forge, Decimals,
    testing::Values(DecimalCase{"plain", "42", 42}, DecimalCase{"plus", "+42", 42},
                    DecimalCase{"zeros", "0042", 42}, DecimalCase{"minus", "-7", -7},
                    DecimalCase{"max", "9223372036854775807", std::numeric_limits<std::int64_t>::max()},
                    DecimalCase{"min", "-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
                    DecimalCase{"above_max", "9223372036854775808", std::nullopt},
                    DecimalCase{"below_min", "-9223372036854775809", std::nullopt},
                    DecimalCase{"two_signs", "-+1", std::nullopt}, DecimalCase{"sign_alone", "-", std::nullopt},
                    DecimalCase{"empty", "", std::nullopt}, DecimalCase{"letters", "4a", std::nullopt}),
    [](const auto& info) { return info.param.name; });

struct ScalarCase {
    const char* name;
    std::string json;
    std::optional<Value> value;
};

class Scalars : public testing::TestWithParam<ScalarCase> {};

TEST_P(Scalars, BecomeValues) {
    const std::expected<json::JsonValue, std::string> parsed = json::read_reply(GetParam().json);
    ASSERT_TRUE(parsed);
    const std::optional<Value> got = json_scalar(*parsed);
    ASSERT_EQ(got.has_value(), GetParam().value.has_value());
    if (got) {
        EXPECT_EQ(got->kind(), GetParam().value->kind());
        EXPECT_TRUE(values_equal(*got, *GetParam().value));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Forge, Scalars,
    testing::Values(ScalarCase{"true", "true", Value::make_bool(true)},
                    ScalarCase{"minus_five", "-5", Value::make_int(-5)},
                    ScalarCase{"max_int", "9223372036854775807", Value::make_int(std::numeric_limits<std::int64_t>::max())},
                    ScalarCase{"two_to_63", "9223372036854775808", Value::make_float(9223372036854775808.0)},
                    ScalarCase{"half", "2.5", Value::make_float(2.5)},
                    ScalarCase{"instant", "\"2024-03-01T10:00:00Z\"",
                               Value::make_instant(Instant{1709287200, 0, std::int16_t{0}})},
                    ScalarCase{"capital_t_word", "\"Test plan\"", Value::make_text("Test plan")},
                    ScalarCase{"date_without_t", "\"2024-03-01\"", Value::make_text("2024-03-01")},
                    ScalarCase{"blank_around_date", "\" 2024-03-01T10:00:00Z\"", Value::make_text(" 2024-03-01T10:00:00Z")},
                    ScalarCase{"empty_text", "\"\"", Value::make_text("")},
                    ScalarCase{"null", "null", std::nullopt}, ScalarCase{"array", "[1]", std::nullopt},
                    ScalarCase{"object", "{}", std::nullopt}),
    [](const auto& info) { return info.param.name; });

struct SegmentCase {
    const char* name;
    std::string piece;
    std::string encoded;
    bool refused;
};

class Segments : public testing::TestWithParam<SegmentCase> {};

TEST_P(Segments, StayOneSegment) {
    ApiPath path("/x/");
    path.segment(GetParam().piece);
    EXPECT_EQ(path.text(), "/x/" + GetParam().encoded);
    EXPECT_EQ(path.refused(), GetParam().refused);
}

INSTANTIATE_TEST_SUITE_P(
    Forge, Segments,
    testing::Values(SegmentCase{"unreserved", "Az09-._~", "Az09-._~", false},
                    SegmentCase{"slash", "a/b/c", "a%2Fb%2Fc", false},
                    SegmentCase{"query_and_blank", "a b?c&d#e", "a%20b%3Fc%26d%23e", false},
                    SegmentCase{"client_placeholders", "{owner}:id", "%7Bowner%7D%3Aid", false},
                    SegmentCase{"utf8_bytes", "\xc3\xa9", "%C3%A9", false},
                    SegmentCase{"percent", "100%", "100%25", false},
                    SegmentCase{"dot", ".", ".", true}, SegmentCase{"dot_dot", "..", "..", true},
                    SegmentCase{"empty", "", "", true}, SegmentCase{"dots_inside", "a..b", "a..b", false}),
    [](const auto& info) { return info.param.name; });

TEST(ApiPathSegments, EncodeEachPartOfAFilePath) {
    ApiPath path("/c/");
    path.segments("src/we ird?#.c");
    EXPECT_EQ(path.text(), "/c/src/we%20ird%3F%23.c");
    EXPECT_FALSE(path.refused());
    EXPECT_TRUE(ApiPath("/c/").segments("src/../etc").refused());
    EXPECT_TRUE(ApiPath("/c/").segments("src//x").refused());
}

}  // namespace
}  // namespace tolvo::forge
