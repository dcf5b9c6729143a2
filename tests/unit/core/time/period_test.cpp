#include "core/time/period.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/time/instant.h"

namespace tolvo {
namespace {

int64_t at(int64_t y, uint32_t mo, uint32_t d, uint32_t h = 0, uint32_t mi = 0, uint32_t s = 0) {
  return days_from_civil(y, mo, d) * 86400 + int64_t{h} * 3600 + int64_t{mi} * 60 + s;
}

struct PartsCase {
  int64_t year;
  uint32_t month, day, hour, minute, second;
  Grain grain;
  bool ok;
  int64_t start;
};

class Parts : public testing::TestWithParam<PartsCase> {};

TEST_P(Parts, Builds) {
  const PartsCase& c = GetParam();
  std::optional<Period> p = period_from_parts(c.year, c.month, c.day, c.hour, c.minute, c.second, c.grain);
  ASSERT_EQ(p.has_value(), c.ok) << c.year << "-" << c.month << "-" << c.day;
  if (!c.ok) return;
  EXPECT_EQ(*p, (Period{c.start, c.grain}));
}

INSTANTIATE_TEST_SUITE_P(
    Fields, Parts,
    testing::Values(
        PartsCase{2024, 2, 30, 0, 0, 0, Grain::Day, false, 0},
        PartsCase{2024, 2, 30, 0, 0, 0, Grain::Month, true, at(2024, 2, 1)},
        PartsCase{2024, 4, 31, 10, 0, 0, Grain::Month, true, at(2024, 4, 1)},
        PartsCase{2024, 13, 40, 99, 99, 99, Grain::Year, true, at(2024, 1, 1)},
        PartsCase{2023, 2, 29, 0, 0, 0, Grain::Day, false, 0},
        PartsCase{2024, 2, 29, 0, 0, 0, Grain::Day, true, at(2024, 2, 29)},
        PartsCase{1900, 2, 29, 0, 0, 0, Grain::Day, false, 0},
        PartsCase{2000, 2, 29, 0, 0, 0, Grain::Day, true, at(2000, 2, 29)},
        PartsCase{0, 2, 29, 0, 0, 0, Grain::Day, true, at(0, 2, 29)},
        PartsCase{-4, 2, 29, 0, 0, 0, Grain::Day, true, at(-4, 2, 29)},
        PartsCase{-100, 2, 29, 0, 0, 0, Grain::Day, false, 0},
        PartsCase{1000000, 1, 1, 0, 0, 0, Grain::Year, false, 0},
        PartsCase{-1000000, 1, 1, 0, 0, 0, Grain::Year, false, 0},
        PartsCase{999999, 12, 31, 0, 0, 0, Grain::Day, true, at(999999, 12, 31)},
        PartsCase{-999999, 1, 1, 0, 0, 0, Grain::Day, true, at(-999999, 1, 1)},
        PartsCase{2024, 5, 17, 10, 20, 30, Grain::Hour, true, at(2024, 5, 17, 10)},
        PartsCase{2024, 5, 17, 10, 20, 30, Grain::Minute, true, at(2024, 5, 17, 10, 20)},
        PartsCase{2024, 5, 17, 10, 20, 30, Grain::Second, true, at(2024, 5, 17, 10, 20, 30)},
        PartsCase{2024, 5, 17, 24, 0, 0, Grain::Hour, false, 0},
        PartsCase{2024, 5, 17, 23, 60, 0, Grain::Minute, false, 0},
        PartsCase{2024, 5, 17, 23, 59, 60, Grain::Second, false, 0},
        PartsCase{2024, 5, 17, 23, 59, 60, Grain::Minute, true, at(2024, 5, 17, 23, 59)},
        PartsCase{2024, 0, 1, 0, 0, 0, Grain::Month, false, 0},
        PartsCase{2024, 5, 0, 0, 0, 0, Grain::Day, false, 0}));

TEST(Parts, UnknownGrainIsRefused) {
  EXPECT_FALSE(period_from_parts(2024, 1, 1, 0, 0, 0, static_cast<Grain>(6)));
}

struct GrainCase {
  const char* text;
  Grain grain;
  int64_t start;
  int64_t end;
};

class EachGrain : public testing::TestWithParam<GrainCase> {};

// Reads, writes back and ends where the next period of the grain starts.
TEST_P(EachGrain, ReadPrintNext) {
  const GrainCase& c = GetParam();
  std::optional<Period> p = parse_calendar_text(c.text);
  ASSERT_TRUE(p) << c.text;
  EXPECT_EQ(*p, (Period{c.start, c.grain})) << c.text;
  EXPECT_EQ(format_at_grain(*p), c.text);
  EXPECT_EQ(period_end(*p), c.end) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Grains, EachGrain,
    testing::Values(
        GrainCase{"2024", Grain::Year, at(2024, 1, 1), at(2025, 1, 1)},
        GrainCase{"2024-05", Grain::Month, at(2024, 5, 1), at(2024, 6, 1)},
        GrainCase{"2024-12", Grain::Month, at(2024, 12, 1), at(2025, 1, 1)},
        GrainCase{"2024-02", Grain::Month, at(2024, 2, 1), at(2024, 3, 1)},
        GrainCase{"2024-05-17", Grain::Day, at(2024, 5, 17), at(2024, 5, 18)},
        GrainCase{"2024-12-31", Grain::Day, at(2024, 12, 31), at(2025, 1, 1)},
        GrainCase{"2024-05-17T09", Grain::Hour, at(2024, 5, 17, 9), at(2024, 5, 17, 10)},
        GrainCase{"2024-05-17T09:05", Grain::Minute, at(2024, 5, 17, 9, 5), at(2024, 5, 17, 9, 6)},
        GrainCase{"2024-05-17T09:05:03", Grain::Second, at(2024, 5, 17, 9, 5, 3), at(2024, 5, 17, 9, 5, 4)},
        GrainCase{"1969-12-31T23:59:59", Grain::Second, -1, 0},
        GrainCase{"-0044", Grain::Year, at(-44, 1, 1), at(-43, 1, 1)},
        GrainCase{"0000", Grain::Year, at(0, 1, 1), at(1, 1, 1)},
        GrainCase{"0005-01-02", Grain::Day, at(5, 1, 2), at(5, 1, 3)},
        GrainCase{"12345", Grain::Year, at(12345, 1, 1), at(12346, 1, 1)},
        GrainCase{"-12345", Grain::Year, at(-12345, 1, 1), at(-12344, 1, 1)},
        GrainCase{"123456-01-01", Grain::Day, at(123456, 1, 1), at(123456, 1, 2)},
        GrainCase{"999999-12", Grain::Month, at(999999, 12, 1), at(1000000, 1, 1)},
        GrainCase{"-999999-01-01T00:00:00", Grain::Second, at(-999999, 1, 1), at(-999999, 1, 1) + 1}));

struct CalendarCase {
  const char* text;
  bool ok;
  Grain grain;
  int64_t start;
};

class Calendar : public testing::TestWithParam<CalendarCase> {};

TEST_P(Calendar, Reads) {
  const CalendarCase& c = GetParam();
  std::optional<Period> p = parse_calendar_text(c.text);
  ASSERT_EQ(p.has_value(), c.ok) << c.text;
  if (!c.ok) return;
  EXPECT_EQ(*p, (Period{c.start, c.grain})) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Calendar,
    testing::Values(
        CalendarCase{"2024-05-01T10", true, Grain::Hour, at(2024, 5, 1, 10)},
        CalendarCase{"2024-05-01T10:30:00Z", true, Grain::Second, at(2024, 5, 1, 10, 30)},
        CalendarCase{"2024-05-01T10Z", true, Grain::Hour, at(2024, 5, 1, 10)},
        CalendarCase{"-0000", true, Grain::Year, at(0, 1, 1)},
        CalendarCase{"+2024", false, Grain::Year, 0}, CalendarCase{"202", false, Grain::Year, 0},
        CalendarCase{"2024567", false, Grain::Year, 0}, CalendarCase{"2024-5", false, Grain::Year, 0},
        CalendarCase{"2024-13", false, Grain::Year, 0}, CalendarCase{"2024-00", false, Grain::Year, 0},
        CalendarCase{"2024-02-30", false, Grain::Year, 0},
        CalendarCase{"2024-05-01T10:30:00.5", false, Grain::Year, 0},
        CalendarCase{"2024-05T10", false, Grain::Year, 0}, CalendarCase{"2024T10", false, Grain::Year, 0},
        CalendarCase{"2024-05-01T24", false, Grain::Year, 0},
        CalendarCase{"2024-05-01-03", false, Grain::Year, 0},
        CalendarCase{"2024-05-01T", false, Grain::Year, 0}, CalendarCase{"2024-05-01TZ", false, Grain::Year, 0},
        CalendarCase{"2024-05-01T10:30+01:00", false, Grain::Year, 0},
        CalendarCase{"2024-05-01 10:30", false, Grain::Year, 0},
        CalendarCase{"2024-05-01t10", false, Grain::Year, 0}, CalendarCase{"2024-", false, Grain::Year, 0},
        CalendarCase{" 2024", false, Grain::Year, 0}, CalendarCase{"", false, Grain::Year, 0},
        CalendarCase{"-", false, Grain::Year, 0}, CalendarCase{"1000000", false, Grain::Year, 0},
        CalendarCase{"20a4", false, Grain::Year, 0}, CalendarCase{"2024-05-1a", false, Grain::Year, 0}));

struct ClockCase {
  const char* text;
  bool ok;
  ClockReading reading;
};

class PeriodClock : public testing::TestWithParam<ClockCase> {};

TEST_P(PeriodClock, Reads) {
  const ClockCase& c = GetParam();
  std::optional<ClockReading> r = parse_clock_text(c.text);
  ASSERT_EQ(r.has_value(), c.ok) << c.text;
  if (!c.ok) return;
  EXPECT_EQ(*r, c.reading) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PeriodClock,
    testing::Values(ClockCase{"23", true, {23, 0, 0, Grain::Hour}}, ClockCase{"00", true, {0, 0, 0, Grain::Hour}},
                    ClockCase{"09:05", true, {9, 5, 0, Grain::Minute}},
                    ClockCase{"09:05:03", true, {9, 5, 3, Grain::Second}}, ClockCase{"24", false, {}},
                    ClockCase{"09:60", false, {}}, ClockCase{"09:05:60", false, {}}, ClockCase{"9:05", false, {}},
                    ClockCase{"09:05:03:01", false, {}}, ClockCase{"09:05:03.5", false, {}},
                    ClockCase{"09Z", false, {}}, ClockCase{"", false, {}}, ClockCase{"09:", false, {}},
                    ClockCase{":05", false, {}}, ClockCase{"090", false, {}}));

TEST(Truncate, ToCoarserGrains) {
  Period minute = *parse_calendar_text("2024-05-17T10:20");
  EXPECT_EQ(truncate_to_grain(minute, Grain::Month), parse_calendar_text("2024-05"));
  EXPECT_EQ(truncate_to_grain(minute, Grain::Year), parse_calendar_text("2024"));
  EXPECT_EQ(truncate_to_grain(minute, Grain::Hour), parse_calendar_text("2024-05-17T10"));
  EXPECT_EQ(truncate_to_grain(minute, Grain::Minute), minute);
  EXPECT_FALSE(truncate_to_grain(minute, Grain::Second));
  Period before_epoch = *parse_calendar_text("-0044-03-15T12");
  EXPECT_EQ(truncate_to_grain(before_epoch, Grain::Day), parse_calendar_text("-0044-03-15"));
}

TEST(OfInstant, GrainFollowsWhatTheInstantKnows) {
  int64_t midnight = at(2024, 5, 17);
  EXPECT_EQ(period_of_instant(midnight, 0, false), (Period{midnight, Grain::Day}));
  EXPECT_EQ(period_of_instant(midnight, 0, true), (Period{midnight, Grain::Second}));
  EXPECT_EQ(period_of_instant(midnight, 1, false), (Period{midnight, Grain::Second}));
  EXPECT_EQ(period_of_instant(midnight + 1, 0, false), (Period{midnight + 1, Grain::Second}));
  EXPECT_EQ(period_of_instant(-1, 0, false), (Period{-1, Grain::Second}));
  EXPECT_EQ(period_of_instant(-86400, 0, false), (Period{-86400, Grain::Day}));
}

struct CmpCase {
  const char* a;
  const char* b;
  std::strong_ordering order;
};

class Overlap : public testing::TestWithParam<CmpCase> {};

TEST_P(Overlap, Compares) {
  const CmpCase& c = GetParam();
  EXPECT_EQ(cmp_grained_instants(*parse_calendar_text(c.a), *parse_calendar_text(c.b)), c.order)
      << c.a << " vs " << c.b;
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, Overlap,
    testing::Values(CmpCase{"2024-05-31", "2024-06", std::strong_ordering::less},
                    CmpCase{"2024-06", "2024-05-31", std::strong_ordering::greater},
                    CmpCase{"2024", "2024-05", std::strong_ordering::equal},
                    CmpCase{"2024", "2024-06", std::strong_ordering::equal},
                    CmpCase{"2024-05", "2024-06", std::strong_ordering::less},
                    CmpCase{"2024-05-17T10", "2024-05-17T11:00", std::strong_ordering::less},
                    CmpCase{"2024-05-17T10:59:59", "2024-05-17T10", std::strong_ordering::equal},
                    CmpCase{"2025", "2024-12-31T23:59:59", std::strong_ordering::greater},
                    CmpCase{"-0001", "0000-01-01", std::strong_ordering::less}));

TEST(End, StartsOutsideTheYearRangeSaturate) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  EXPECT_EQ(period_end(Period{kMax, Grain::Year}), kMax);
  EXPECT_EQ(period_end(Period{kMax, Grain::Month}), kMax);
  EXPECT_EQ(period_end(Period{kMax, Grain::Second}), kMax);
  EXPECT_EQ(period_end(Period{kMax - 10, Grain::Minute}), kMax);
}

TEST(Format, Years) {
  EXPECT_EQ(format_at_grain(*period_from_parts(-44, 1, 1, 0, 0, 0, Grain::Year)), "-0044");
  EXPECT_EQ(format_at_grain(*period_from_parts(5, 1, 2, 0, 0, 0, Grain::Day)), "0005-01-02");
  EXPECT_EQ(format_at_grain(Period{-1, Grain::Second}), "1969-12-31T23:59:59");
  EXPECT_EQ(format_at_grain(*period_from_parts(-1, 12, 1, 0, 0, 0, Grain::Month)), "-0001-12");
}

}  // namespace
}  // namespace tolvo
