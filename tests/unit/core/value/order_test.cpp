#include "core/value/order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "core/value/quantity.h"
#include "core/value/text.h"

namespace tolvo::order_test {
namespace {

Value I(int64_t n) { return Value::make_int(n); }
Value F(double f) { return Value::make_float(f); }
Value T(const char* s) { return Value::make_text(s); }
Value L(ValueList items) { return Value::make_list(std::move(items)); }
Value Q(const char* text) {
  return Value::make_quantity(quantity_from_reading(*parse_quantity(text, normalize_unit_expr)));
}
Value P(const char* text) { return Value::make_period(*parse_calendar_text(text)); }

class Model final : public LibraryObject {
 public:
  std::string describe() const override { return "a model"; }
  std::string display_text() const override { return "model"; }
};

std::weak_ordering cmp(const Value& a, const Value& b) { return compare_values(a, b, normalize_unit_expr); }

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(ValueOrder, SortsAcrossKinds) {
  ValueList values = {Value::make_bool(true), I(10), T("9"), T("apple"), Value(), T("2 km"), F(9.5)};
  std::vector<SortKey> keys;
  for (const Value& v : values) keys.push_back(value_sort_key(v, normalize_unit_expr));
  std::vector<size_t> order(values.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return compare_sort_keys(keys[a], keys[b]) < 0; });
  std::vector<std::string> shown;
  for (size_t i : order) shown.push_back(value_literal(values[i]));
  EXPECT_EQ(shown, (std::vector<std::string>{"null", "true", "\"9\"", "9.5", "10", "\"2 km\"", "\"apple\""}));
}

struct OrderCase {
  const char* what;
  Value a;
  Value b;
  int want;  // -1 less, 0 equal, 1 greater
};

class Compare : public ::testing::TestWithParam<OrderCase> {};

TEST_P(Compare, OrdersThePair) {
  const OrderCase& c = GetParam();
  std::weak_ordering got = cmp(c.a, c.b);
  int sign = got < 0 ? -1 : got > 0 ? 1 : 0;
  EXPECT_EQ(sign, c.want) << c.what;
  // The order is antisymmetric.
  std::weak_ordering back = cmp(c.b, c.a);
  EXPECT_EQ(back < 0 ? -1 : back > 0 ? 1 : 0, -c.want) << c.what;
}

Value instant(int64_t secs) { return Value::make_instant({secs, 0, std::nullopt}); }

INSTANTIATE_TEST_SUITE_P(
    Cases, Compare,
    ::testing::Values(
        OrderCase{"digit groups read as one number", T("1,000"), T("1000"), 0},
        OrderCase{"a duration text sorts by its seconds", T("PT1H"), I(3601), -1},
        OrderCase{"a duration text equals its seconds", T("PT1H"), I(3600), 0},
        OrderCase{"a duration value", Value::make_duration({-1, 500000000}), F(-0.5), 0},
        OrderCase{"an ISO date text is its epoch seconds", T("2024-05-17"), I(1715904000), 0},
        OrderCase{"an instant value", instant(1715904000), T("2024-05-17T00:00:01Z"), -1},
        OrderCase{"instants rank below periods", instant(std::numeric_limits<int64_t>::max()), P("1990"), -1},
        OrderCase{"an ISO text ranks below periods", T("2030-01-01"), P("1990"), -1},
        OrderCase{"a number ranks below periods", I(2020), P("1990"), -1},
        OrderCase{"periods by start", P("2023-12"), P("2024"), -1},
        OrderCase{"year before month at one start", P("2024"), P("2024-01"), -1},
        OrderCase{"month before day at one start", P("2024-01"), P("2024-01-01"), -1},
        OrderCase{"periods rank below texts", P("2024"), T("apple"), -1},
        OrderCase{"quantities by magnitude alone", Q("1 kg"), Q("2 m"), -1},
        OrderCase{"a quantity text", T("2 km"), I(2000), 0},
        OrderCase{"zeros of both signs", F(0.0), F(-0.0), 0},
        OrderCase{"an int zero and a negative float zero", I(0), F(-0.0), 0},
        OrderCase{"positive nan above infinity", T("nan"), F(kInf), 1},
        OrderCase{"negative nan below minus infinity", F(-std::numeric_limits<double>::quiet_NaN()), F(-kInf), -1},
        OrderCase{"two nans of one sign", F(std::nan("")), T("nan"), 0},
        OrderCase{"the exact integer breaks float ties", I(9007199254740993), F(9007199254740992.0), 1},
        OrderCase{"large ints sharing a float", I(9007199254740993), I(9007199254740992), 1},
        OrderCase{"false before true", Value::make_bool(false), Value::make_bool(true), -1},
        OrderCase{"booleans before numbers", Value::make_bool(true), F(-kInf), -1},
        OrderCase{"null before booleans", Value(), Value::make_bool(false), -1},
        OrderCase{"texts by unsigned bytes", T("\xC3\xA9"), T("z"), 1},
        OrderCase{"a prefix is less", T("ab"), T("abc"), -1},
        OrderCase{"texts before lists", T("zzz"), L(ValueList{}), -1},
        OrderCase{"lists by display text", L({I(10)}), L({I(9)}), -1},
        OrderCase{"lists of ints and texts that display alike", L({I(1), I(2)}), L({T("1"), T("2")}), 0},
        OrderCase{"lists before records", L({T("z")}), Value::make_record({}), -1},
        OrderCase{"tables before records", Value::make_table(TableBody{{{I(9)}}, std::nullopt}),
                  Value::make_record({{"a", I(1)}}), -1},
        OrderCase{"library values before tables", Value::make_library(std::make_shared<Model>()),
                  Value::make_table(TableBody{}), -1},
        OrderCase{"tables by their literals", Value::make_table(TableBody{{{I(1)}}, std::nullopt}),
                  Value::make_table(TableBody{{{I(2)}}, std::nullopt}), -1}));

TEST(ValueOrder, TextsUseTheCallersUnitReader) {
  auto furlongs = [](std::string_view unit) -> std::optional<UnitReading> {
    if (unit == "fur") return UnitReading{201.168, "m"};
    return std::nullopt;
  };
  SortKey key = value_sort_key(T("1 fur"), furlongs);
  EXPECT_EQ(key.kind, SortKeyKind::Number);
  EXPECT_EQ(key.number, 201.168);
  // Unknown to that reader, 2 km is a plain text.
  EXPECT_EQ(value_sort_key(T("2 km"), furlongs).kind, SortKeyKind::Text);
}

TEST(ValueOrder, KeysIntoASlotLeaveNoStaleText) {
  SortKey slot;
  value_sort_key_into(slot, T("apple"), normalize_unit_expr);
  value_sort_key_into(slot, I(4), normalize_unit_expr);
  EXPECT_EQ(slot.kind, SortKeyKind::Number);
  EXPECT_TRUE(slot.text.empty());
  value_sort_key_into(slot, Value::make_table(TableBody{}), normalize_unit_expr);
  EXPECT_EQ(slot.text, std::string("\0table:#()", 10));
}

TEST(ValueOrder, ExactIntegerOfFloats) {
  EXPECT_EQ(value_sort_key(F(-3.0), normalize_unit_expr).exact, -3);
  EXPECT_EQ(value_sort_key(F(2.5), normalize_unit_expr).exact, 0);
  EXPECT_EQ(value_sort_key(F(1e19), normalize_unit_expr).exact, 0);
  EXPECT_EQ(value_sort_key(F(std::nan("")), normalize_unit_expr).exact, 0);
  EXPECT_EQ(value_sort_key(F(9.1e18), normalize_unit_expr).exact, 9100000000000000000);
}

struct KeyCase {
  const char* what;
  Value value;
  std::optional<std::string> key;
};

class IndexKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(IndexKey, FilesTheValue) { EXPECT_EQ(value_index_key(GetParam().value), GetParam().key) << GetParam().what; }

INSTANTIATE_TEST_SUITE_P(
    Cases, IndexKey,
    ::testing::Values(
        KeyCase{"null", Value(), "0:"}, KeyCase{"bool", Value::make_bool(true), "b:true"},
        KeyCase{"false", Value::make_bool(false), "b:false"}, KeyCase{"int", I(1000), "n:1000"},
        KeyCase{"negative int", I(std::numeric_limits<int64_t>::min()), "n:-9223372036854775808"},
        KeyCase{"int beyond 2^53, as the double it compares as", I(9007199254740993), "n:9007199254740992"},
        KeyCase{"text of an int beyond 2^53", T("-9007199254740993"), "n:-9007199254740992"},
        KeyCase{"2^53 itself", I(9007199254740992), "n:9007199254740992"},
        KeyCase{"whole float", F(1000.0), "n:1000"}, KeyCase{"text", T("1000"), "n:1000"},
        KeyCase{"float text", T("1000.0"), "n:1000"}, KeyCase{"grouped text", T("1,000"), "n:1000"},
        KeyCase{"exponent text", T("1e3"), "n:1000"}, KeyCase{"padded text", T(" 5 "), "n:5"},
        KeyCase{"leading zero", T("01"), "n:1"}, KeyCase{"negative zero text", T("-0"), "n:0"},
        KeyCase{"negative zero", F(-0.0), "n:0"}, KeyCase{"fraction text", T("1.50"), "n:1.5"},
        KeyCase{"fraction", F(1.5), "n:1.5"},
        KeyCase{"beyond the exact range", F(1e19), "n:10000000000000000000"},
        KeyCase{"small", F(1e-7), "n:0.0000001"}, KeyCase{"nan", F(std::nan("")), "n:NaN"},
        KeyCase{"nan text", T("nan"), "n:NaN"}, KeyCase{"inf", F(kInf), "n:inf"},
        KeyCase{"-inf", F(-kInf), "n:-inf"}, KeyCase{"word", T("true"), "s:true"},
        KeyCase{"text kept as it is", T(" a "), "s: a "},
        KeyCase{"list", L({I(1)}), std::nullopt}, KeyCase{"record", Value::make_record({}), std::nullopt},
        KeyCase{"quantity", Q("2 km"), std::nullopt},
        KeyCase{"instant", Value::make_instant({0, 0, std::nullopt}), std::nullopt}));

TEST(IndexKey, TheSmallestFloatNeedsNoExponent) {
  EXPECT_EQ(value_index_key(F(5e-324)), "n:0." + std::string(323, '0') + "5");
}

}  // namespace
}  // namespace tolvo::order_test
