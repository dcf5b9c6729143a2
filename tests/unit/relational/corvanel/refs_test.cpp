#include "relational/corvanel/refs.h"

#include <gtest/gtest.h>

namespace tolvo::corvanel {
namespace {

struct DateCase {
    std::string text;
    std::optional<std::int64_t> ns;  // absent: refused
};

class Iso8601 : public testing::TestWithParam<DateCase> {};

TEST_P(Iso8601, ReadsOrRefuses) {
    auto ns = parse_iso8601_ns(GetParam().text);
    if (GetParam().ns) {
        ASSERT_TRUE(ns) << ns.error().message();
        EXPECT_EQ(*ns, *GetParam().ns);
    } else {
        ASSERT_FALSE(ns);
        EXPECT_EQ(ns.error().message(), "malformed: not an ISO-8601 date or date-time: " + GetParam().text);
    }
}

constexpr std::int64_t k2024 = 1704067200LL * 1000000000LL;

INSTANTIATE_TEST_SUITE_P(
    Dates, Iso8601,
    testing::Values(DateCase{"2024-01-01", k2024}, DateCase{"2024-01-01T00:00:00+01:00", k2024 - 3600000000000LL},
                    DateCase{"2024-01-01T00:00:00.5Z", k2024 + 500000000}, DateCase{"2024-1-5", k2024 + 4 * 86400000000000LL},
                    DateCase{"2023-02-30", 1677715200LL * 1000000000LL},
                    DateCase{"2024-01-01T00:00:60", k2024 + 60000000000LL},
                    DateCase{"99999999999-01-01T00:00Z", INT64_MAX}, DateCase{"-5-01-01", std::nullopt}, DateCase{"2024-13-01", std::nullopt},
                    DateCase{"2024-01-01T24:00", std::nullopt}, DateCase{"2024-01-01T00:00:00.1234567890", std::nullopt},
                    DateCase{"2024-01-01T00:00:00+24:00", std::nullopt}, DateCase{"2024-01", std::nullopt}));

struct RefCase {
    std::string text;
    std::string error;  // empty: parses
};

class StateRefs : public testing::TestWithParam<RefCase> {};

TEST_P(StateRefs, ParseOrFailWithTheirMessage) {
    auto ref = parse_state_ref(GetParam().text);
    EXPECT_EQ(ref ? std::string() : ref.error().message(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Refs, StateRefs,
    testing::Values(RefCase{"current", ""}, RefCase{"~", ""}, RefCase{"~0", ""}, RefCase{"~+3", ""},
                    RefCase{"", "malformed: not a stateref: "},
                    RefCase{"~-1", "malformed: bad relative stateref: ~-1"},
                    RefCase{"~+", "malformed: bad relative stateref: ~+"},
                    RefCase{"~99999999999999999999", "malformed: bad relative stateref: ~99999999999999999999"},
                    RefCase{"abc", "malformed: hash prefix must be 8..=63 hex digits (or 64 for a full hash): abc"},
                    RefCase{"20240101", ""}, RefCase{"ABCDEF12", "malformed: not a stateref: ABCDEF12"},
                    RefCase{"2024-01-01", ""}));

TEST(StateRefs, EightDigitsAreAPrefixNotADate) {
    EXPECT_TRUE(std::holds_alternative<RefPrefix>(*parse_state_ref("20240101")));
    EXPECT_EQ(std::get<RefBack>(*parse_state_ref("~")).steps, 1u);
}

TEST(Paths, AreBroughtToNfc) {
    EXPECT_EQ(*normalize_path("cafe\xcc\x81"), "caf\xc3\xa9");
    EXPECT_EQ(normalize_path("").error().message(), "malformed: empty path");
    EXPECT_EQ(normalize_path(std::string("a\0b", 3)).error().message(), "malformed: path contains NUL");
}

}  // namespace
}  // namespace tolvo::corvanel
