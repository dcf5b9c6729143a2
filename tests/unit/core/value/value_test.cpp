#include "core/value/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tolvo::value_test {
namespace {

Value I(int64_t n) { return Value::make_int(n); }
Value T(const char* s) { return Value::make_text(s); }
Value L(ValueList items) { return Value::make_list(std::move(items)); }

class FakeLibrary final : public LibraryObject {
 public:
  std::string describe() const override { return "a corpus"; }
  std::string display_text() const override { return "corpus(3)"; }
};

TEST(Value, TagsFollowTheVariantOrder) {
  EXPECT_EQ(Value().kind(), ValueKind::Null);
  EXPECT_EQ(static_cast<int>(Value::make_bool(true).kind()), 1);
  EXPECT_EQ(static_cast<int>(I(1).kind()), 2);
  EXPECT_EQ(static_cast<int>(Value::make_float(1).kind()), 3);
  EXPECT_EQ(static_cast<int>(T("x").kind()), 4);
  EXPECT_EQ(static_cast<int>(L({}).kind()), 5);
  EXPECT_EQ(static_cast<int>(Value::make_record({}).kind()), 6);
  EXPECT_EQ(static_cast<int>(Value::make_table(TableBody{}).kind()), 7);
  EXPECT_EQ(static_cast<int>(Value::make_instant({}).kind()), 8);
  EXPECT_EQ(static_cast<int>(Value::make_duration({}).kind()), 9);
  EXPECT_EQ(static_cast<int>(Value::make_period({}).kind()), 10);
  EXPECT_EQ(static_cast<int>(bytes_quantity(1).kind()), 11);
  EXPECT_EQ(static_cast<int>(Value::make_library(std::make_shared<FakeLibrary>()).kind()), 12);
  EXPECT_LE(sizeof(Value), 48u);  // cells stay small: large payloads live out of line
}

TEST(Value, CopiesShareListsAndTables) {
  Value a = L({I(1), I(2)});
  Value b = a;
  EXPECT_EQ(&a.as_list(), &b.as_list());
  EXPECT_EQ(a.list_handle().use_count(), 2);
  Value t = Value::make_table(TableBody{{{I(1)}}, std::nullopt});
  Value u = t;
  EXPECT_EQ(&t.as_table(), &u.as_table());
}

TEST(Value, TakeListMovesWhenUnsharedAndCopiesWhenShared) {
  Value a = L({T("some long text that lives on the heap")});
  const char* data = a.as_list()[0].as_text().data();
  std::optional<ValueList> items = take_list(std::move(a));
  ASSERT_TRUE(items);
  EXPECT_EQ((*items)[0].as_text().data(), data);  // the very element, not a copy

  Value b = L({I(7)});
  Value keep = b;
  items = take_list(b);
  ASSERT_TRUE(items);
  items->push_back(I(8));
  EXPECT_EQ(keep.as_list().size(), 1u);
  EXPECT_EQ(keep.as_list()[0].as_int(), 7);

  EXPECT_FALSE(take_list(I(3)));
}

TEST(Value, BytesQuantity) {
  Value q = bytes_quantity(1024);
  EXPECT_EQ(q.as_quantity().unit, "B");
  EXPECT_EQ(q.as_quantity().magnitude, 1024.0);
  EXPECT_FALSE(q.as_quantity().written);
}

TableBody ragged_array() {
  return TableBody{{{I(1), I(2)}, {I(3), I(4), I(5), I(6), I(7)}}, std::nullopt};
}

TEST(Value, TableDimensions) {
  auto dim = [](const TableBody& t) {
    Value v = table_dim_value(t);
    return std::pair{v.as_list()[0].as_int(), v.as_list()[1].as_int()};
  };
  EXPECT_EQ(dim(TableBody{}), (std::pair<int64_t, int64_t>{0, 0}));
  EXPECT_EQ(dim(TableBody{{}, std::vector<std::string>{"a", "b", "c"}}),
            (std::pair<int64_t, int64_t>{0, 3}));
  EXPECT_EQ(dim(ragged_array()), (std::pair<int64_t, int64_t>{2, 2}));
}

struct FieldCase {
  const char* name;
  int column;  // -1: none
};

class FieldByNameOnArray : public ::testing::TestWithParam<FieldCase> {};

TEST_P(FieldByNameOnArray, ResolvesColumnNumbers) {
  const FieldCase& c = GetParam();
  std::optional<Value> got = field_by_name(ragged_array(), c.name);
  if (c.column < 0) {
    EXPECT_FALSE(got) << c.name;
    return;
  }
  ASSERT_TRUE(got) << c.name;
  EXPECT_TRUE(values_equal(*got, column_values(ragged_array(), static_cast<size_t>(c.column))));
  EXPECT_EQ(got->as_list().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Cases, FieldByNameOnArray,
                         ::testing::Values(FieldCase{"1", 0}, FieldCase{"2", 1}, FieldCase{"+1", 0},
                                           FieldCase{"01", 0}, FieldCase{"3", -1},
                                           FieldCase{"-1", -1}, FieldCase{"1.0", -1},
                                           FieldCase{" 1", -1}, FieldCase{"+", -1},
                                           FieldCase{"0", -1}, FieldCase{"", -1},
                                           FieldCase{"99999999999999999999", -1}));

TEST(Value, ColumnValuesFillShortRowsWithNull) {
  Value col = column_values(ragged_array(), 3);
  ASSERT_EQ(col.as_list().size(), 2u);
  EXPECT_TRUE(col.as_list()[0].is_null());
  EXPECT_EQ(col.as_list()[1].as_int(), 6);
}

TEST(Value, FieldByNameOnFrameTakesTheFirstEqualName) {
  TableBody t{{{I(1), I(2)}}, std::vector<std::string>{"a", "a"}};
  std::optional<Value> got = field_by_name(t, "a");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->as_list()[0].as_int(), 1);
  EXPECT_FALSE(field_by_name(t, "A"));
  EXPECT_FALSE(field_by_name(t, "1"));
}

TEST(Value, HeaderAndColumnsRecord) {
  EXPECT_TRUE(header_value(ragged_array()).is_null());
  Value rec = columns_record_value(ragged_array());
  ASSERT_EQ(rec.as_record().size(), 2u);
  EXPECT_EQ(rec.as_record()[0].name, "1");
  EXPECT_EQ(rec.as_record()[1].name, "2");
  TableBody frame{{{I(1)}}, std::vector<std::string>{"x"}};
  Value h = header_value(frame);
  ASSERT_EQ(h.as_list().size(), 1u);
  EXPECT_EQ(h.as_list()[0].as_text(), "x");
  EXPECT_EQ(columns_record_value(frame).as_record()[0].name, "x");
}

TEST(Value, RowValues) {
  TableBody frame{{{I(1), I(2), I(3)}, {I(4)}}, std::vector<std::string>{"a", "b"}};
  Value r1 = *row_at(frame, 1);
  ASSERT_EQ(r1.as_record().size(), 2u);  // the shorter of header and row
  EXPECT_EQ(r1.as_record()[1].name, "b");
  EXPECT_EQ(row_at(frame, 2)->as_record().size(), 1u);
  EXPECT_FALSE(row_at(frame, 0));
  EXPECT_FALSE(row_at(frame, 3));

  TableBody single{{{I(9)}, {}}, std::nullopt};
  EXPECT_EQ(row_at(single, 1)->as_int(), 9);
  EXPECT_TRUE(row_at(single, 2)->is_null());

  Value rows = list_value_from_slice(ragged_array());
  ASSERT_EQ(rows.as_list().size(), 2u);
  EXPECT_EQ(rows.as_list()[1].as_list().size(), 5u);
}

struct TruthCase {
  const char* what;
  Value value;
  bool truth;
};

class Truth : public ::testing::TestWithParam<TruthCase> {};

TEST_P(Truth, FollowsTheTable) {
  EXPECT_EQ(value_truthy(GetParam().value), GetParam().truth) << GetParam().what;
}

Quantity qty(double m) {
  Quantity q;
  q.magnitude = m;
  q.unit = "m";
  return q;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Truth,
    ::testing::Values(
        TruthCase{"null", Value(), false}, TruthCase{"false", Value::make_bool(false), false},
        TruthCase{"true", Value::make_bool(true), true}, TruthCase{"int 0", I(0), false},
        TruthCase{"int -1", I(-1), true}, TruthCase{"-0.0", Value::make_float(-0.0), false},
        TruthCase{"nan", Value::make_float(std::nan("")), true},
        TruthCase{"empty text", T(""), false}, TruthCase{"text 0", T("0"), true},
        TruthCase{"empty list", L({}), false}, TruthCase{"list", L({Value()}), true},
        TruthCase{"empty record", Value::make_record({}), false},
        TruthCase{"frame without rows",
                  Value::make_table(TableBody{{}, std::vector<std::string>{"a"}}), false},
        TruthCase{"table", Value::make_table(TableBody{{{}}, std::nullopt}), true},
        TruthCase{"instant at the epoch", Value::make_instant({}), true},
        TruthCase{"zero duration", Value::make_duration({}), false},
        TruthCase{"1 ns", Value::make_duration({0, 1}), true},
        TruthCase{"period", Value::make_period({}), true},
        TruthCase{"0 m", Value::make_quantity(qty(0)), false},
        TruthCase{"nan m", Value::make_quantity(qty(std::nan(""))), true}));

std::vector<std::string>* g_recorded = nullptr;
void record_into_test(std::string message) { g_recorded->push_back(std::move(message)); }

TEST(Value, TruthOfALibraryValueIsARunFailure) {
  std::vector<std::string> recorded;
  g_recorded = &recorded;
  set_run_error_sink(&record_into_test);
  EXPECT_FALSE(value_truthy(Value::make_library(std::make_shared<FakeLibrary>())));
  set_run_error_sink(nullptr);
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0],
            "a predicate: a corpus is a library value; '| @' exports its rows, '| %' its columns");
}

TEST(Value, StructuralEquality) {
  Value nan = Value::make_float(std::nan(""));
  Value nan_copy = nan;
  EXPECT_FALSE(values_equal(nan, nan_copy));
  Value list_nan = L({nan});
  Value list_nan_copy = list_nan;
  EXPECT_FALSE(values_equal(list_nan, list_nan_copy));
  EXPECT_TRUE(values_equal(Value::make_float(0.0), Value::make_float(-0.0)));
  EXPECT_FALSE(values_equal(I(1), Value::make_float(1.0)));
  EXPECT_FALSE(values_equal(T("\xC3\xA9"), T("e\xCC\x81")));
  EXPECT_TRUE(values_equal(L({I(1), L({T("a")})}), L({I(1), L({T("a")})})));
  EXPECT_FALSE(values_equal(L({I(1)}), L({I(1), I(2)})));

  Value r1 = Value::make_record({{"a", I(1)}, {"b", I(2)}});
  Value r2 = Value::make_record({{"b", I(2)}, {"a", I(1)}});
  EXPECT_FALSE(values_equal(r1, r2));
  EXPECT_TRUE(values_equal(r1, Value::make_record({{"a", I(1)}, {"b", I(2)}})));

  TableBody t{{{I(1)}}, std::nullopt};
  TableBody f{{{I(1)}}, std::vector<std::string>{"a"}};
  EXPECT_FALSE(values_equal(Value::make_table(t), Value::make_table(f)));
  EXPECT_TRUE(values_equal(Value::make_table(f), Value::make_table(f)));

  EXPECT_FALSE(values_equal(Value::make_instant({0, 0, std::nullopt}),
                            Value::make_instant({0, 0, int16_t{0}})));
  EXPECT_FALSE(values_equal(Value::make_period({0, Grain::Year}),
                            Value::make_period({0, Grain::Day})));
  Quantity w = qty(1);
  w.written = QuantityWritten{1, "m"};
  EXPECT_FALSE(values_equal(Value::make_quantity(w), Value::make_quantity(qty(1))));

  auto lib = std::make_shared<FakeLibrary>();
  EXPECT_TRUE(values_equal(Value::make_library(lib), Value::make_library(lib)));
  EXPECT_FALSE(values_equal(Value::make_library(lib),
                            Value::make_library(std::make_shared<FakeLibrary>())));
}

TEST(Value, DeeplyNestedValuesCompareAndReleaseWithoutRecursion) {
  Value a, b;
  for (int i = 0; i < 200000; ++i) {
    a = L({std::move(a)});
    b = L({std::move(b)});
  }
  EXPECT_TRUE(values_equal(a, b));
  Value r;
  for (int i = 0; i < 200000; ++i) {
    Record rec;
    rec.push_back(RecordEntry{"x", std::move(r)});
    r = Value::make_record(std::move(rec));
  }
  Value shared = a;  // released later through the other copy
  a = Value();
  EXPECT_TRUE(shared.is_list());
}

TEST(Value, DeepRecordsCopyWithoutRecursion) {
  Value r = I(7);
  for (int i = 0; i < 200000; ++i) {
    Record rec;
    rec.push_back(RecordEntry{"x", std::move(r)});
    rec.push_back(RecordEntry{"n", I(i)});
    r = Value::make_record(std::move(rec));
  }
  Value copy = r;
  EXPECT_TRUE(values_equal(copy, r));
  // The copy owns its entries: the original's innermost value is untouched
  // by a change to the copy.
  Value* inner = &copy;
  while (inner->is_record()) inner = &inner->record_mut()[0].value;
  *inner = I(8);
  EXPECT_FALSE(values_equal(copy, r));
}

TEST(Value, MovedFromValueIsNull) {
  Value a = L({I(1)});
  Value b = std::move(a);
  EXPECT_TRUE(a.is_null());
  EXPECT_TRUE(b.is_list());
}

// One value of every kind; the text is long enough to live on the heap.
std::vector<Value> one_of_each_kind() {
  Record rec;
  rec.push_back(RecordEntry{"a", T("a text long enough to leave the small buffer")});
  rec.push_back(RecordEntry{"b", L({I(1), Value::make_record({})})});
  Quantity q;
  q.magnitude = 2.5;
  q.unit = "km";
  return {Value(),
          Value::make_bool(true),
          I(-3),
          Value::make_float(0.5),
          T("another text long enough to leave the small buffer"),
          L({I(1), T("x")}),
          Value::make_record(std::move(rec)),
          Value::make_table(TableBody{{{I(1), I(2)}}, std::vector<std::string>{"p", "q"}}),
          Value::make_instant(Instant{86400, 5, int16_t{60}}),
          Value::make_duration(Duration{3, 7}),
          Value::make_period(Period{}),
          Value::make_quantity(q),
          Value::make_library(std::make_shared<FakeLibrary>())};
}

// Every kind copied, moved and assigned over every kind: the result equals the source, a moved-from
// value is Null, and a copy is left as it was by what happens to the source.
TEST(Value, EveryKindCopiesMovesAndAssignsOverEveryKind) {
  const std::vector<Value> kinds = one_of_each_kind();
  for (const Value& from : kinds) {
    Value copy = from;
    EXPECT_EQ(copy.kind(), from.kind());
    EXPECT_TRUE(values_equal(copy, from));
    Value moved = std::move(copy);
    EXPECT_TRUE(copy.is_null());
    EXPECT_TRUE(values_equal(moved, from));
    for (const Value& over : kinds) {
      Value target = over;
      target = from;
      EXPECT_TRUE(values_equal(target, from));
      Value source = from;
      Value other = over;
      other = std::move(source);
      EXPECT_TRUE(values_equal(other, from));
      EXPECT_TRUE(source.is_null());
    }
    Value self = from;
    Value& alias = self;
    self = alias;
    EXPECT_TRUE(values_equal(self, from));
    self = std::move(alias);
    EXPECT_TRUE(values_equal(self, from));
  }
}

// A value assigned from inside itself: the part is taken before the whole is released.
TEST(Value, AssignedFromItsOwnPart) {
  Value r = one_of_each_kind()[6];
  r = std::move(r.record_mut()[0].value);
  EXPECT_EQ(r.as_text(), "a text long enough to leave the small buffer");
  Value nested = Value::make_record({});
  nested.record_mut().push_back(RecordEntry{"in", one_of_each_kind()[6]});
  nested = nested.as_record()[0].value;
  EXPECT_TRUE(values_equal(nested, one_of_each_kind()[6]));
  Value list = L({T("the only element, long enough to leave the small buffer")});
  ValueList& items = const_cast<ValueList&>(list.as_list());  // sole owner, as take_list does
  list = std::move(items[0]);
  EXPECT_EQ(list.as_text(), "the only element, long enough to leave the small buffer");
}

TEST(Value, AnAccessorOfAnotherKindThrows) {
  EXPECT_THROW(static_cast<void>(I(1).as_text()), std::bad_variant_access);
  EXPECT_THROW(static_cast<void>(T("x").as_int()), std::bad_variant_access);
  EXPECT_THROW(static_cast<void>(Value().as_record()), std::bad_variant_access);
  EXPECT_EQ(I(1).if_text(), nullptr);
  EXPECT_EQ(T("x").if_list(), nullptr);
}

}  // namespace
}  // namespace tolvo::value_test
