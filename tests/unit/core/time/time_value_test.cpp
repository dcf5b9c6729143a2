#include "core/time/time_value.h"

#include <gtest/gtest.h>

#include <string>

#include "core/time/instant.h"

namespace tolvo {
namespace {

Period cal(const char* text) {
  std::optional<Period> p = parse_calendar_text(text);
  EXPECT_TRUE(p) << text;
  return p.value_or(Period{});
}

std::string shown(const std::optional<Period>& p) { return p ? format_at_grain(*p) : std::string("none"); }

TimeOffset span(int64_t sign, std::array<int64_t, 6> counts) { return TimeOffset{TimeOffset::Span{sign, counts}}; }
TimeOffset weekday(uint32_t day, int64_t count) { return TimeOffset{TimeOffset::Weekday{day, count}}; }

struct OffsetCase {
  const char* text;
  std::optional<TimeOffset> expected;
};

class Offsets : public testing::TestWithParam<OffsetCase> {};

TEST_P(Offsets, Parse) {
  const OffsetCase& c = GetParam();
  EXPECT_EQ(parse_time_offset(c.text), c.expected) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Offsets,
    testing::Values(OffsetCase{"+P1D", span(1, {0, 0, 1, 0, 0, 0})},
                    OffsetCase{"-P1Y2M", span(-1, {1, 2, 0, 0, 0, 0})},
                    OffsetCase{"+PT1H30M", span(1, {0, 0, 0, 1, 30, 0})},
                    OffsetCase{"+P1W", span(1, {0, 0, 7, 0, 0, 0})},
                    OffsetCase{"+P1W2D", span(1, {0, 0, 9, 0, 0, 0})},
                    OffsetCase{"+P1MT2M3S", span(1, {0, 1, 0, 0, 2, 3})},
                    OffsetCase{"+P0D", span(1, {0, 0, 0, 0, 0, 0})},
                    OffsetCase{"+P2D1W", std::nullopt}, OffsetCase{"+P1D1Y", std::nullopt},
                    OffsetCase{"+P1D1D", std::nullopt}, OffsetCase{"+P", std::nullopt},
                    OffsetCase{"+PT", std::nullopt}, OffsetCase{"+P1DT", std::nullopt},
                    OffsetCase{"+P1", std::nullopt}, OffsetCase{"+P1H", std::nullopt},
                    OffsetCase{"+PD", std::nullopt}, OffsetCase{"+P99999999999999999999D", std::nullopt},
                    OffsetCase{"+P9223372036854775807W", std::nullopt},
                    OffsetCase{"+1MO", weekday(0, 1)}, OffsetCase{"-2FR", weekday(4, -2)},
                    OffsetCase{"+4294967295SU", weekday(6, 4294967295)},
                    OffsetCase{"+0MO", std::nullopt}, OffsetCase{"+MO", std::nullopt},
                    OffsetCase{"+1mo", std::nullopt}, OffsetCase{"+1MON", std::nullopt},
                    OffsetCase{"+12", std::nullopt}, OffsetCase{"1MO", std::nullopt},
                    OffsetCase{"+4294967296MO", std::nullopt}, OffsetCase{"", std::nullopt},
                    OffsetCase{"P1D", std::nullopt}));

struct ApplyCase {
  const char* anchor;
  const char* offset;
  const char* expected;  // "none" for no result
};

class Apply : public testing::TestWithParam<ApplyCase> {};

TEST_P(Apply, AgainstAnchor) {
  const ApplyCase& c = GetParam();
  std::optional<TimeOffset> offset = parse_time_offset(c.offset);
  ASSERT_TRUE(offset) << c.offset;
  EXPECT_EQ(shown(apply_time_offset(cal(c.anchor), *offset)), c.expected) << c.anchor << " " << c.offset;
}

INSTANTIATE_TEST_SUITE_P(
    Weekdays, Apply,
    testing::Values(ApplyCase{"2024-05-15", "+1MO", "2024-05-20"}, ApplyCase{"2024-05-15", "+1WE", "2024-05-22"},
                    ApplyCase{"2024-05-15", "-1WE", "2024-05-08"}, ApplyCase{"2024-05-15", "-1MO", "2024-05-13"},
                    ApplyCase{"2024-05-15", "+2MO", "2024-05-27"}, ApplyCase{"2024-05-15", "-2FR", "2024-05-03"},
                    // The day of a finer anchor counts, not its clock; before 1970 the day still floors.
                    ApplyCase{"2024-05-15T23:59", "+1TH", "2024-05-16"},
                    ApplyCase{"1969-12-31T12", "+1TH", "1970-01-01"},
                    ApplyCase{"2024-05", "+1MO", "none"}, ApplyCase{"999999-12-31", "+1MO", "none"}));

INSTANTIATE_TEST_SUITE_P(
    Spans, Apply,
    testing::Values(ApplyCase{"2024-01-31", "+P1M", "2024-02-29"}, ApplyCase{"2024-03-31", "-P1M", "2024-02-29"},
                    ApplyCase{"2024-02-29", "+P1Y", "2025-02-28"}, ApplyCase{"2024-01-31", "+P1M1D", "2024-03-01"},
                    ApplyCase{"2024-01-15", "-P13M", "2022-12-15"}, ApplyCase{"2024-05-01T10:20", "+P1D", "2024-05-02"},
                    ApplyCase{"2024-05-01T10:20", "+PT1H", "2024-05-01T11:20"},
                    ApplyCase{"2024-05-01T23:30", "+PT1H", "2024-05-02T00:30"},
                    ApplyCase{"2024-05-01T10:20:30", "-PT30S", "2024-05-01T10:20:00"},
                    ApplyCase{"2024-05", "+P1M", "2024-06"}, ApplyCase{"2024-05", "+P1D", "none"},
                    ApplyCase{"2024", "+P1Y", "2025"}, ApplyCase{"2024-05-17", "+PT1H", "none"},
                    ApplyCase{"2024-05-17", "+P0D", "2024-05-17"}, ApplyCase{"999999", "+P1Y", "none"},
                    ApplyCase{"999999-12-31", "+P1D", "none"}, ApplyCase{"-999999-01-01", "-P1D", "none"},
                    ApplyCase{"2024-05-17", "+P9223372036854775807D", "none"},
                    ApplyCase{"2024-05", "+P9223372036854775807Y", "none"}));

struct ResolveCase {
  const char* text;
  const char* anchor;  // nullptr for no anchor
  bool forward;
  const char* expected;
};

class Resolve : public testing::TestWithParam<ResolveCase> {};

TEST_P(Resolve, AgainstAnchor) {
  const ResolveCase& c = GetParam();
  std::optional<Period> anchor;
  if (c.anchor) anchor = cal(c.anchor);
  EXPECT_EQ(shown(resolve_time_value(c.text, anchor, c.forward)), c.expected)
      << c.text << " @ " << (c.anchor ? c.anchor : "-") << (c.forward ? " forward" : "");
}

INSTANTIATE_TEST_SUITE_P(
    Clocks, Resolve,
    testing::Values(ResolveCase{"T10:30", "2024-05-17", false, "2024-05-17T10:30"},
                    ResolveCase{"T10", "2024-05-17T22:15", false, "2024-05-17T10"},
                    ResolveCase{"T10:30", "2024-05", false, "none"}, ResolveCase{"T25", "2024-05-17", false, "none"},
                    ResolveCase{"T10:30Z", "2024-05-17", false, "none"}, ResolveCase{"T", "2024-05-17", false, "none"}));

INSTANTIATE_TEST_SUITE_P(
    Patterns, Resolve,
    testing::Values(ResolveCase{"XXXX-12-25", "2024-05-15", false, "2024-12-25"},
                    ResolveCase{"XXXX-12-25", "2024-05-15", true, "2024-12-25"},
                    ResolveCase{"XXXX-01-01", "2024-05-15", false, "2024-01-01"},
                    ResolveCase{"XXXX-01-01", "2024-05-15", true, "2025-01-01"},
                    ResolveCase{"XXXX-XX-01", "2024-05-15", true, "2024-06-01"},
                    ResolveCase{"XXXX-XX-01", "2024-12-15", true, "2025-01-01"},
                    ResolveCase{"XXXX-05", "2024-05-15", true, "2024-05"},
                    ResolveCase{"XXXX-02-29", "2025-03-01", true, "2028-02-29"},
                    ResolveCase{"XXXX-02-29", "2025-03-01", false, "none"},
                    ResolveCase{"XXXX-02-30", "2025-03-01", true, "none"},
                    ResolveCase{"XXXX-XX-31", "2024-04-15", true, "2024-05-31"},
                    ResolveCase{"2024-XX-01", "2024-12-15", true, "none"},
                    ResolveCase{"2024-XX-01", "2023-03-15", false, "2024-03-01"},
                    ResolveCase{"2024-XX", "2024", false, "none"}, ResolveCase{"XXXX-07", "2024", false, "2024-07"},
                    ResolveCase{"XXXX", "2024-05-15", false, "none"}, ResolveCase{"20XX-05", "2024-05-15", false, "none"},
                    ResolveCase{"2024-05-XX", "2024-05-15", false, "none"},
                    ResolveCase{"XXXX-12-25T10", "2024-05-15", false, "none"},
                    ResolveCase{"XXXX-12-25-01", "2024-05-15", false, "none"},
                    ResolveCase{"XXXX-1-25", "2024-05-15", false, "none"}));

INSTANTIATE_TEST_SUITE_P(
    WithoutAnchor, Resolve,
    testing::Values(ResolveCase{"+P1D", nullptr, false, "none"}, ResolveCase{"T10:30", nullptr, false, "none"},
                    ResolveCase{"XXXX-12-25", nullptr, true, "none"},
                    ResolveCase{"2024-05-17", nullptr, false, "2024-05-17"},
                    ResolveCase{"2024-05-17", "1999", true, "2024-05-17"}, ResolveCase{"", "2024", false, "none"},
                    ResolveCase{"hello", "2024", false, "none"}, ResolveCase{"-1FR", "2024-05-15", false, "2024-05-10"}));

struct KindCase {
  const char* text;
  uint8_t kind;
  const char* period;  // the period's text for kinds 0..5
};

class Kinds : public testing::TestWithParam<KindCase> {};

TEST_P(Kinds, Classify) {
  const KindCase& c = GetParam();
  TimeValueReading r = parse_time_value(c.text);
  EXPECT_EQ(int{r.kind}, int{c.kind}) << c.text;
  if (c.period) {
    EXPECT_EQ(format_at_grain(r.period), c.period) << c.text;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Kinds,
    testing::Values(KindCase{"+P1D", kTimeValueVague, nullptr}, KindCase{"-1FR", kTimeValueVague, nullptr},
                    KindCase{"T10:30", kTimeValueVague, nullptr}, KindCase{"XXXX-12-25", kTimeValueVague, nullptr},
                    KindCase{"2024-05-XX", kTimeValueVague, nullptr}, KindCase{"XML", kTimeValueVague, nullptr},
                    KindCase{"2024", 0, "2024"}, KindCase{"2024-05", 1, "2024-05"},
                    KindCase{"2024-05-17", 2, "2024-05-17"}, KindCase{"2024-05-17T09:05:03Z", 5, "2024-05-17T09:05:03"},
                    KindCase{"T25", kNotTimeValue, nullptr}, KindCase{"hello", kNotTimeValue, nullptr},
                    KindCase{"", kNotTimeValue, nullptr}, KindCase{"+P", kNotTimeValue, nullptr},
                    KindCase{"xml", kNotTimeValue, nullptr}));

}  // namespace
}  // namespace tolvo
