#include "core/value/read.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/value/quantity.h"

namespace tolvo::read_test {
namespace {

using Pair = std::pair<int64_t, uint32_t>;

Value I(int64_t n) { return Value::make_int(n); }
Value F(double f) { return Value::make_float(f); }
Value T(const char* s) { return Value::make_text(s); }
Value km2() { return Value::make_quantity(quantity_from_reading(*parse_quantity("2 km", normalize_unit_expr))); }

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

TEST(ValueToNumber, NumbersAndNumericTexts) {
  std::optional<Value> grouped = value_to_number(T("1,234"));
  ASSERT_TRUE(grouped && grouped->is_int());
  EXPECT_EQ(grouped->as_int(), 1234);
  std::optional<Value> f = value_to_number(T(" 2.5 "));
  ASSERT_TRUE(f && f->is_float());
  EXPECT_EQ(f->as_float(), 2.5);
  EXPECT_TRUE(values_equal(*value_to_number(I(7)), I(7)));
  EXPECT_TRUE(value_to_number(F(kNan))->is_float());
  for (const Value& none : {T("1,5"), Value::make_bool(true), Value(), km2(), T("2 km")})
    EXPECT_FALSE(value_to_number(none));
}

TEST(ValueAsF64, ReadsNumbersTextsAndQuantities) {
  EXPECT_EQ(value_as_f64(T("1,234")), 1234.0);
  EXPECT_EQ(value_as_f64(I(-3)), -3.0);
  EXPECT_EQ(value_as_f64(I(kMax)), 9223372036854775807.0);
  EXPECT_EQ(value_as_f64(km2()), 2000.0);
  EXPECT_EQ(value_as_f64(T("-inf")), -kInf);
  EXPECT_TRUE(std::isnan(*value_as_f64(F(kNan))));
  EXPECT_FALSE(value_as_f64(Value::make_bool(true)));
  EXPECT_FALSE(value_as_f64(Value::make_instant({0, 0, std::nullopt})));
  EXPECT_FALSE(value_as_f64(Value::make_duration({5, 0})));
  EXPECT_FALSE(value_as_f64(T("2 km")));
}

struct InstantCase {
  const char* what;
  Value value;
  std::optional<Period> want;
};

class ValueAsInstant : public ::testing::TestWithParam<InstantCase> {};

TEST_P(ValueAsInstant, GivesAPeriodAtItsGrain) {
  EXPECT_EQ(value_as_instant(GetParam().value), GetParam().want) << GetParam().what;
}

// 2024-05-17T00:00:00Z
constexpr int64_t kMay17 = 1715904000;

INSTANTIATE_TEST_SUITE_P(
    Cases, ValueAsInstant,
    ::testing::Values(
        InstantCase{"an int is a year", I(2024), Period{1704067200, Grain::Year}},
        InstantCase{"year 0", I(0), period_from_parts(0, 1, 1, 0, 0, 0, Grain::Year)},
        InstantCase{"a year beyond the range", I(1000000), std::nullopt},
        InstantCase{"a huge int", I(kMin), std::nullopt},
        InstantCase{"month text", T("2024-05"), Period{1714521600, Grain::Month}},
        InstantCase{"hour text", T("2024-05-17T10"), Period{kMay17 + 36000, Grain::Hour}},
        InstantCase{"an ISO text with a fraction", T("2024-05-17T10:00:00.5Z"),
                    Period{kMay17 + 36000, Grain::Second}},
        InstantCase{"midnight without offset", Value::make_instant({kMay17, 0, std::nullopt}),
                    Period{kMay17, Grain::Day}},
        InstantCase{"midnight with offset 0", Value::make_instant({kMay17, 0, int16_t{0}}),
                    Period{kMay17, Grain::Second}},
        InstantCase{"a nanosecond past midnight", Value::make_instant({kMay17, 1, std::nullopt}),
                    Period{kMay17, Grain::Second}},
        InstantCase{"a period is itself", Value::make_period({kMay17, Grain::Minute}),
                    Period{kMay17, Grain::Minute}},
        InstantCase{"plain text", T("soon"), std::nullopt},
        InstantCase{"a float", F(2024.0), std::nullopt},
        InstantCase{"a duration", Value::make_duration({1, 0}), std::nullopt}));

struct SplitCase {
  const char* what;
  Value value;
  std::optional<Pair> want;
};

class ValueAsTimestamp : public ::testing::TestWithParam<SplitCase> {};

TEST_P(ValueAsTimestamp, SecondsAndNanoseconds) {
  EXPECT_EQ(value_as_timestamp(GetParam().value), GetParam().want) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ValueAsTimestamp,
    ::testing::Values(
        SplitCase{"int", I(-5), Pair{-5, 0}},
        SplitCase{"negative fraction", F(-0.25), Pair{-1, 750000000}},
        SplitCase{"positive fraction", F(2.25), Pair{2, 250000000}},
        // The fraction of -1e-17 rounds to 1.0: it is the whole second 0.
        SplitCase{"a fraction that rounds to one", F(-1e-17), Pair{0, 0}},
        SplitCase{"the smallest negative float", F(-5e-324), Pair{0, 0}},
        SplitCase{"saturates above", F(1e300), Pair{kMax, 0}},
        SplitCase{"saturates below", F(-1e300), Pair{kMin, 0}},
        SplitCase{"nan", F(kNan), std::nullopt},
        SplitCase{"infinity", F(-kInf), std::nullopt},
        SplitCase{"ISO text, offset dropped", T("1970-01-01T01:00:00.5+01:00"), Pair{0, 500000000}},
        SplitCase{"instant", Value::make_instant({7, 9, int16_t{60}}), Pair{7, 9}},
        SplitCase{"period", Value::make_period({kMay17, Grain::Day}), Pair{kMay17, 0}},
        SplitCase{"numeric text is no timestamp", T("12"), std::nullopt},
        SplitCase{"duration", Value::make_duration({1, 0}), std::nullopt}));

class ValueAsDuration : public ::testing::TestWithParam<SplitCase> {};

TEST_P(ValueAsDuration, SecondsAndNanoseconds) {
  std::optional<Duration> got = value_as_duration(GetParam().value);
  std::optional<Pair> pair;
  if (got) pair = Pair{got->secs, got->nanos};
  EXPECT_EQ(pair, GetParam().want) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ValueAsDuration,
    ::testing::Values(
        SplitCase{"int", I(-3), Pair{-3, 0}},
        SplitCase{"negative float", F(-1.5), Pair{-2, 500000000}},
        SplitCase{"positive float", F(2.25), Pair{2, 250000000}},
        SplitCase{"a fraction that rounds to one", F(-1e-17), Pair{0, 0}},
        SplitCase{"a fraction just below a second", F(-0.9999999999999999), Pair{-1, 0}},
        SplitCase{"nan", F(kNan), std::nullopt},
        SplitCase{"infinity", F(kInf), std::nullopt},
        SplitCase{"ISO text", T("-PT0.5S"), Pair{-1, 500000000}},
        SplitCase{"unit text", T("1h30min"), Pair{5400, 0}},
        SplitCase{"number text is no duration", T("90"), std::nullopt},
        SplitCase{"duration", Value::make_duration({4, 5}), Pair{4, 5}},
        SplitCase{"instant", Value::make_instant({0, 0, std::nullopt}), std::nullopt}));

TEST(ValueReadings, FloatNanosecondsStayBelowASecond) {
  // Whatever the float, the nanoseconds of a split are a valid fraction.
  for (double f : {-1e-17, -1e-10, -0.9999999999999999, 0.9999999999999999, -123.0000000000001, -1e-300}) {
    std::optional<Duration> d = value_as_duration(F(f));
    ASSERT_TRUE(d) << f;
    EXPECT_LT(d->nanos, 1000000000u) << f;
    std::optional<Pair> t = value_as_timestamp(F(f));
    ASSERT_TRUE(t) << f;
    EXPECT_LT(t->second, 1000000000u) << f;
  }
}

struct PairCase {
  const char* what;
  Value a;
  Value b;
  std::optional<std::pair<double, double>> want;
};

class QuantityPair : public ::testing::TestWithParam<PairCase> {};

TEST_P(QuantityPair, PairsQuantitiesAndNumbers) {
  const PairCase& c = GetParam();
  EXPECT_EQ(quantity_pair(c.a, c.b, normalize_unit_expr), c.want) << c.what;
}

using D2 = std::pair<double, double>;

INSTANTIATE_TEST_SUITE_P(
    Cases, QuantityPair,
    ::testing::Values(
        PairCase{"different dimensions", T("2 km"), T("3 kg"), std::nullopt},
        PairCase{"one unit", T("2 km"), T("300 m"), D2{2000.0, 300.0}},
        PairCase{"quantity value and text", km2(), T("5 m"), D2{2000.0, 5.0}},
        PairCase{"left quantity, right int", T("2 km"), I(5), D2{2000.0, 5.0}},
        PairCase{"left int, right quantity", I(5), T("2 km"), D2{5.0, 2000.0}},
        PairCase{"numeric text on the other side", T("1,000"), km2(), D2{1000.0, 2000.0}},
        PairCase{"two ints", I(1), I(2), std::nullopt},
        PairCase{"quantity and plain text", T("2 km"), T("x"), std::nullopt},
        PairCase{"quantity and bool", km2(), Value::make_bool(true), std::nullopt}));

TEST(QuantityPair, UsesTheCallersUnitReader) {
  auto furlongs = [](std::string_view unit) -> std::optional<UnitReading> {
    if (unit == "fur") return UnitReading{201.168, "m"};
    return std::nullopt;
  };
  EXPECT_EQ(quantity_pair(T("1 fur"), I(3), furlongs), (D2{201.168, 3.0}));
  // The source's reader replaces the built-in table: km is unknown to it.
  EXPECT_EQ(quantity_pair(T("2 km"), I(3), furlongs), std::nullopt);
}

}  // namespace
}  // namespace tolvo::read_test
