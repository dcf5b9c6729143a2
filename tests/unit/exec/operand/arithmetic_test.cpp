#include "exec/operand/arithmetic.h"

#include <cmath>

#include <gtest/gtest.h>

#include "core/time/duration.h"
#include "core/time/instant.h"
#include "core/value/quantity.h"
#include "core/value/text.h"

namespace tolvo {
namespace {

const UnitReader kUnits = [](std::string_view t) { return normalize_unit_expr(t); };

Value T(const char* s) { return Value::make_text(s); }
Value I(int64_t n) { return Value::make_int(n); }
Value F(double f) { return Value::make_float(f); }
Value Q(const char* text) { return Value::make_quantity(quantity_from_reading(*parse_quantity(text, kUnits))); }
Value At(const char* iso) { return Value::make_instant(*parse_iso_instant(iso)); }
Value Dur(int64_t secs, uint32_t nanos = 0) { return Value::make_duration(Duration{secs, nanos}); }

// Kind and literal text of a result, so one table can hold every kind.
std::string shown(const Value& v) {
    static const char* kinds[] = {"null", "bool", "int", "float", "text", "list", "record",
                                  "table", "instant", "duration", "period", "quantity", "library"};
    return std::string(kinds[static_cast<int>(v.kind())]) + " " + value_display(v);
}

TEST(ArithValues, Numbers) {
    const int64_t kMax = INT64_MAX, kMin = INT64_MIN;
    struct Case {
        ArithOp op;
        Value a, b;
        const char* expected;
    } cases[] = {
        {ArithOp::Add, I(kMax), I(1), "float 9.223372036854776e+18"},
        {ArithOp::Sub, I(kMin), I(1), "float -9.223372036854776e+18"},
        {ArithOp::Mul, I(kMax), I(2), "float 1.8446744073709552e+19"},
        {ArithOp::Div, I(7), I(2), "float 3.5"},
        {ArithOp::IDiv, I(7), I(2), "int 3"},
        {ArithOp::IDiv, I(-7), I(2), "int -3"},
        {ArithOp::Mod, I(-7), I(2), "int -1"},
        {ArithOp::IDiv, I(7), I(0), "float nan"},
        {ArithOp::Mod, I(7), I(0), "float nan"},
        {ArithOp::Div, I(7), I(0), "float inf"},
        {ArithOp::IDiv, I(kMin), I(-1), "float 9.223372036854776e+18"},
        {ArithOp::Mod, I(kMin), I(-1), "int 0"},
        {ArithOp::IDiv, F(7.5), I(2), "int 3"},
        {ArithOp::Mod, F(7.5), I(2), "float 1.5"},
        {ArithOp::IDiv, F(1e300), F(1e-10), "float inf"},
        {ArithOp::IDiv, F(9223372036854775808.0), I(1), "int 9223372036854775807"},
        {ArithOp::IDiv, F(9.3e18), I(1), "float 9.3e+18"},
        {ArithOp::IDiv, F(std::nan("")), I(1), "float nan"},
        {ArithOp::Add, T("3"), I(4), "int 7"},
        {ArithOp::Add, T("3.5"), I(1), "float 4.5"},
        {ArithOp::Add, T("abc"), I(1), "null "},
        {ArithOp::Add, Value::make_bool(true), I(1), "null "},
        {ArithOp::MatMul, I(2), I(3), "null "},
        {ArithOp::Add, Value(), I(3), "null "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shown(arith_values(c.op, c.a, c.b, kUnits)), c.expected)
            << arith_op_spelling(c.op) << " " << value_display(c.a) << " " << value_display(c.b);
}

TEST(ArithValues, Quantities) {
    const Value sum = arith_values(ArithOp::Add, Q("3 km"), T("2 km"), kUnits);
    ASSERT_TRUE(sum.is_quantity());
    EXPECT_EQ(sum.as_quantity().magnitude, 5000.0);
    EXPECT_EQ(sum.as_quantity().unit, "m");
    EXPECT_FALSE(sum.as_quantity().written.has_value());
    EXPECT_TRUE(arith_values(ArithOp::Add, Q("3 km"), I(2), kUnits).is_null());
    EXPECT_TRUE(arith_values(ArithOp::Add, Q("3 km"), Q("2 kg"), kUnits).is_null());
    for (const Value& product : {arith_values(ArithOp::Mul, Q("3 km"), I(2), kUnits),
                                 arith_values(ArithOp::Mul, I(2), Q("3 km"), kUnits)}) {
        ASSERT_TRUE(product.is_quantity());
        EXPECT_EQ(product.as_quantity().magnitude, 6000.0);
        ASSERT_TRUE(product.as_quantity().written.has_value());
        EXPECT_EQ(product.as_quantity().written->number, 6.0);
        EXPECT_EQ(product.as_quantity().written->unit, "km");
    }
    EXPECT_TRUE(arith_values(ArithOp::Div, Q("3 km"), I(0), kUnits).is_null());
    EXPECT_TRUE(arith_values(ArithOp::Div, I(2), Q("3 km"), kUnits).is_null());
    EXPECT_TRUE(arith_values(ArithOp::Mul, Q("3 km"), Q("3 km"), kUnits).is_null());
}

TEST(ArithValues, Times) {
    const Value later = At("2024-05-02T10:00:00+02:00");
    const Value diff = arith_values(ArithOp::Sub, later, At("2024-05-01T08:00:00Z"), kUnits);
    EXPECT_EQ(shown(diff), "duration P1D");
    const Value plus = arith_values(ArithOp::Add, later, T("PT1H"), kUnits);
    ASSERT_TRUE(plus.is_instant());
    EXPECT_EQ(plus.as_instant().secs, later.as_instant().secs + 3600);
    EXPECT_EQ(plus.as_instant().offset, later.as_instant().offset);
    EXPECT_TRUE(arith_values(ArithOp::Mul, later, T("PT1H"), kUnits).is_null());
    EXPECT_EQ(arith_values(ArithOp::Div, Dur(1), I(3), kUnits).as_duration(), (Duration{0, 333333333}));
    EXPECT_EQ(arith_values(ArithOp::Mul, Dur(90), F(1.5), kUnits).as_duration(), (Duration{135, 0}));
    EXPECT_EQ(arith_values(ArithOp::Mul, I(2), Dur(90), kUnits).as_duration(), (Duration{180, 0}));
    EXPECT_TRUE(arith_values(ArithOp::Div, Dur(90), I(0), kUnits).is_null());
    EXPECT_TRUE(arith_values(ArithOp::Sub, Dur(90), later, kUnits).is_null());
    EXPECT_TRUE(arith_values(ArithOp::Add, later, later, kUnits).is_null());
    EXPECT_TRUE(arith_values(ArithOp::Add, Dur(1), Q("3 km"), kUnits).is_null());
    EXPECT_EQ(arith_values(ArithOp::Add, Dur(1, 600000000), Dur(0, 500000000), kUnits).as_duration(),
              (Duration{2, 100000000}));
    // Overflow of the seconds gives Null, never a wrapped time.
    EXPECT_TRUE(arith_values(ArithOp::Add, Dur(INT64_MAX, 999999999), Dur(0, 1), kUnits).is_null());
    EXPECT_TRUE(arith_values(ArithOp::Sub, Dur(INT64_MIN), Dur(1), kUnits).is_null());
    // Scaling saturates instead of overflowing the cast.
    EXPECT_EQ(arith_values(ArithOp::Mul, Dur(INT64_MAX), F(4.0), kUnits).as_duration().secs, INT64_MAX);
    EXPECT_EQ(arith_values(ArithOp::Mul, Dur(1), F(std::nan("")), kUnits).as_duration(), (Duration{0, 0}));
}

TEST(TableAsMatrix, Readings) {
    TableBody plain;
    plain.rows = {{I(1), I(2)}, {I(3), I(4)}};
    EXPECT_TRUE(table_as_matrix(make_table_value(plain)) != nullptr);
    TableBody with_null = plain;
    with_null.rows[1][0] = Value();
    EXPECT_EQ(table_as_matrix(make_table_value(with_null)), nullptr);
    TableBody framed = plain;
    framed.header = std::vector<std::string>{"a", "b"};
    EXPECT_EQ(table_as_matrix(make_table_value(framed)), nullptr);
    TableBody texts;
    texts.rows = {{T("1")}};
    EXPECT_EQ(table_as_matrix(make_table_value(texts)), nullptr);
    // Rows of unequal length have no column count to multiply by.
    TableBody ragged = plain;
    ragged.rows[1].pop_back();
    EXPECT_EQ(table_as_matrix(make_table_value(ragged)), nullptr);
}

TEST(RecordNames, JoinAndMatch) {
    const Record ab{{"a", I(1)}, {"b", I(2)}};
    const Record ba{{"b", I(1)}, {"a", I(2)}};
    const Record empty_name{{"", I(1)}, {"b", I(2)}};
    EXPECT_EQ(record_field_names(ab), "a, b");
    EXPECT_EQ(record_field_names(empty_name), ", b");
    EXPECT_EQ(record_field_names({}), "");
    EXPECT_TRUE(record_names_match(ab, ba));
    EXPECT_TRUE(record_names_match({}, ab));
    EXPECT_FALSE(record_names_match(ab, {}));
    EXPECT_FALSE(record_names_match(ab, Record{{"a", I(1)}}));
}

}  // namespace
}  // namespace tolvo
