// Unit expressions: resolution into base units with a scale, the known-unit test, alias
// rewriting and the dimension lines of unit libraries.
#include <gtest/gtest.h>

#include "libs/lusp/units.h"

namespace tolvo::lusp {
namespace {

struct Resolution {
  const char* unit;
  double scale;
  const char* base;
};

TEST(ParseLuspUnit, BuiltInUnitsAndPrefixes) {
  const Resolution cases[] = {
      {"1", 1, "1"},       {"N", 1, "kg*m/s^2"}, {"km/h", 1000.0 / 3600.0, "m/s"}, {"min", 60, "s"},
      {"hm", 100, "m"},    {"t", 1000, "kg"},    {"Mg", 1000, "kg"},              {"mg", 1e-3 * 0.001, "kg"},
      {"dam", 10, "m"},    {"hPa", 100, "kg/m/s^2"}, {"kB", 8000, "b"},           {"KiB", 8192, "b"},
      {"Mib", 1048576, "b"}, {"kb/s", 1000, "b/s"}, {"ohm", 1, "kg*m^2/A^2/s^3"},  {"kohm", 1000, "kg*m^2/A^2/s^3"},
      {"mrad", 0.001, "1"}, {"daN", 10, "kg*m/s^2"}, {"ug", 1e-6 * 0.001, "kg"},    {"dL", 0.1 * 0.001, "m^3"},
      {"km", 1000, "m"},
  };
  for (const Resolution& c : cases) {
    std::optional<ResolvedUnit> r = parse_lusp_unit(c.unit, {});
    ASSERT_TRUE(r) << c.unit;
    EXPECT_DOUBLE_EQ(r->scale, c.scale) << c.unit;
    EXPECT_EQ(r->base, c.base) << c.unit;
  }
  for (const char* none : {"", "kbps", "mmin", "kt", "mkg", "kWh", "\xC2\xB5m", "l", "~EUR", "KB"})
    EXPECT_FALSE(parse_lusp_unit(none, {})) << none;
}

TEST(ParseLuspUnit, Definitions) {
  UnitTable table;
  table["furlong"] = UnitDefinition{"m", "201.168", std::nullopt, std::nullopt};
  table["third"] = UnitDefinition{"1", "1/3", std::nullopt, std::nullopt};
  table["bad"] = UnitDefinition{"1", "1 / 3", std::nullopt, std::nullopt};
  table["loop"] = UnitDefinition{"loop", "2", std::nullopt, std::nullopt};
  table["~EUR"] = UnitDefinition{"$", std::nullopt, std::nullopt, std::nullopt};
  table["fl"] = UnitDefinition{"m", "201.168", std::nullopt, "furlong"};
  EXPECT_DOUBLE_EQ(parse_lusp_unit("furlong/s", table)->scale, 201.168);
  EXPECT_EQ(parse_lusp_unit("fl", table)->base, "m");
  EXPECT_DOUBLE_EQ(parse_lusp_unit("third", table)->scale, 1.0 / 3.0);
  EXPECT_FALSE(parse_lusp_unit("bad", table));
  EXPECT_FALSE(parse_lusp_unit("loop", table));
  EXPECT_FALSE(parse_lusp_unit("~EUR", table));
  // A built-in unit cannot be redefined.
  table["m"] = UnitDefinition{"s", "5", std::nullopt, std::nullopt};
  EXPECT_EQ(parse_lusp_unit("m", table)->base, "m");
}

TEST(UnitSymbols, KnownAndNames) {
  EXPECT_TRUE(is_known_unit_symbol("kohm"));
  EXPECT_TRUE(is_known_unit_symbol("KiB"));
  EXPECT_FALSE(is_known_unit_symbol("~EUR"));
  EXPECT_FALSE(is_known_unit_symbol("1"));
  EXPECT_FALSE(is_known_unit_symbol(""));
  EXPECT_TRUE(is_known_unit_expr("kg*m/s^2", {}));
  EXPECT_TRUE(is_known_unit_expr("~EUR/kg", {}));
  EXPECT_TRUE(is_known_unit_expr("kbps", {}));
  EXPECT_FALSE(is_known_unit_expr("furlong", {}));
  EXPECT_TRUE(is_known_unit_expr("furlong/h", {"furlong"}));
  EXPECT_TRUE(is_unit_name("\xC2\xB5m"));
  EXPECT_FALSE(is_unit_name("m2"));
  EXPECT_FALSE(is_unit_name(""));
}

TEST(RewriteUnitAliases, ReplacesAndChecksExponents) {
  const std::map<std::string, std::string, std::less<>> aliases = {{"kilometre", "km"}, {"a", "z"}, {"b", "z"}};
  EXPECT_EQ(rewrite_unit_aliases("kilometre/h", aliases).value_or("none"), "km/h");
  EXPECT_FALSE(rewrite_unit_aliases("km/h", aliases));
  EXPECT_EQ(rewrite_unit_aliases("a/b", aliases).value_or("none"), "1");
  // Two symbols merged into one may not overflow their exponent.
  EXPECT_FALSE(rewrite_unit_aliases("a^9223372036854775807*b^9223372036854775807", aliases));
}

TEST(DimensionLines, Forms) {
  EXPECT_EQ(parse_dimension_line("m 1000")->factor.value_or(""), "1000");
  EXPECT_EQ(parse_dimension_line("$ @x")->reference.value_or(""), "x");
  EXPECT_TRUE(parse_dimension_line("$"));
  for (const char* yes : {"m 1/3", "m 2.54e-2", "m 1e+3"}) EXPECT_TRUE(parse_dimension_line(yes)) << yes;
  for (const char* no : {"m", "$ 100", "m @x", "m 1000 2", "m -5", "m .5", "m 1e"})
    EXPECT_FALSE(parse_dimension_line(no)) << no;
}

}  // namespace
}  // namespace tolvo::lusp
