#include "core/time/duration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/value/quantity.h"

namespace tolvo {
namespace {

constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

struct ReadCase {
  const char* text;
  bool ok;
  int64_t secs;
  uint32_t nanos;
};

class ReadPeriod : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadPeriod, Reads) {
  const ReadCase& c = GetParam();
  std::optional<Duration> got = parse_period(c.text);
  ASSERT_EQ(got.has_value(), c.ok) << c.text;
  if (!c.ok) return;
  EXPECT_EQ(*got, (Duration{c.secs, c.nanos})) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    IsoForm, ReadPeriod,
    testing::Values(
        ReadCase{"PT1H", true, 3600, 0}, ReadCase{"p1dt2h", true, 93600, 0},
        ReadCase{"- PT1H", true, -3600, 0}, ReadCase{"  -PT1H  ", true, -3600, 0},
        ReadCase{"PT1.5H", true, 5400, 0}, ReadCase{"P.5D", true, 43200, 0},
        ReadCase{"P5.D", true, 432000, 0}, ReadCase{"P1DT", true, 86400, 0},
        ReadCase{"P2W", true, 1209600, 0}, ReadCase{"P1D2D", true, 259200, 0},
        ReadCase{"PT1H2H", true, 10800, 0}, ReadCase{"PT30M1H", true, 5400, 0},
        ReadCase{"PT1H30M", true, 5400, 0}, ReadCase{"-P1DT12H", true, -129600, 0},
        ReadCase{"-PT0.5S", true, -1, 500000000}, ReadCase{"PT0.0000000015S", true, 0, 1},
        ReadCase{"PT0.000000001S", true, 0, 1}, ReadCase{"PT0S", true, 0, 0},
        ReadCase{"-PT0S", true, 0, 0}, ReadCase{"PT1.99999999999999999999S", true, 1, 999999999},
        ReadCase{"PT9223372036854775807S", true, kMax, 0},
        ReadCase{"PT9223372036854775807.999999999S", true, kMax, 999999999},
        ReadCase{"-PT9223372036854775808S", true, kMin, 0},
        ReadCase{"P", false, 0, 0}, ReadCase{"PT", false, 0, 0}, ReadCase{"P.D", false, 0, 0},
        ReadCase{"PT1.2.3S", false, 0, 0}, ReadCase{"P1M", false, 0, 0}, ReadCase{"P1Y", false, 0, 0},
        ReadCase{"P1H", false, 0, 0}, ReadCase{"PT1D", false, 0, 0}, ReadCase{"PT1W", false, 0, 0},
        ReadCase{"P1DT1", false, 0, 0}, ReadCase{"PT1HT", false, 0, 0}, ReadCase{"P1DTT1H", false, 0, 0},
        ReadCase{"PTT1H", false, 0, 0}, ReadCase{"P1", false, 0, 0}, ReadCase{"PD", false, 0, 0},
        ReadCase{"P1D ", true, 86400, 0}, ReadCase{"P1D T1H", false, 0, 0}, ReadCase{"P-1D", false, 0, 0},
        ReadCase{"PT99999999999999999999S", false, 0, 0},
        ReadCase{"PT9223372036854775808S", false, 0, 0},
        ReadCase{"-PT9223372036854775808.000000001S", false, 0, 0},
        ReadCase{"P999999999999999999999999999999999999999D", false, 0, 0},
        ReadCase{"", false, 0, 0}, ReadCase{"-", false, 0, 0}, ReadCase{"  ", false, 0, 0}));

INSTANTIATE_TEST_SUITE_P(
    UnitForm, ReadPeriod,
    testing::Values(
        ReadCase{"5s", true, 5, 0}, ReadCase{"1h30min", true, 5400, 0}, ReadCase{"1h 30min", true, 5400, 0},
        ReadCase{"1.5hours", true, 5400, 0}, ReadCase{"2weeks", true, 1209600, 0},
        ReadCase{"3days", true, 259200, 0}, ReadCase{"10ms", true, 0, 10000000},
        ReadCase{"10us", true, 0, 10000}, ReadCase{"10ns", true, 0, 10}, ReadCase{"1hr", true, 3600, 0},
        ReadCase{"1sec", true, 1, 0}, ReadCase{"1second", true, 1, 0}, ReadCase{"1seconds", true, 1, 0},
        ReadCase{"1minute", true, 60, 0}, ReadCase{"1minutes", true, 60, 0}, ReadCase{"1w", true, 604800, 0},
        ReadCase{"1nsec", true, 0, 1}, ReadCase{"1usec", true, 0, 1000}, ReadCase{"1msec", true, 0, 1000000},
        ReadCase{"0.000000001s", true, 0, 1}, ReadCase{".5d", true, 43200, 0},
        ReadCase{"1h\u00a030min", true, 5400, 0}, ReadCase{"1d1d", true, 172800, 0},
        ReadCase{"5m", false, 0, 0}, ReadCase{"1hrs", false, 0, 0}, ReadCase{"1H", false, 0, 0},
        ReadCase{"1 h", false, 0, 0}, ReadCase{"1h,30min", false, 0, 0}, ReadCase{"-5s", false, 0, 0},
        ReadCase{"1.5", false, 0, 0}, ReadCase{"h", false, 0, 0}, ReadCase{"1mins", false, 0, 0},
        ReadCase{"1secs", false, 0, 0}, ReadCase{"1.2.3s", false, 0, 0}, ReadCase{".s", false, 0, 0},
        ReadCase{"+5s", false, 0, 0}, ReadCase{"5s1", false, 0, 0},
        ReadCase{"99999999999999999999999999999999weeks", false, 0, 0}));

TEST(ScaledDecimal, ExactAndTruncated) {
  EXPECT_EQ(parse_scaled_decimal("1.5", 1000000000), __int128{1500000000});
  EXPECT_EQ(parse_scaled_decimal(".5", 10), __int128{5});
  EXPECT_EQ(parse_scaled_decimal("5.", 10), __int128{50});
  EXPECT_EQ(parse_scaled_decimal("0.0000000015", 1000000000), __int128{1});
  // Digits beyond the eighteenth are ignored.
  EXPECT_EQ(parse_scaled_decimal("0.9999999999999999999999", 1000000000000000000ULL),
            __int128{999999999999999999});
  EXPECT_FALSE(parse_scaled_decimal(".", 10));
  EXPECT_FALSE(parse_scaled_decimal("", 10));
  EXPECT_FALSE(parse_scaled_decimal("1.2.3", 10));
  EXPECT_FALSE(parse_scaled_decimal("1a", 10));
  EXPECT_FALSE(parse_scaled_decimal("999999999999999999999999999999999999999999", 1));
}

struct FormatCase {
  int64_t secs;
  uint32_t nanos;
  const char* text;
};

class FormatDuration : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatDuration, WritesAndReadsBack) {
  const FormatCase& c = GetParam();
  std::string text = format_duration(c.secs, c.nanos);
  EXPECT_EQ(text, c.text);
  std::optional<Duration> back = parse_period(text);
  ASSERT_TRUE(back) << text;
  EXPECT_EQ(*back, (Duration{c.secs, c.nanos})) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, FormatDuration,
    testing::Values(FormatCase{0, 0, "PT0S"}, FormatCase{86400, 0, "P1D"}, FormatCase{86401, 0, "P1DT1S"},
                    FormatCase{5400, 0, "PT1H30M"}, FormatCase{129600, 0, "P1DT12H"},
                    FormatCase{1209600, 0, "P14D"}, FormatCase{1, 500000000, "PT1.5S"},
                    FormatCase{-1, 500000000, "-PT0.5S"}, FormatCase{0, 1, "PT0.000000001S"},
                    FormatCase{3600, 0, "PT1H"}, FormatCase{3601, 0, "PT1H1S"}, FormatCase{60, 0, "PT1M"},
                    FormatCase{86460, 0, "P1DT1M"}, FormatCase{86400, 1, "P1DT0.000000001S"},
                    FormatCase{3661, 250000000, "PT1H1M1.25S"}, FormatCase{-5400, 0, "-PT1H30M"},
                    FormatCase{-86400, 0, "-P1D"}, FormatCase{-1, 999999999, "-PT0.000000001S"},
                    FormatCase{-2, 0, "-PT2S"},
                    // The extremes: the minimum has no signed negation.
                    FormatCase{kMin, 0, "-P106751991167300DT15H30M8S"},
                    FormatCase{kMin, 1, "-P106751991167300DT15H30M7.999999999S"},
                    FormatCase{kMax, 999999999, "P106751991167300DT15H30M7.999999999S"}));

TEST(FormatDuration, MinimumSecondsWrittenInSecondsReadsBack) {
  std::optional<Duration> d = parse_period("-PT9223372036854775808S");
  ASSERT_TRUE(d);
  EXPECT_EQ(*d, (Duration{kMin, 0}));
  EXPECT_EQ(parse_period(format_duration(d->secs, d->nanos)), d);
}

TEST(FormatDuration, NanosecondsBeyondASecondCarry) {
  EXPECT_EQ(format_duration(1, 2500000000U), "PT3.5S");
  EXPECT_EQ(format_duration(kMax, 2000000000U), "P106751991167300DT15H30M7S");
}

std::optional<UnitReading> hours_and_more(std::string_view unit) {
  if (unit == "h") return UnitReading{3600.0, "s"};
  if (unit == "ms") return UnitReading{0.001, "s"};
  if (unit == "s") return UnitReading{1.0, "s"};
  if (unit == "kg") return UnitReading{1.0, "kg"};
  if (unit == "m") return UnitReading{1.0, "m"};
  return std::nullopt;
}

struct QuantityCase {
  const char* text;
  bool ok;
  int64_t secs;
  uint32_t nanos;
};

class DurationQuantity : public testing::TestWithParam<QuantityCase> {};

TEST_P(DurationQuantity, Reads) {
  const QuantityCase& c = GetParam();
  std::optional<Duration> got = parse_duration_quantity(c.text, hours_and_more);
  ASSERT_EQ(got.has_value(), c.ok) << c.text;
  if (!c.ok) return;
  EXPECT_EQ(*got, (Duration{c.secs, c.nanos})) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, DurationQuantity,
    testing::Values(QuantityCase{"1.5 h", true, 5400, 0}, QuantityCase{"h", true, 3600, 0},
                    QuantityCase{" 2h ", true, 7200, 0}, QuantityCase{"+2 h", true, 7200, 0},
                    QuantityCase{"250 ms", true, 0, 250000000}, QuantityCase{".5 s", true, 0, 500000000},
                    QuantityCase{"0 s", true, 0, 0}, QuantityCase{"-0 s", true, 0, 0},
                    // Saturates at the top instead of wrapping.
                    QuantityCase{"9223372036854775808 s", true, kMax, 0},
                    // The largest fraction below one second stays below it.
                    QuantityCase{"0.99999999999999994 s", true, 0, 999999999},
                    QuantityCase{"1.9999999999999998 s", true, 1, 999999999},
                    QuantityCase{"-2 h", false, 0, 0}, QuantityCase{"2 kg", false, 0, 0},
                    QuantityCase{"5 m", false, 0, 0}, QuantityCase{"2 days", false, 0, 0},
                    QuantityCase{"", false, 0, 0}, QuantityCase{"12", false, 0, 0},
                    QuantityCase{"1..5 h", false, 0, 0}, QuantityCase{"1 2 h", false, 0, 0},
                    QuantityCase{"9223372036854775809000 s", false, 0, 0}));

// A reader that refuses pure times as quantity units, as the default one does, or no reader at
// all, leaves the unit to the unit table.
TEST(DurationQuantity, UnitsTheReaderRefusesReadFromTheUnitTable) {
  EXPECT_EQ(parse_duration_quantity("1 h", UnitReader{}), (Duration{3600, 0}));
  EXPECT_EQ(parse_duration_quantity("1.5 h", normalize_unit_expr), (Duration{5400, 0}));
  EXPECT_EQ(parse_duration_quantity("90 min", normalize_unit_expr), (Duration{5400, 0}));
  EXPECT_EQ(parse_duration_quantity("2 d", normalize_unit_expr), (Duration{172800, 0}));
  EXPECT_EQ(parse_duration_quantity("250 ms", normalize_unit_expr), (Duration{0, 250000000}));
  EXPECT_EQ(parse_duration_quantity("1 km", normalize_unit_expr), std::nullopt);
  EXPECT_EQ(parse_duration_quantity("1 s*m/m", normalize_unit_expr), (Duration{1, 0}));
  EXPECT_EQ(parse_duration_quantity("2 days", normalize_unit_expr), std::nullopt);
}

struct FloatCase {
  double secs;
  bool ok;
  int64_t whole;
  uint32_t nanos;
};

class FloatSeconds : public testing::TestWithParam<FloatCase> {};

TEST_P(FloatSeconds, Splits) {
  const FloatCase& c = GetParam();
  std::optional<Duration> got = split_float_seconds(c.secs);
  ASSERT_EQ(got.has_value(), c.ok) << c.secs;
  if (!c.ok) return;
  EXPECT_EQ(*got, (Duration{c.whole, c.nanos})) << c.secs;
}

INSTANTIATE_TEST_SUITE_P(
    Values, FloatSeconds,
    testing::Values(FloatCase{-1.5, true, -2, 500000000}, FloatCase{2.25, true, 2, 250000000},
                    FloatCase{-0.25, true, -1, 750000000}, FloatCase{0.0, true, 0, 0},
                    FloatCase{-0.0, true, 0, 0},
                    // The fraction of -1e-17 rounds to 1.0: a whole second.
                    FloatCase{-1e-17, true, 0, 0}, FloatCase{-5e-324, true, 0, 0},
                    FloatCase{1e300, true, kMax, 0}, FloatCase{-1e300, true, kMin, 0},
                    FloatCase{9223372036854775808.0, true, kMax, 0},
                    FloatCase{-9223372036854775808.0, true, kMin, 0},
                    FloatCase{std::nan(""), false, 0, 0},
                    FloatCase{std::numeric_limits<double>::infinity(), false, 0, 0},
                    FloatCase{-std::numeric_limits<double>::infinity(), false, 0, 0}));

TEST(FloatSeconds, NanosecondsStayBelowOneSecond) {
  for (double f : {-1e-17, -1e-10, -0.9999999999999999, 0.9999999999999999, -123.0000000000001}) {
    std::optional<Duration> d = split_float_seconds(f);
    ASSERT_TRUE(d);
    EXPECT_LT(d->nanos, 1000000000u) << f;
  }
}

}  // namespace
}  // namespace tolvo
