#include "core/value/quantity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/value/unit_table.h"

namespace tolvo {
namespace {

struct UnitCase {
  const char* text;
  bool ok;
  double factor;
  const char* unit;
};

class Units : public testing::TestWithParam<UnitCase> {};

TEST_P(Units, Normalise) {
  const UnitCase& c = GetParam();
  std::optional<UnitReading> r = normalize_unit_expr(c.text);
  ASSERT_EQ(r.has_value(), c.ok) << c.text;
  if (!c.ok) return;
  EXPECT_EQ(r->first, c.factor) << c.text;  // bit-exact
  EXPECT_EQ(r->second, c.unit) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Expressions, Units,
    testing::Values(
        UnitCase{"km", true, 1000.0, "m"}, UnitCase{"kg*m^2/s^3", true, 1.0, "kg*m^2/s^3"},
        UnitCase{"m*kg", true, 1.0, "kg*m"}, UnitCase{"s*m", true, 1.0, "m*s"}, UnitCase{"K*A", true, 1.0, "A*K"},
        UnitCase{"km/h", true, 1000.0 * (1.0 / 3600.0), "m/s"}, UnitCase{"kW*h", true, 3600000.0, "kg*m^2/s^2"},
        UnitCase{"km^2", true, 1000000.0, "m^2"}, UnitCase{"1/s", true, 1.0, "1/s"}, UnitCase{"Hz", true, 1.0, "1/s"},
        UnitCase{"Bq", true, 1.0, "1/s"}, UnitCase{"GHz", true, 1e9, "1/s"}, UnitCase{"dam", true, 10.0, "m"},
        UnitCase{"dm", true, 0.1, "m"}, UnitCase{"hPa", true, 100.0, "kg/m/s^2"}, UnitCase{"kB", true, 1000.0, "B"},
        UnitCase{"Mb", true, 125000.0, "B"}, UnitCase{"KiB", true, 1024.0, "B"},
        UnitCase{"EiB", true, 1152921504606846976.0, "B"}, UnitCase{"m^32", true, 1.0, "m^32"},
        UnitCase{"m^-32", true, 1.0, "1/m^32"}, UnitCase{"m^-1", true, 1.0, "1/m"}, UnitCase{"m/m", true, 1.0, "1"},
        UnitCase{"s^2", true, 1.0, "s^2"}, UnitCase{"m/s", true, 1.0, "m/s"}, UnitCase{"kg/m/s", true, 1.0, "kg/m/s"},
        UnitCase{"m/s*kg", true, 1.0, "kg*m/s"}, UnitCase{"N", true, 1.0, "kg*m/s^2"},
        UnitCase{"V", true, 1.0, "kg*m^2/A/s^3"}, UnitCase{"F", true, 1.0, "A^2*s^4/kg/m^2"},
        UnitCase{"1", true, 1.0, "1"}, UnitCase{"1^5", true, 1.0, "1"}, UnitCase{"um", true, 1e-6, "m"},
        UnitCase{"mg", true, 1e-6, "kg"}, UnitCase{"mmol", true, 0.001, "mol"}, UnitCase{"kohm", true, 1000.0, "kg*m^2/A^2/s^3"},
        UnitCase{"mL", true, 0.001 * 0.001, "m^3"}, UnitCase{"ms^2", true, 1e-6, "s^2"},
        UnitCase{"cd", true, 1.0, "cd"}, UnitCase{"T", true, 1.0, "kg/A/s^2"}, UnitCase{"mi", true, 1609.344, "m"},
        UnitCase{"nmi", true, 1852.0, "m"}, UnitCase{"Gy", true, 1.0, "m^2/s^2"}, UnitCase{"kat", true, 1.0, "mol/s"},
        UnitCase{"ft^-2", true, 1.0 / (0.3048 * 0.3048), "1/m^2"}, UnitCase{"/s", false, 0, ""},
        UnitCase{"m/K/mol/cd/B/A/kg", true, 1.0, "m/A/B/K/cd/kg/mol"}, UnitCase{"m^0", true, 1.0, "1"},
        // Pure times are durations, not quantity units.
        UnitCase{"s", false, 0, ""}, UnitCase{"ms", false, 0, ""}, UnitCase{"min", false, 0, ""},
        UnitCase{"h", false, 0, ""}, UnitCase{"d", false, 0, ""}, UnitCase{"s*m/m", false, 0, ""},
        // No reading.
        UnitCase{"kWh", false, 0, ""}, UnitCase{"mB", false, 0, ""}, UnitCase{"db", false, 0, ""},
        UnitCase{"KB", false, 0, ""}, UnitCase{"ha", false, 0, ""}, UnitCase{"kt", false, 0, ""},
        UnitCase{"dB", false, 0, ""}, UnitCase{"mkg", false, 0, ""}, UnitCase{"kgm", false, 0, ""},
        UnitCase{"m^33", false, 0, ""}, UnitCase{"m^-33", false, 0, ""}, UnitCase{"m^+2", false, 0, ""},
        UnitCase{"m^", false, 0, ""}, UnitCase{"m2", false, 0, ""}, UnitCase{"kg m", false, 0, ""},
        UnitCase{"m.s", false, 0, ""}, UnitCase{"", false, 0, ""}, UnitCase{"*kg", false, 0, ""},
        UnitCase{"kg*", false, 0, ""}, UnitCase{"kg//s", false, 0, ""}, UnitCase{" m", false, 0, ""},
        UnitCase{"m ", false, 0, ""}, UnitCase{"2", false, 0, ""}, UnitCase{"11/s", false, 0, ""},
        UnitCase{"m^99999999999999999999", false, 0, ""}, UnitCase{"\xc2\xb5m", false, 0, ""},
        UnitCase{"kmin", false, 0, ""}, UnitCase{"kkg", false, 0, ""}, UnitCase{"daB", true, 10.0, "B"}));

// Every named unit, with the factor and expansion the unit tables give.
INSTANTIATE_TEST_SUITE_P(
    NamedUnits, Units,
    testing::Values(
        UnitCase{"A", true, 1, "A"}, UnitCase{"B", true, 1, "B"}, UnitCase{"C", true, 1, "A*s"},
        UnitCase{"F", true, 1, "A^2*s^4/kg/m^2"}, UnitCase{"H", true, 1, "kg*m^2/A^2/s^2"},
        UnitCase{"J", true, 1, "kg*m^2/s^2"}, UnitCase{"K", true, 1, "K"}, UnitCase{"L", true, 0.001, "m^3"},
        UnitCase{"N", true, 1, "kg*m/s^2"}, UnitCase{"S", true, 1, "A^2*s^3/kg/m^2"},
        UnitCase{"T", true, 1, "kg/A/s^2"}, UnitCase{"V", true, 1, "kg*m^2/A/s^3"},
        UnitCase{"W", true, 1, "kg*m^2/s^3"}, UnitCase{"b", true, 0.125, "B"}, UnitCase{"g", true, 0.001, "kg"},
        UnitCase{"m", true, 1, "m"}, UnitCase{"t", true, 1000, "kg"}, UnitCase{"kg", true, 1, "kg"},
        UnitCase{"cd", true, 1, "cd"}, UnitCase{"Hz", true, 1, "1/s"}, UnitCase{"Bq", true, 1, "1/s"},
        UnitCase{"Pa", true, 1, "kg/m/s^2"}, UnitCase{"Wb", true, 1, "kg*m^2/A/s^2"}, UnitCase{"lm", true, 1, "cd"},
        UnitCase{"lb", true, 0.45359237, "kg"}, UnitCase{"lx", true, 1, "cd/m^2"}, UnitCase{"Gy", true, 1, "m^2/s^2"},
        UnitCase{"Sv", true, 1, "m^2/s^2"}, UnitCase{"in", true, 0.0254, "m"}, UnitCase{"ft", true, 0.3048, "m"},
        UnitCase{"yd", true, 0.9144, "m"}, UnitCase{"mi", true, 1609.344, "m"},
        UnitCase{"oz", true, 0.028349523125, "kg"}, UnitCase{"mol", true, 1, "mol"},
        UnitCase{"ohm", true, 1, "kg*m^2/A^2/s^3"}, UnitCase{"kat", true, 1, "mol/s"},
        UnitCase{"nmi", true, 1852, "m"}, UnitCase{"gal", true, 0.003785411784, "m^3"},
        UnitCase{"KiB", true, 1024.0, "B"}, UnitCase{"MiB", true, 1048576.0, "B"},
        UnitCase{"GiB", true, 1073741824.0, "B"}, UnitCase{"TiB", true, 1099511627776.0, "B"},
        UnitCase{"PiB", true, 1125899906842624.0, "B"}, UnitCase{"EiB", true, 1152921504606846976.0, "B"},
        UnitCase{"min^2", true, 3600, "s^2"}, UnitCase{"d/h", true, 86400.0 * (1.0 / 3600.0), "1"},
        // Names that take no prefix.
        UnitCase{"kt", false, 0, ""}, UnitCase{"kmi", false, 0, ""}, UnitCase{"klb", false, 0, ""},
        UnitCase{"kKiB", false, 0, ""}, UnitCase{"kgal", false, 0, ""}, UnitCase{"kd", false, 0, ""},
        UnitCase{"Gin", false, 0, ""}, UnitCase{"mft", false, 0, ""}, UnitCase{"knmi", false, 0, ""}));

TEST(Units, EveryCanonicalTextReadsBackToItself) {
  const char* texts[] = {"kg*m^2/s^3", "A^2*s^4/kg/m^2", "kg*m^2/A/s^3", "1/s", "A*B*K*cd*kg*m*mol",
                         "m^32/s^32", "1/A^32", "B", "cd/m^2", "mol/s", "1"};
  for (const char* t : texts) {
    std::optional<UnitReading> r = normalize_unit_expr(t);
    ASSERT_TRUE(r) << t;
    EXPECT_EQ(r->first, 1.0) << t;
    EXPECT_EQ(r->second, t);
  }
}

TEST(Units, LargeProductsOverflowToInfinityAndSmallOnesToZero) {
  std::optional<UnitReading> big = normalize_unit_expr("YB^32*YB^32");
  ASSERT_TRUE(big);
  EXPECT_TRUE(std::isinf(big->first));
  EXPECT_EQ(big->second, "B^64");
  std::optional<UnitReading> small = normalize_unit_expr("ym^32*ym^32");
  ASSERT_TRUE(small);
  EXPECT_EQ(small->first, 0.0);
}

TEST(IntegerPower, BinaryExponentiation) {
  EXPECT_EQ(integer_power(10.0, 0), 1.0);
  EXPECT_EQ(integer_power(10.0, 3), 1000.0);
  EXPECT_EQ(integer_power(10.0, -3), 1.0 / 1000.0);
  EXPECT_EQ(integer_power(2.0, 62), 4611686018427387904.0);
  EXPECT_EQ(integer_power(3600.0, -1), 1.0 / 3600.0);
  // The order of the multiplications is fixed: x^5 = x * (x^2)^2.
  double x = 1.1;
  double x2 = x * x;
  EXPECT_EQ(integer_power(x, 5), x * (x2 * x2));
  EXPECT_EQ(integer_power(2.0, std::numeric_limits<int64_t>::min()), 0.0);
}

struct QuantityCase {
  const char* text;
  bool ok;
  const char* unit;
  double magnitude;
  double number;
  const char* written;
};

class Quantities : public testing::TestWithParam<QuantityCase> {};

TEST_P(Quantities, Read) {
  const QuantityCase& c = GetParam();
  std::optional<QuantityReading> r = parse_quantity(c.text, normalize_unit_expr);
  ASSERT_EQ(r.has_value(), c.ok) << c.text;
  if (!c.ok) return;
  EXPECT_EQ(r->unit, c.unit) << c.text;
  EXPECT_EQ(r->magnitude, c.magnitude) << c.text;
  EXPECT_EQ(r->number, c.number) << c.text;
  EXPECT_EQ(r->written_unit, c.written) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Quantities,
    testing::Values(
        QuantityCase{"42 km", true, "m", 42000.0, 42.0, "km"},
        QuantityCase{"  42km \n", true, "m", 42000.0, 42.0, "km"},
        QuantityCase{"2 kg*m^2/s^3", true, "kg*m^2/s^3", 2.0, 2.0, "kg*m^2/s^3"},
        QuantityCase{"100 km/h", true, "m/s", 1000.0 * (1.0 / 3600.0) * 100.0, 100.0, "km/h"},
        QuantityCase{"3 kW*h", true, "kg*m^2/s^2", 3600000.0 * 3.0, 3.0, "kW*h"},
        QuantityCase{"5 um", true, "m", 1e-6 * 5.0, 5.0, "um"},
        QuantityCase{"+5 m", true, "m", 5.0, 5.0, "m"}, QuantityCase{"-.5 m", true, "m", -0.5, -0.5, "m"},
        QuantityCase{"5. m", true, "m", 5.0, 5.0, "m"}, QuantityCase{"2 KiB", true, "B", 2048.0, 2.0, "KiB"},
        QuantityCase{"1.5\u00a0GHz", true, "1/s", 1.5e9, 1.5, "GHz"},
        QuantityCase{"0.1 m", true, "m", 0.1, 0.1, "m"},
        // No quantity.
        QuantityCase{"42", false, "", 0, 0, ""}, QuantityCase{"km", false, "", 0, 0, ""},
        QuantityCase{"1e3 m", false, "", 0, 0, ""}, QuantityCase{"1,5 km", false, "", 0, 0, ""},
        QuantityCase{"1 000 m", false, "", 0, 0, ""}, QuantityCase{"5 ms", false, "", 0, 0, ""},
        QuantityCase{"5 min", false, "", 0, 0, ""}, QuantityCase{"5 h", false, "", 0, 0, ""},
        QuantityCase{"5 s", false, "", 0, 0, ""}, QuantityCase{"5 m/m", false, "", 0, 0, ""},
        QuantityCase{"5 1/s", false, "", 0, 0, ""}, QuantityCase{"5 \xc2\xb5m", false, "", 0, 0, ""},
        QuantityCase{"5 m^-1", false, "", 0, 0, ""}, QuantityCase{"5 kWh", false, "", 0, 0, ""},
        QuantityCase{"5 m.", false, "", 0, 0, ""}, QuantityCase{"5 %", false, "", 0, 0, ""},
        QuantityCase{"5 k m", false, "", 0, 0, ""}, QuantityCase{". m", false, "", 0, 0, ""},
        QuantityCase{"1.2.3 m", false, "", 0, 0, ""}, QuantityCase{"", false, "", 0, 0, ""},
        QuantityCase{"+ 5 m", false, "", 0, 0, ""}, QuantityCase{"5 \xff", false, "", 0, 0, ""},
        QuantityCase{"5 ^m", false, "", 0, 0, ""}, QuantityCase{"m 5", false, "", 0, 0, ""},
        QuantityCase{"x5 m", false, "", 0, 0, ""}, QuantityCase{"\t.5 m", true, "m", 0.5, 0.5, "m"}));

TEST(Quantities, UnicodeLettersPassTheCharacterTestBeforeTheReader) {
  // Any script may reach the unit reader; the default reader then refuses it,
  // a source's own reader may not.
  std::string seen;
  auto reader = [&seen](std::string_view unit) -> std::optional<UnitReading> {
    seen = unit;
    return UnitReading{2.0, "m"};
  };
  std::optional<QuantityReading> r = parse_quantity("3 \xc2\xb5m\xc2\xb2", reader);
  ASSERT_TRUE(r);
  EXPECT_EQ(seen, "\xc2\xb5m\xc2\xb2");
  EXPECT_EQ(r->magnitude, 6.0);
  EXPECT_FALSE(parse_quantity("3 \xc2\xb2m", reader));  // must start with a letter
}

TEST(Quantities, ReadersAnsweringTimeOrNoDimensionGiveNone) {
  auto time_reader = [](std::string_view) -> std::optional<UnitReading> { return UnitReading{60.0, "s"}; };
  auto plain_reader = [](std::string_view) -> std::optional<UnitReading> { return UnitReading{0.01, "1"}; };
  EXPECT_FALSE(parse_quantity("5 x", time_reader));
  EXPECT_FALSE(parse_quantity("5 pct", plain_reader));
  EXPECT_FALSE(parse_quantity("5 m", UnitReader{}));
}

TEST(Quantities, WrittenFormIsKept) {
  Quantity q = quantity_from_reading(*parse_quantity("42 km", normalize_unit_expr));
  EXPECT_EQ(q.magnitude, 42000.0);
  EXPECT_EQ(q.unit, "m");
  ASSERT_TRUE(q.written);
  EXPECT_EQ(q.written->number, 42.0);
  EXPECT_EQ(q.written->unit, "km");
  EXPECT_EQ(q, (Quantity{42000.0, "m", QuantityWritten{42.0, "km"}}));
  EXPECT_NE(q, (Quantity{42000.0, "m", std::nullopt}));
}

}  // namespace
}  // namespace tolvo
