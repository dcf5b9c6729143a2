#include "core/value/kinds.h"

#include <gtest/gtest.h>

#include "core/value/quantity.h"
#include "core/value/text.h"

namespace tolvo::kinds_test {
namespace {

Value I(int64_t n) { return Value::make_int(n); }
Value F(double f) { return Value::make_float(f); }
Value T(const char* s) { return Value::make_text(s); }
Value B(bool b) { return Value::make_bool(b); }

using enum ScalarKind;

struct ConvertCase {
  Value value;
  ScalarKind kind;
  const char* want;  // literal of the converted value; nullptr: none
  ValueKind want_kind = ValueKind::Null;
};

class ConvertToKind : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(ConvertToKind, ConvertsOrRefuses) {
  const ConvertCase& c = GetParam();
  std::optional<Value> got = convert_to_kind(c.value, c.kind);
  std::string what = value_literal(c.value) + " as " + std::string(scalar_kind_name(c.kind));
  if (!c.want) {
    EXPECT_FALSE(got) << what;
    return;
  }
  ASSERT_TRUE(got) << what;
  EXPECT_EQ(got->kind(), c.want_kind) << what;
  EXPECT_EQ(value_literal(*got), c.want) << what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertToKind,
    ::testing::Values(
        ConvertCase{Value(), Boolean, "null"}, ConvertCase{Value(), Quantity, "null"},
        ConvertCase{Value(), Text, "null"},
        ConvertCase{B(true), Boolean, "true", ValueKind::Bool},
        ConvertCase{T("false"), Boolean, "false", ValueKind::Bool},
        ConvertCase{T("True"), Boolean, nullptr}, ConvertCase{I(1), Boolean, nullptr},
        ConvertCase{B(true), Integer, "1", ValueKind::Int},
        ConvertCase{T(" 1,234 "), Integer, "1234", ValueKind::Int},
        ConvertCase{T("1.0"), Integer, nullptr}, ConvertCase{F(1.0), Integer, nullptr},
        ConvertCase{B(false), Float, "0", ValueKind::Float},
        ConvertCase{I(3), Float, "3", ValueKind::Float},
        ConvertCase{T("1"), Float, "1", ValueKind::Float},
        ConvertCase{T("2.5e3"), Float, "2500", ValueKind::Float},
        ConvertCase{T("x"), Float, nullptr},
        ConvertCase{T("2024-05-17T10:20Z"), Instant, "2024-05-17T10:20:00Z", ValueKind::Instant},
        ConvertCase{I(0), Instant, nullptr},
        ConvertCase{T("PT90M"), Duration, "PT1H30M", ValueKind::Duration},
        ConvertCase{T("2h"), Duration, "PT2H", ValueKind::Duration},
        ConvertCase{I(5), Duration, nullptr},
        ConvertCase{T("2024-05"), Period, "2024-05", ValueKind::Period},
        ConvertCase{I(2024), Period, nullptr},
        ConvertCase{T("42 km"), Quantity, "42 km", ValueKind::Quantity},
        ConvertCase{T("5 s"), Quantity, nullptr}, ConvertCase{I(42), Quantity, nullptr},
        ConvertCase{I(7), Text, "\"7\"", ValueKind::Text},
        ConvertCase{Value::make_list({I(1), T("a")}), Text, "\"1, a\"", ValueKind::Text},
        ConvertCase{Value::make_record({{"a", I(1)}}), Text, "\"%(a = 1)\"", ValueKind::Text},
        ConvertCase{Value::make_duration({60, 0}), Text, "\"PT1M\"", ValueKind::Text}));

struct InferCase {
  const char* what;
  ValueList values;
  ScalarKind kind;
  const char* converted;  // literal of the converted values as a list
};

class InferScalarKind : public ::testing::TestWithParam<InferCase> {};

TEST_P(InferScalarKind, TakesTheNarrowestKind) {
  const InferCase& c = GetParam();
  InferredKind got = infer_scalar_kind(c.values);
  EXPECT_EQ(scalar_kind_name(got.kind), scalar_kind_name(c.kind)) << c.what;
  EXPECT_EQ(value_literal(Value::make_list(std::move(got.values))), c.converted) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InferScalarKind,
    ::testing::Values(
        InferCase{"empty", {}, Boolean, "@()"},
        InferCase{"nulls only", {Value(), Value()}, Boolean, "@(null; null)"},
        InferCase{"boolean texts", {T("true"), T("false"), Value()}, Boolean, "@(true; false; null)"},
        InferCase{"a bool among ints", {B(true), I(2)}, Integer, "@(1; 2)"},
        InferCase{"an int and a fraction", {T("1"), T("2.5")}, Float, "@(1; 2.5)"},
        InferCase{"one plain text", {T("1"), T("x")}, Text, "@(\"1\"; \"x\")"},
        InferCase{"ISO texts", {T("2024-05-17"), Value::make_instant({0, 0, std::nullopt})}, Instant,
                  "@(2024-05-17; 1970-01-01)"},
        InferCase{"duration texts", {T("PT1H"), T("90s")}, Duration, "@(PT1H; PT1M30S)"},
        InferCase{"calendar texts", {T("2024"), T("2024-05")}, Period, "@(2024; 2024-05)"},
        InferCase{"one dimension", {T("5 km"), T("300 m"), Value()}, Quantity, "@(5 km; 300 m; null)"},
        InferCase{"two dimensions", {T("5 km"), T("3 kg")}, Text, "@(\"5 km\"; \"3 kg\")"},
        InferCase{"a record", {I(1), Value::make_record({{"a", I(1)}})}, Text, "@(\"1\"; \"%(a = 1)\")"}));

TEST(TypeTableColumns, ConvertsEachColumn) {
  std::vector<ValueList> rows = {{T("1")}, {T("2"), T("x")}};
  TableBody got = type_table_columns(std::vector<std::string>{"a", "b"}, std::move(rows));
  EXPECT_EQ(table_literal(got), "#(@(a; b); %(1; null); %(2; \"x\"))");
  EXPECT_TRUE(got.rows[0][0].is_int());
  EXPECT_TRUE(got.rows[0][1].is_null());
}

TEST(TypeTableColumns, CellsBeyondTheColumnCountStay) {
  // The first row decides an array's column count: one column.
  TableBody got = type_table_columns(std::nullopt, {{T("1")}, {T("2"), T("3")}});
  EXPECT_EQ(table_literal(got), "#(%(1); %(2; \"3\"))");
}

TEST(TypeTableColumns, NoRowsOrNoColumnsLeaveTheTable) {
  EXPECT_EQ(table_literal(type_table_columns(std::vector<std::string>{"a"}, {})), "#(@(a))");
  EXPECT_EQ(table_literal(type_table_columns(std::nullopt, {{}, {T("1")}})), "#(%(); %(\"1\"))");
}

TEST(TypedArray, OneKindForEveryCellAndRaggedRowsKeepTheirLengths) {
  TableBody got = typed_array({{T("1"), T("2")}, {T("3")}, {T("4"), T("5"), T("6")}});
  EXPECT_FALSE(got.header);
  EXPECT_EQ(table_literal(got), "#(%(1; 2); %(3); %(4; 5; 6))");
  EXPECT_TRUE(got.rows[2][2].is_int());

  EXPECT_EQ(table_literal(typed_array({{T("1"), T("x")}, {I(2)}})), "#(%(\"1\"; \"x\"); %(\"2\"))");
  EXPECT_EQ(table_literal(typed_array({{}, {T("1.5")}})), "#(%(); %(1.5))");
  EXPECT_EQ(table_literal(typed_array({})), "#()");
}

TEST(ColumnTypes, KindOfTheFirstCellThatIsNotNull) {
  TableBody array{{{Value(), T("1"), Value::make_period({0, Grain::Day})},
                   {I(3)},
                   {F(1.0), Value(), Value()}},
                  std::nullopt};
  EXPECT_EQ(value_literal(column_types_value(array)), "@(\"integer\"; \"text\"; \"period\")");

  TableBody frame{{{B(true), Value::make_duration({1, 0}), Value::make_list(ValueList{})}},
                  std::vector<std::string>{"a", "b", "c", "d"}};
  EXPECT_EQ(value_literal(column_types_value(frame)), "@(\"boolean\"; \"duration\"; \"text\"; \"text\")");

  TableBody more{{{Value::make_instant({0, 0, std::nullopt}), F(2.0),
                   Value::make_quantity(quantity_from_reading(*parse_quantity("1 m", normalize_unit_expr)))}},
                 std::nullopt};
  EXPECT_EQ(value_literal(column_types_value(more)), "@(\"instant\"; \"float\"; \"quantity\")");
}

}  // namespace
}  // namespace tolvo::kinds_test
