#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "formats/json/reply.h"
#include "logs/log_value.h"
#include "logs/options.h"

namespace tolvo::logs {
namespace {

struct DurationCase {
    std::string text;
    bool form;
    std::optional<std::int64_t> seconds;
};

class Durations : public ::testing::TestWithParam<DurationCase> {};

TEST_P(Durations, ReadAsTheyShould) {
    const DurationCase& c = GetParam();
    EXPECT_EQ(is_duration(c.text), c.form);
    EXPECT_EQ(parse_duration_secs(c.text), c.seconds);
    const std::optional<std::int64_t> millis = parse_duration_millis(c.text);
    EXPECT_EQ(millis, c.seconds ? std::optional<std::int64_t>(*c.seconds * 1000) : std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Durations,
    ::testing::Values(DurationCase{"5s", true, 5}, DurationCase{"30m", true, 1800}, DurationCase{"1h", true, 3600},
                      DurationCase{"0007d", true, 7 * 86400}, DurationCase{"90m", true, 5400},
                      // The sign is the parser's alone.
                      DurationCase{"-1d", false, -86400}, DurationCase{"+2h", false, 7200},
                      DurationCase{"s", false, std::nullopt}, DurationCase{"5", false, std::nullopt},
                      DurationCase{"", false, std::nullopt}, DurationCase{"+s", false, std::nullopt},
                      DurationCase{"-s", false, std::nullopt}, DurationCase{"1w", false, std::nullopt},
                      DurationCase{"1H", false, std::nullopt}, DurationCase{"1.5h", false, std::nullopt},
                      DurationCase{"1h30m", false, std::nullopt}, DurationCase{"5\xc3\xa9", false, std::nullopt},
                      DurationCase{"9223372036854775808s", true, std::nullopt}));

TEST(Durations, SaturateRatherThanOverflow) {
    EXPECT_EQ(parse_duration_secs("-9223372036854775808s"), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(parse_duration_millis("9223372036854775807d"), std::numeric_limits<std::int64_t>::max());
}

struct DecodeCase {
    std::string text;
    std::string decoded;
};

class PercentDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(PercentDecode, Decodes) { EXPECT_EQ(percent_decode(GetParam().text), GetParam().decoded); }

INSTANTIATE_TEST_SUITE_P(Cases, PercentDecode,
                         ::testing::Values(DecodeCase{"a%2Fb", "a/b"}, DecodeCase{"100%", "100%"},
                                           DecodeCase{"%zz%41", "%zzA"}, DecodeCase{"a+b", "a+b"},
                                           DecodeCase{"%FF", "\xef\xbf\xbd"}, DecodeCase{"%e2%82", "\xef\xbf\xbd"},
                                           // A byte-order mark is a character like any other.
                                           DecodeCase{"%EF%BB%BFx", "\xef\xbb\xbfx"}));

struct OptionCase {
    std::string query;
    std::string key;
    std::optional<std::string> value;
};

class TargetOption : public ::testing::TestWithParam<OptionCase> {};

TEST_P(TargetOption, FindsTheFirstPiece) {
    EXPECT_EQ(target_option(GetParam().query, GetParam().key), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Cases, TargetOption,
                         ::testing::Values(OptionCase{"since=1h&limit=5&since=2h", "since", "1h"},
                                           OptionCase{"limit=", "limit", ""}, OptionCase{"order", "order", std::nullopt},
                                           OptionCase{"filter=a%3Db", "filter", "a=b"},
                                           OptionCase{"sincere=1&since=2", "since", "2"},
                                           OptionCase{"Since=1", "since", std::nullopt}));

TEST(Options, LimitsAndInstants) {
    EXPECT_EQ(parse_limit("+5"), 5u);
    EXPECT_EQ(parse_limit("18446744073709551615"), 18446744073709551615u);
    for (const char* refused : {"", "+", "-", "-1", "18446744073709551616", " 5", "5x"})
        EXPECT_EQ(parse_limit(refused), std::nullopt) << refused;
    EXPECT_EQ(instant_millis("2024-01-01T00:00:00Z"), 1'704'067'200'000);
    EXPECT_EQ(instant_millis("1969-12-31T23:59:59.9999Z"), -1);
    EXPECT_EQ(instant_millis("1h"), std::nullopt);
    EXPECT_EQ(since_refusal("x"), "since=x: not a duration (30m, 1h, 2d) or an ISO instant");
    EXPECT_EQ(until_refusal("1h"), "until=1h: not an ISO instant");
    EXPECT_EQ(limit_refusal("-1"), "limit=-1: not a number");
}

LogValue tree(const std::string& json) {
    std::expected<json::JsonValue, std::string> value = json::read_reply(json);
    EXPECT_TRUE(value.has_value()) << json;
    return log_json_to_value(*value);
}

TEST(LogValues, NumbersByTheirKind) {
    EXPECT_TRUE(tree("18446744073709551615").scalar()->is_float());
    EXPECT_EQ(tree("-5").scalar()->as_int(), -5);
    EXPECT_EQ(tree("9223372036854775807").scalar()->as_int(), 9223372036854775807);
    EXPECT_TRUE(tree("1.0").scalar()->is_float());
}

TEST(LogValues, ObjectsKeepTheirOrder) {
    const LogValue value = tree(R"({"b":1,"a":{"c":[true,null]}})");
    const LogFields& fields = *value.fields();
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0].name, "b");
    EXPECT_EQ(fields[1].name, "a");
    const LogItems& c = *fields[1].value.fields()->at(0).value.items();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_TRUE(c[0].scalar()->as_bool());
    EXPECT_TRUE(c[1].scalar()->is_null());
    EXPECT_EQ(log_value_scalar(fields[1].value), std::nullopt);
    EXPECT_EQ(log_value_scalar(fields[0].value)->as_int(), 1);
}

struct TextCase {
    std::string text;
    bool instant;
};

class LogText : public ::testing::TestWithParam<TextCase> {};

TEST_P(LogText, ReadsInstantsOnlyWithATime) {
    const Value value = log_text_value(GetParam().text);
    EXPECT_EQ(value.is_instant(), GetParam().instant);
    if (!GetParam().instant) {
        EXPECT_EQ(value.as_text(), GetParam().text);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LogText,
                         ::testing::Values(TextCase{"", false}, TextCase{"2024-01-01T00:00:00Z", true},
                                           TextCase{"2024-05-01T12:00:00", true}, TextCase{"2024-05-01", false},
                                           TextCase{"2024-05-01 12:00:00", false}, TextCase{"T", false},
                                           TextCase{"Tuesday", false}));

TEST(LogText, KeepsTheOffsetWritten) {
    EXPECT_EQ(log_text_value("2024-01-01T00:00:00Z").as_instant().offset, std::optional<std::int16_t>(0));
    EXPECT_EQ(log_text_value("2024-01-01T02:00:00+02:00").as_instant().secs, 1704067200);
    EXPECT_EQ(log_text_value("2024-05-01T12:00:00").as_instant().offset, std::nullopt);
}

}  // namespace
}  // namespace tolvo::logs
