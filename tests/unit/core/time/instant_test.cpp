#include "core/time/instant.h"

#include <gtest/gtest.h>

#include <limits>

namespace tolvo::instant_test {
namespace {

constexpr int64_t kDay = 86400;

// 2024-03-05T00:00:00Z
constexpr int64_t k20240305 = 1709596800;

struct ReadCase {
  const char* text;
  bool ok;
  int64_t secs;
  uint32_t nanos;
  std::optional<int16_t> offset;
};

class ReadIso : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadIso, Reads) {
  const ReadCase& c = GetParam();
  std::optional<Instant> got = parse_iso_instant(c.text);
  ASSERT_EQ(got.has_value(), c.ok) << c.text;
  if (!c.ok) return;
  EXPECT_EQ(got->secs, c.secs) << c.text;
  EXPECT_EQ(got->nanos, c.nanos) << c.text;
  EXPECT_EQ(got->offset, c.offset) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ReadIso,
    testing::Values(
        ReadCase{"2024-03-05", true, k20240305, 0, std::nullopt},
        ReadCase{"  2024-03-05 \t", true, k20240305, 0, std::nullopt},
        ReadCase{"\u00a02024-03-05\u3000", true, k20240305, 0, std::nullopt},
        ReadCase{"2024-03-05T10:20", true, k20240305 + 37200, 0, std::nullopt},
        ReadCase{"2024-03-05 10:20+01", true, k20240305 + 37200 - 3600, 0, int16_t{60}},
        ReadCase{"2024-03-05T10:20:30Z", true, k20240305 + 37230, 0, int16_t{0}},
        ReadCase{"2024-03-05T10:20:30.25-05:00", true, k20240305 + 37230 + 18000, 250000000, int16_t{-300}},
        ReadCase{"2024-03-05T10:20+0530", true, k20240305 + 37200 - 19800, 0, int16_t{330}},
        ReadCase{"2024-03-05T10:20+05:30", true, k20240305 + 4 * 3600 + 50 * 60, 0, int16_t{330}},
        ReadCase{"2024-03-05T10:20z", true, k20240305 + 37200, 0, int16_t{0}},
        ReadCase{"2024-03-05T10:20-00:00", true, k20240305 + 37200, 0, int16_t{0}},
        ReadCase{"2024-03-05T10:20:30.1234567891", true, k20240305 + 37230, 123456789, std::nullopt},
        ReadCase{"2024-03-05T10:20:30.5", true, k20240305 + 37230, 500000000, std::nullopt},
        ReadCase{"2024-03-05T10:20:30.000000001Z", true, k20240305 + 37230, 1, int16_t{0}},
        ReadCase{"2024-03-05T23:59:60Z", true, k20240305 + kDay, 0, int16_t{0}},
        ReadCase{"1969-12-31T23:59:59", true, -1, 0, std::nullopt},
        ReadCase{"0000-01-01", true, -62167219200, 0, std::nullopt},
        ReadCase{"9999-12-31T23:59:59+23:59", true, 253402300799 - 86340, 0, int16_t{1439}},
        ReadCase{"2024-02-29", true, 1709164800, 0, std::nullopt},
        ReadCase{"0000-02-29", true, -62167219200 + 59 * kDay, 0, std::nullopt},
        ReadCase{"2000-02-29", true, 951782400, 0, std::nullopt},
        // Absent forms.
        ReadCase{"", false, 0, 0, std::nullopt},
        ReadCase{"2024-03-5", false, 0, 0, std::nullopt},
        ReadCase{" 2024-03-0", false, 0, 0, std::nullopt},
        ReadCase{"2024-3-05", false, 0, 0, std::nullopt},
        ReadCase{"24-03-05", false, 0, 0, std::nullopt},
        ReadCase{"2023-02-29", false, 0, 0, std::nullopt},
        ReadCase{"1900-02-29", false, 0, 0, std::nullopt},
        ReadCase{"2024-04-31", false, 0, 0, std::nullopt},
        ReadCase{"2024-00-10", false, 0, 0, std::nullopt},
        ReadCase{"2024-13-01", false, 0, 0, std::nullopt},
        ReadCase{"2024-03-00", false, 0, 0, std::nullopt},
        ReadCase{"2024-03-05T", false, 0, 0, std::nullopt},
        ReadCase{"2024-03-05Z", false, 0, 0, std::nullopt},
        ReadCase{"2024-03-05t10:20", false, 0, 0, std::nullopt},
        ReadCase{"2024-03-05T24:00", false, 0, 0, std::nullopt},
        ReadCase{"2024-03-05T10:60", false, 0, 0, std::nullopt},
        ReadCase{"2024-03-05T10:20:61", false, 0, 0, std::nullopt},
        ReadCase{"2024-03-05T10:20:3", false, 0, 0, std::nullopt},
        ReadCase{"2024-03-05T10:20:30.", false, 0, 0, std::nullopt},
        ReadCase{"2024-03-05T10:20:30.Z", false, 0, 0, std::nullopt},
        ReadCase{"2024-03-05T10:20:30,5", false, 0, 0, std::nullopt},
        ReadCase{"2024-03-05T10:20.5", false, 0, 0, std::nullopt},
        ReadCase{"2024-03-05T10:20 +01:00", false, 0, 0, std::nullopt},
        ReadCase{"2024-03-05T10:20+1:00", false, 0, 0, std::nullopt},
        ReadCase{"2024-03-05T10:20+24:00", false, 0, 0, std::nullopt},
        ReadCase{"2024-03-05T10:20+01:60", false, 0, 0, std::nullopt},
        ReadCase{"2024-03-05T10:20+01:0", false, 0, 0, std::nullopt},
        ReadCase{"2024-03-05T-1:00", false, 0, 0, std::nullopt},
        ReadCase{"2024-03-05T10:20+-5:00", false, 0, 0, std::nullopt},
        ReadCase{"2024-03-05T1:20", false, 0, 0, std::nullopt},
        ReadCase{"2024-03-05T10:20ZZ", false, 0, 0, std::nullopt},
        ReadCase{"+024-03-05", false, 0, 0, std::nullopt}));

struct FormatCase {
  int64_t secs;
  uint32_t nanos;
  std::optional<int16_t> offset;
  const char* text;
};

class FormatInstant : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatInstant, Writes) {
  const FormatCase& c = GetParam();
  EXPECT_EQ(format_instant(c.secs, c.nanos, c.offset), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, FormatInstant,
    testing::Values(
        FormatCase{0, 0, std::nullopt, "1970-01-01"},
        FormatCase{0, 0, int16_t{0}, "1970-01-01T00:00:00Z"},
        FormatCase{-1, 0, std::nullopt, "1969-12-31T23:59:59"},
        FormatCase{-1, 500000000, std::nullopt, "1969-12-31T23:59:59.5"},
        FormatCase{k20240305 + 37230, 250000000, int16_t{-300}, "2024-03-05T05:20:30.25-05:00"},
        FormatCase{k20240305 + 4 * 3600 + 50 * 60, 0, int16_t{330}, "2024-03-05T10:20:00+05:30"},
        FormatCase{k20240305, 1, std::nullopt, "2024-03-05T00:00:00.000000001"},
        FormatCase{k20240305, 0, int16_t{-30}, "2024-03-04T23:30:00-00:30"},
        FormatCase{253402300800, 0, std::nullopt, "10000-01-01"},
        FormatCase{-62198755200, 0, std::nullopt, "-001-01-01"},
        FormatCase{-62009366400, 0, std::nullopt, "0005-01-01"},
        // The local second count saturates instead of wrapping.
        FormatCase{std::numeric_limits<int64_t>::max(), 0, int16_t{60},
                   "292277026596-12-04T15:30:07+01:00"},
        FormatCase{std::numeric_limits<int64_t>::min(), 0, int16_t{-60},
                   "-292277022657-01-27T08:29:52-01:00"}));

TEST(FormatInstant, RoundTripsThroughReader) {
  const char* texts[] = {"2024-03-05", "2024-03-05T10:20:30Z", "2024-03-05T10:20:30.25-05:00",
                         "0000-02-29T23:59:59.999999999+23:59", "9999-12-31T00:00:00-23:59",
                         "1969-12-31T23:59:59.000000001"};
  for (const char* t : texts) {
    std::optional<Instant> a = parse_iso_instant(t);
    ASSERT_TRUE(a) << t;
    EXPECT_EQ(format_instant(a->secs, a->nanos, a->offset), t);
    std::optional<Instant> b = parse_iso_instant(format_instant(a->secs, a->nanos, a->offset));
    EXPECT_EQ(b, a) << t;
  }
}

TEST(CompactInstant, Reads) {
  std::optional<Instant> a = parse_compact_instant("20240305T102030Z");
  ASSERT_TRUE(a);
  EXPECT_EQ(*a, (Instant{k20240305 + 37230, 0, int16_t{0}}));
  EXPECT_EQ(parse_compact_instant("20240305T235960Z")->secs, k20240305 + kDay);
  const char* bad[] = {"20240305T102030", "20240305T102030z", " 20240305T102030Z", "20240230T102030Z",
                       "20241305T102030Z", "20240305T242030Z", "20240305T106030Z", "20240305T102061Z",
                       "2024030sT102030Z", "20240305X102030Z"};
  for (const char* t : bad) EXPECT_FALSE(parse_compact_instant(t)) << t;
}

struct CivilCase {
  int64_t year;
  uint32_t month;
  uint32_t day;
  int64_t days;
};

class Civil : public testing::TestWithParam<CivilCase> {};

TEST_P(Civil, DaysAndBack) {
  const CivilCase& c = GetParam();
  EXPECT_EQ(days_from_civil(c.year, c.month, c.day), c.days);
  CivilDateTime got = civil_from_secs(c.days * kDay + 3723);
  EXPECT_EQ(got, (CivilDateTime{c.year, c.month, c.day, 1, 2, 3}));
}

INSTANTIATE_TEST_SUITE_P(Dates, Civil,
                         testing::Values(CivilCase{1970, 1, 1, 0}, CivilCase{1969, 12, 31, -1},
                                         CivilCase{2000, 2, 29, 11016}, CivilCase{2000, 3, 1, 11017},
                                         CivilCase{1900, 3, 1, -25508}, CivilCase{1600, 2, 29, -135081},
                                         CivilCase{0, 1, 1, -719528}, CivilCase{0, 2, 29, -719469},
                                         CivilCase{-1, 12, 31, -719529}, CivilCase{-400, 3, 1, -865565},
                                         CivilCase{9999, 12, 31, 2932896},
                                         CivilCase{999999, 12, 31, 364522971}));

TEST(Civil, SecondsBeforeEpochFloorToThePreviousDay) {
  EXPECT_EQ(civil_from_secs(-1), (CivilDateTime{1969, 12, 31, 23, 59, 59}));
  EXPECT_EQ(civil_from_secs(-kDay), (CivilDateTime{1969, 12, 31, 0, 0, 0}));
  EXPECT_EQ(civil_from_secs(-kDay - 1), (CivilDateTime{1969, 12, 30, 23, 59, 59}));
  // The ends of the 64-bit range do not overflow.
  EXPECT_EQ(civil_from_secs(std::numeric_limits<int64_t>::min()),
            (CivilDateTime{-292277022657, 1, 27, 8, 29, 52}));
  EXPECT_EQ(civil_from_secs(std::numeric_limits<int64_t>::max()),
            (CivilDateTime{292277026596, 12, 4, 15, 30, 7}));
}

TEST(Civil, LeapYearsAndMonthLengths) {
  struct {
    int64_t year;
    bool leap;
  } years[] = {{2024, true}, {2023, false}, {2000, true}, {1900, false}, {2400, true},
               {0, true},    {-4, true},    {-100, false}, {-400, true}, {-1, false}};
  for (auto y : years) {
    EXPECT_EQ(is_leap_year(y.year), y.leap) << y.year;
    EXPECT_EQ(days_in_month(y.year, 2), y.leap ? 29u : 28u) << y.year;
  }
  const uint32_t lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (uint32_t m = 1; m <= 12; ++m) EXPECT_EQ(days_in_month(2023, m), lengths[m - 1]) << m;
  EXPECT_EQ(days_in_month(2024, 0), 0u);
  EXPECT_EQ(days_in_month(2024, 13), 0u);
}

TEST(Civil, UncheckedArgumentsDoNotOverflow) {
  EXPECT_EQ(days_from_civil(std::numeric_limits<int64_t>::max(), 12, 31), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(days_from_civil(std::numeric_limits<int64_t>::min(), 1, 1), std::numeric_limits<int64_t>::min());
}

TEST(Weekday, IsoNumbers) {
  EXPECT_EQ(iso_weekday(0), 4u);           // Thursday
  EXPECT_EQ(iso_weekday(-1), 3u);          // 1969-12-31, Wednesday
  EXPECT_EQ(iso_weekday(k20240305), 2u);   // Tuesday
  EXPECT_EQ(iso_weekday(k20240305 - 2 * kDay), 7u);
  EXPECT_EQ(iso_weekday(k20240305 - kDay), 1u);
  EXPECT_EQ(iso_weekday(-62167219200), 6u);  // 0000-01-01, Saturday
}

struct WeekCase {
  int64_t year;
  uint32_t month;
  uint32_t day;
  IsoWeek week;
};

class Week : public testing::TestWithParam<WeekCase> {};

TEST_P(Week, IsoWeekDate) {
  const WeekCase& c = GetParam();
  EXPECT_EQ(iso_week(days_from_civil(c.year, c.month, c.day) * kDay + 43200), c.week)
      << c.year << "-" << c.month << "-" << c.day;
}

INSTANTIATE_TEST_SUITE_P(Dates, Week,
                         testing::Values(WeekCase{2024, 12, 30, {2025, 1}}, WeekCase{2021, 1, 3, {2020, 53}},
                                         WeekCase{2021, 1, 4, {2021, 1}}, WeekCase{2020, 12, 31, {2020, 53}},
                                         WeekCase{2016, 1, 1, {2015, 53}}, WeekCase{2017, 1, 1, {2016, 52}},
                                         WeekCase{2024, 1, 1, {2024, 1}}, WeekCase{2024, 3, 5, {2024, 10}},
                                         WeekCase{2026, 12, 31, {2026, 53}}, WeekCase{2027, 1, 1, {2026, 53}},
                                         WeekCase{2019, 12, 30, {2020, 1}}, WeekCase{1969, 12, 31, {1970, 1}}));

}  // namespace
}  // namespace tolvo::instant_test
