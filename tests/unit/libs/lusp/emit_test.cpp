// Result values written as lusp documents: the namepaths, names, types and value texts of the
// points, and the document text they give.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/value/value.h"
#include "libs/lusp/emit.h"
#include "libs/lusp/text.h"
#include "support/value_builders.h"
#include "support/lusp_read_back.h"

namespace tolvo::lusp {
namespace {

using test_values::I;
using test_values::list;
using test_values::rec;
using test_values::T;
// One field holding the value; built by moves, so a deep value is never copied.
Value wrap(const char* name, Value inner) {
  Record r;
  r.push_back(RecordEntry{name, std::move(inner)});
  return Value::make_record(std::move(r));
}
Value wrap_in_list(Value inner) {
  ValueList items;
  items.push_back(std::move(inner));
  return make_list_value(std::move(items));
}
Value quantity(double number, const char* unit) { return Value::make_quantity(Quantity{number, unit, std::nullopt}); }

std::string emitted(std::vector<Value> values) {
  auto text = emit_lusp(values);
  return text ? *text : "failed: " + text.error();
}

// A single result in the lusp section form, with its point's annotation.
std::string one_section(const char* annotation, const char* line) {
  return std::string(".!lusp\n\n[/@results]\n") + annotation + "\n" + line + "\n[]\n";
}

struct ScalarCase {
  Value value;
  std::string document;
};

TEST(EmitLusp, EveryValueVariant) {
  const ScalarCase cases[] = {
      {Value::null(), one_section("!null", "value=")},
      {Value::make_bool(false), one_section("!bool", "value=false")},
      {I(-42), one_section("!int", "value=-42")},
      {Value::make_float(0.1), one_section("!float", "value=0.1")},
      {Value::make_float(1e300), one_section("!float", "value=1e+300")},
      {Value::make_float(std::nan("")), one_section("!float", "value=nan")},
      {T("Ann"), ".!lusp\n\n/@results+:=value=Ann\n"},
      {T(""), ".!lusp\n\n/@results+:=value=\n"},
      {list({}), ".!lusp\n\n/@results+:=value=[]\n"},
      {Value::make_duration(Duration{90, 0}), one_section("!float:s", "value=90")},
      {Value::make_duration(Duration{-2, 500000000}), one_section("!float:s", "value=-1.5")},
      {Value::make_duration(Duration{100000000000000000, 0}), one_section("!float:s", "value=100000000000000000")},
      {quantity(1500, "m"), one_section("!float:m", "value=1500")},
      {Value::make_quantity(Quantity{1500, "m", QuantityWritten{1.5, "km"}}), one_section("!float:km", "value=1.5")},
      {quantity(2.5e-7, "kg*m^2/s^3"), one_section("!float:kg*m^2/s^3", "value=0.00000025")},
      // A unit the writer cannot take leaves the display text as a string.
      {quantity(5, "km h"), ".!lusp\n\n/@results+:=value=5 km h\n"},
  };
  for (const ScalarCase& c : cases) EXPECT_EQ(emitted({c.value}), c.document) << c.document;
}

TEST(EmitLusp, InstantsDeclareTheTimeLibraryOnce) {
  const Value midnight = Value::make_instant(Instant{19723 * 86400, 0, std::nullopt});
  const Value later = Value::make_instant(Instant{19723 * 86400 + 1, 0, std::nullopt});
  const Value zoned = Value::make_instant(Instant{19723 * 86400, 0, int16_t{60}});
  EXPECT_EQ(emitted({midnight, later, zoned}),
            ".!lusp\n.!types std/time\n\n"
            "[/@results]\n!std/time/date\nvalue=2024-01-01\n"
            "[/@results]\n!std/time/localdatetime\nvalue=2024-01-01T00:00:01\n"
            "[/@results]\n!std/time/datetime\nvalue=2024-01-01T01:00:00+01:00\n[]\n");
  // A nanosecond off the day is no date.
  EXPECT_NE(emitted({Value::make_instant(Instant{19723 * 86400, 1, std::nullopt})}).find("localdatetime"),
            std::string::npos);
}

TEST(EmitLusp, ResultsAndFields) {
  const std::pair<std::vector<Value>, std::string> cases[] = {
      {{}, ".!lusp\n"},
      {{rec({{"name", T("Ann")}, {"age", I(31)}})}, ".!lusp\n\n[/@results]\nname=Ann\n!int\nage=31\n[]\n"},
      {{I(5), Value::make_bool(true)},
       ".!lusp\n\n[/@results]\n!int\nvalue=5\n[/@results]\n!bool\nvalue=true\n[]\n"},
      {{T("a"), T("b")}, ".!lusp\n\n/@results+:=value=a\n/@results+:=value=b\n"},
      {{rec({})}, ".!lusp\n"},  // a record without fields writes nothing
      {{rec({{"address", rec({{"city", T("Oslo")}})}})}, ".!lusp\n\n[/@results]\n(/address)\ncity=Oslo\n()\n[]\n"},
      {{rec({{"tags", list({T("a"), T("b")})}})}, ".!lusp\n\n/@results/0/@tags;=a;b\n"},
      {{rec({{"tags", list({})}})}, ".!lusp\n\n/@results+:=tags=[]\n"},
      {{rec({{"items", list({rec({{"f", I(1)}}), rec({{"f", I(2)}})})}})},
       ".!lusp\n\n!int\n/@results/0/@items/0::f=1\n!int\n/@results/0/@items/1::f=2\n"},
      // A list or an empty record inside a list is one point of its JSON text.
      {{list({list({I(1), I(2)}), rec({}), T("t")})}, ".!lusp\n\n/@results/0/@value;=[1, 2];{};t\n"},
      {{rec({{"r", rec({})}})}, ".!lusp\n\n[/@results]\nr={}\n[]\n"},
      // Names are made safe and unique per record, and fresh in every record.
      {{rec({{"@id", I(1)}, {"x", rec({{"id", I(2)}})}})},
       ".!lusp\n\n[/@results]\n!int\nid=1\n(/x)\n!int\nid=2\n()\n[]\n"},
      {{rec({{"", T("e")}})}, ".!lusp\n\n/@results+:=value=e\n"},
  };
  for (const auto& [values, document] : cases) EXPECT_EQ(emitted(values), document) << document;
}

TEST(EmitLusp, TextsTheWriterCannotHoldFallBackToTheirJson) {
  const std::pair<const char*, std::string> cases[] = {
      {"a\nb", ".!lusp\n\n/@results+:=value=\"a\\nb\"\n"},
      {"$5", ".!lusp\n\n/@results+:=value=\"$$5\"\n"},  // the source form doubles a dollar
      {"5$", ".!lusp\n\n/@results+:=value=5$$\n"},
      {"a|b", ".!lusp\n\n[/@results]\nvalue=a|b\n[]\n"},
      {" padded", ".!lusp\n\n[/@results]\nvalue= padded\n[]\n"},
      {"{}", ".!lusp\n\n[/@results]\nvalue={}\n[]\n"},
  };
  for (const auto& [text, document] : cases) EXPECT_EQ(emitted({T(text)}), document) << text;
}

TEST(LuspName, SafeAndUniqueNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"first name", "first-name"}, {"@id", "id"},     {"a b!", "a-b"},   {"", "value"},
      {"Z\xC3\xBCrich", "Z-rich"},  {"!!!", "value"}, {"a__b", "a__b"}, {"--x--y--", "x-y"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(lusp_name(text), want) << text;
  LuspNameSet names;
  EXPECT_EQ(unique_lusp_name("a b", names), "a-b");
  EXPECT_EQ(unique_lusp_name("a-b", names), "a-b-2");
  EXPECT_EQ(unique_lusp_name("a-b-3", names), "a-b-3");
  EXPECT_EQ(unique_lusp_name("a+b", names), "a-b-4");
  LuspNameSet other;
  EXPECT_EQ(unique_lusp_name("a-b", other), "a-b");
}

// Names that are no bare path segment are written as quoted segments; such lines are not in the
// compact shapes, so the document keeps them as written.
TEST(EmitLusp, NamesThatAreNoBarePathSegmentsAreQuoted) {
  const std::pair<Value, std::string> cases[] = {
      {rec({{"first name", T("Ann")}}), ".!lusp\n\n/@results/0::\"first-name\"=Ann\n"},
      {rec({{"first-name", I(1)}}), ".!lusp\n\n!int\n/@results/0::\"first-name\"=1\n"},
      {rec({{"a b", I(1)}, {"a-b", I(2)}}),
       ".!lusp\n\n!int\n/@results/0::\"a-b\"=1\n!int\n/@results/0::\"a-b-2\"=2\n"},
      {rec({{"x", T("p")}, {"x", T("q")}}), ".!lusp\n\n/@results+:=x=p\n/@results/0::\"x-2\"=q\n"},
      {rec({{"2nd", rec({{"a", I(1)}})}}), ".!lusp\n\n!int\n/@results/0/\"2nd\"::a=1\n"},
      {rec({{"007", T("b")}, {"42", T("c")}}), ".!lusp\n\n/@results/0::\"007\"=b\n/@results/0::42=c\n"},
      {rec({{"say \"hi\"", T("q")}, {"back\\slash", T("s")}}),
       ".!lusp\n\n/@results/0::\"say-hi\"=q\n/@results/0::\"back-slash\"=s\n"},
      {rec({{"Z\xC3\xBCrich", T("z")}}), ".!lusp\n\n/@results/0::\"Z-rich\"=z\n"},
      {rec({{"my tags", list({T("a"), T("b")})}}),
       ".!lusp\n\n/@results/0/@\"my-tags\"::0=a\n/@results/0/@\"my-tags\"::1=b\n"},
      {rec({{"the items", list({rec({{"first name", T("Ann")}})})}}),
       ".!lusp\n\n/@results/0/@\"the-items\"/0::\"first-name\"=Ann\n"},
      // A quoted line ends the group of bare fields before it; the fields after it keep the
      // result's number.
      {rec({{"name", T("Ann")}, {"first name", T("Bob")}, {"age", I(3)}}),
       ".!lusp\n\n/@results+:=name=Ann\n/@results/0::\"first-name\"=Bob\n!int\n/@results/0::age=3\n"},
  };
  for (const auto& [value, document] : cases) EXPECT_EQ(emitted({value}), document) << document;
  // Every result has its own name set, so the same name in two results is not suffixed.
  EXPECT_EQ(emitted({rec({{"a b", I(1)}}), rec({{"a b", I(2)}})}),
            ".!lusp\n\n!int\n/@results/0::\"a-b\"=1\n!int\n/@results/1::\"a-b\"=2\n");
}

struct ElementCase {
  std::vector<Value> results;
  std::string document;
  std::vector<std::string> points;  // as a reader places them
};

// A field that cannot join the group of its result's other fields (a list, a nested record
// holding a list, a list of records, a quoted or digit name) splits the result's points; the
// fields after it must still be read as part of the same result, not as a new one.
TEST(EmitLusp, InterruptedResultsKeepTheirNumber) {
  const ElementCase cases[] = {
      {{rec({{"a", T("x")}, {"tags", list({T("p")})}, {"b", T("y")}})},
       ".!lusp\n\n/@results+:=a=x\n/@results/0/@tags+=p\n/@results/0::b=y\n",
       {"/@results/0::a=x", "/@results/0/@tags::0=p", "/@results/0::b=y"}},
      {{rec({{"a", T("x")}, {"addr", rec({{"tags", list({T("p")})}})}, {"b", T("y")}})},
       ".!lusp\n\n/@results+:=a=x\n/@results/0/addr/@tags+=p\n/@results/0::b=y\n",
       {"/@results/0::a=x", "/@results/0/addr/@tags::0=p", "/@results/0::b=y"}},
      {{rec({{"a", T("x")}, {"items", list({rec({{"f", T("p")}})})}, {"b", T("y")}})},
       ".!lusp\n\n/@results+:=a=x\n/@results/0/@items/0::f=p\n/@results/0::b=y\n",
       {"/@results/0::a=x", "/@results/0/@items/0::f=p", "/@results/0::b=y"}},
      {{rec({{"a", T("x")}, {"first name", T("p")}, {"b", T("y")}})},
       ".!lusp\n\n/@results+:=a=x\n/@results/0::\"first-name\"=p\n/@results/0::b=y\n",
       {"/@results/0::a=x", "/@results/0::\"first-name\"=p", "/@results/0::b=y"}},
      {{rec({{"a", T("x")}, {"42", T("p")}, {"b", T("y")}, {"c", T("z")}})},
       ".!lusp\n\n/@results+:=a=x\n/@results/0::42=p\n/@results/0::b=y\n/@results/0::c=z\n",
       {"/@results/0::a=x", "/@results/0::42=p", "/@results/0::b=y", "/@results/0::c=z"}},
      // Typed fields: the part before the list is a section, the part after it keeps its number.
      {{rec({{"n", I(1)}, {"tags", list({T("p"), T("q")})}, {"m", I(2)}})},
       ".!lusp\n\n[/@results]\n!int\nn=1\n[]\n\n/@results/0/@tags;=p;q\n!int\n/@results/0::m=2\n",
       {"/@results/0::n=1", "/@results/0/@tags::0=p", "/@results/0/@tags::1=q", "/@results/0::m=2"}},
      // Each of two results interrupted: the second opens its element right after the first's
      // last part, and its own last part keeps its number.
      {{rec({{"a", T("x")}, {"tags", list({T("p")})}, {"b", T("y")}}),
        rec({{"c", T("z")}, {"tags", list({T("q")})}, {"d", T("w")}})},
       ".!lusp\n\n/@results+:=a=x\n/@results/0/@tags+=p\n/@results/0::b=y\n/@results+:=c=z\n"
       "/@results/1/@tags+=q\n/@results/1::d=w\n",
       {"/@results/0::a=x", "/@results/0/@tags::0=p", "/@results/0::b=y", "/@results/1::c=z",
        "/@results/1/@tags::0=q", "/@results/1::d=w"}},
      {{rec({{"a", T("x")}, {"first name", T("p")}, {"b", T("y")}}),
        rec({{"a", T("z")}, {"first name", T("q")}, {"b", T("w")}})},
       ".!lusp\n\n/@results+:=a=x\n/@results/0::\"first-name\"=p\n/@results/0::b=y\n/@results+:=a=z\n"
       "/@results/1::\"first-name\"=q\n/@results/1::b=w\n",
       {"/@results/0::a=x", "/@results/0::\"first-name\"=p", "/@results/0::b=y", "/@results/1::a=z",
        "/@results/1::\"first-name\"=q", "/@results/1::b=w"}},
      // Not interrupted: a nested record of scalars stays in its result's section.
      {{rec({{"a", T("x")}, {"addr", rec({{"city", T("Oslo")}})}, {"b", T("y")}})},
       ".!lusp\n\n[/@results]\na=x\n(/addr)\ncity=Oslo\n()\nb=y\n[]\n",
       {"/@results/0::a=x", "/@results/0/addr::city=Oslo", "/@results/0::b=y"}},
      // A result that writes nothing leaves a gap; the next result keeps its own number.
      {{rec({}), rec({{"a", T("x")}}), rec({{"a", T("y")}})},
       ".!lusp\n\n/@results/1::a=x\n/@results/2::a=y\n", {"/@results/1::a=x", "/@results/2::a=y"}},
      // The same for the items of a list: a scalar after a record item keeps its position.
      {{rec({{"v", list({T("p"), rec({{"f", T("q")}}), T("r")})}})},
       ".!lusp\n\n/@results/0/@v+=p\n/@results/0/@v/1::f=q\n/@results/0/@v::2=r\n",
       {"/@results/0/@v::0=p", "/@results/0/@v/1::f=q", "/@results/0/@v::2=r"}},
  };
  for (const ElementCase& c : cases) {
    const std::string document = emitted(c.results);
    EXPECT_EQ(document, c.document);
    EXPECT_EQ(test::read_back(document), c.points) << document;
  }
}

TEST(LuspName, PathSegmentsTheKeyRulesAccept) {
  const std::pair<const char*, const char*> cases[] = {
      {"x", "x"},           {"_a1", "_a1"},           {"0", "0"},           {"42", "42"},
      {"007", "\"007\""},   {"2nd", "\"2nd\""},       {"a-b-2", "\"a-b-2\""}, {"@x", "\"@x\""},
      {".x", "\".x\""},     {"a\"b", "\"a\"\"b\""},   {"a\"", "\"a\"\"\""},  {"a\\b", "\"a\\b\""},
      {"Z\xC3\xBCrich", "\"Z\xC3\xBCrich\""},
  };
  for (const auto& [name, want] : cases) {
    const std::string segment = lusp_path_segment(name);
    EXPECT_EQ(segment, want) << name;
    EXPECT_TRUE(check_content_key("!x'/@results/0/" + segment + "/@" + segment + "::" + segment)) << segment;
  }
}

TEST(EmitLusp, DeepValuesAreWrittenWithoutRecursion) {
  constexpr int kDepth = 100000;
  Value records = wrap("a", I(1));
  for (int i = 1; i < kDepth; ++i) records = wrap("a", std::move(records));
  std::string inner;
  for (int i = 1; i < kDepth; ++i) inner += "/a";
  EXPECT_EQ(emitted({records}), ".!lusp\n\n[/@results]\n(" + inner + ")\n!int\na=1\n()\n[]\n");

  Value lists = wrap("x", I(1));
  for (int i = 0; i < kDepth; ++i) lists = wrap("l", wrap_in_list(std::move(lists)));
  std::string path = "/@results/0";
  for (int i = 0; i < kDepth; ++i) path += "/@l/0";
  EXPECT_EQ(emitted({lists}), ".!lusp\n\n!int\n" + path + "::x=1\n");
}

}  // namespace
}  // namespace tolvo::lusp
