// The stream dispatcher over empty, mixed and typed streams, the argument
// readers and the records layouts, the per-capsa dispatcher's own rules.
#include "exec/builtins/aggregate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/value/quantity.h"
#include "core/value/text.h"
#include "exec/builtins/args.h"
#include "exec/builtins/scalar.h"
#include "exec/run/frame.h"
#include "support/value_builders.h"

namespace tolvo {
namespace {

using test_values::F;
using test_values::I;
using test_values::N;
using test_values::rec;
using test_values::T;
Value D(int64_t s, uint32_t ns = 0) { return Value::make_duration(Duration{s, ns}); }
Value Q(const char* text) {
  auto r = parse_quantity(text, normalize_unit_expr);
  EXPECT_TRUE(r) << text;
  return Value::make_quantity(quantity_from_reading(std::move(*r)));
}
Value frame(std::vector<std::string> header, std::vector<ValueList> rows) {
  TableBody t;
  t.header = std::move(header);
  t.rows = std::move(rows);
  return make_table_value(std::move(t));
}

// A library value standing for a table of one row.
class LibraryRows final : public LibraryObject {
 public:
  std::string describe() const override { return "a test archive"; }
  std::string display_text() const override { return "archive"; }
  std::optional<Value> plain_value() const override { return frame({"k"}, {{Value::make_int(4)}}); }
};
Value L() { return Value::make_library(std::make_shared<LibraryRows>()); }

CommandArg lit(Value v) { return CommandArg{ArgLiteral{std::move(v)}}; }
Command call(std::string name, std::vector<CommandArg> args = {}) { return Command{std::move(name), std::move(args)}; }

// A value list as one text: literals joined by " | ", with the kind of a
// float made visible ("3f").
std::string show(const std::vector<Value>& values) {
  std::string out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out += " | ";
    const Value& v = values[i];
    out += value_literal(v);
    if (v.is_float()) out += "f";
    if (const Quantity* q = v.if_quantity()) {
      out += " [" + format_float(q->magnitude) + " " + q->unit;
      if (q->written) out += "; " + format_float(q->written->number) + " " + q->written->unit;
      out += "]";
    }
  }
  return out;
}

struct AggCase {
  Command call;
  std::vector<Value> values;
  const char* want;
  const char* message = nullptr;  // the recorded failure, when one is
};

// Runs `f` in a run frame of its own; its result and the failure it recorded.
template <class F>
auto in_run(F f) {
  push_run_frame();
  auto result = f();
  pop_run_frame();
  return std::pair{std::move(result), take_run_error()};
}

class Aggregates : public ::testing::TestWithParam<AggCase> {};

TEST_P(Aggregates, GiveTheirValues) {
  const AggCase& c = GetParam();
  auto [got, message] = in_run([&] { return eval_builtin_aggregate(c.call, c.values, normalize_unit_expr); });
  std::string what = c.call.name + " over " + show(c.values);
  EXPECT_EQ(show(got), c.want) << what;
  if (c.message) {
    EXPECT_EQ(message.value_or("<none>"), c.message) << what;
  } else {
    EXPECT_FALSE(message) << what << ": " << *message;
  }
}

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

INSTANTIATE_TEST_SUITE_P(
    Counting, Aggregates,
    ::testing::Values(AggCase{call("count"), {I(1), N(), T("x")}, "3"}, AggCase{call("count"), {}, "0"},
                      AggCase{call("count"), {frame({"a"}, {{I(1)}}), I(2)}, "2"}));

INSTANTIATE_TEST_SUITE_P(
    Sums, Aggregates,
    ::testing::Values(
        AggCase{call("sum"), {I(1), I(2), I(3)}, "6"}, AggCase{call("sum"), {I(1), N(), I(2)}, "3f"},
        AggCase{call("sum"), {T("1"), T("2")}, "3f"}, AggCase{call("sum"), {}, "null"},
        AggCase{call("sum"), {N(), N()}, "null"}, AggCase{call("sum"), {I(kMax), I(1)}, "9.223372036854776e+18f"},
        AggCase{call("sum"), {F(0.1), F(0.2)}, "0.30000000000000004f"},
        AggCase{call("sum"), {F(-0.0)}, "-0f"},
        AggCase{call("sum"), {Q("1 km"), Q("2 km")}, "3 km [3000 m; 3 km]"},
        AggCase{call("sum"), {Q("1 km"), Q("2000 m")}, "3000 m [3000 m]"},
        AggCase{call("sum"), {Q("1 km"), T("2 km")}, "3 km [3000 m; 3 km]"},
        AggCase{call("sum"), {Q("1 km"), Q("1 kg")}, "null"}, AggCase{call("sum"), {Q("1 km"), N()}, "null"},
        AggCase{call("sum"), {D(1, 600'000'000), D(2, 600'000'000)}, "PT4.2S"},
        AggCase{call("sum"), {D(1), I(2)}, "PT3S"}, AggCase{call("sum"), {D(1), T("x")}, "null"},
        AggCase{call("sum"), {D(kMax), D(1)}, "null"},
        AggCase{call("sum"), {frame({"a"}, {{I(1)}, {I(2)}, {I(3)}})}, "null",
                "sum: a frame 3\u00d71 is a table; '| @' reads its rows, '| %' its columns"},
        AggCase{call("sum"), {I(1), make_table_value(TableBody{})}, "null",
                "sum: an array 0\u00d70 is a table; '| @' reads its rows, '| %' its columns"},
        AggCase{call("mean"), {L(), frame({"a"}, {})}, "null",
                "mean: a test archive is a library value; '| @' exports its rows, '| %' its columns"},
        AggCase{call("product"), {}, "1"}, AggCase{call("product"), {I(2), Q("3 m")}, "6 m [6 m; 6 m]"},
        AggCase{call("product"), {I(kMax), I(2)}, "1.8446744073709552e+19f"},
        AggCase{call("product"), {T("x")}, "null"}, AggCase{call("product"), {I(2), F(1.5)}, "3f"},
        AggCase{call("product"), {Q("1 m"), Q("2 m")}, "null",
                "product: two quantities would multiply their units, which the unital fragment does not "
                "combine; take the magnitudes first"}));

INSTANTIATE_TEST_SUITE_P(
    Statistics, Aggregates,
    ::testing::Values(
        AggCase{call("mean"), {I(1), I(2)}, "1.5f"}, AggCase{call("avg"), {I(2), I(4)}, "3f"},
        AggCase{call("mean"), {}, "null"}, AggCase{call("mean"), {T("a"), Value::make_bool(true)}, "null"},
        AggCase{call("mean"), {D(1), D(2)}, "PT1.5S"}, AggCase{call("mean"), {D(1), T("x")}, "null"},
        AggCase{call("mean"), {D(-1), D(0)}, "-PT0.5S"},
        AggCase{call("mean"), {Q("1 km"), Q("2 km")}, "1.5 km [1500 m; 1.5 km]"},
        AggCase{call("median"), {I(3), I(1), I(2)}, "2"}, AggCase{call("median"), {I(1), I(2), I(3), I(4)}, "2.5f"},
        AggCase{call("median"), {I(1), F(2.0), I(3)}, "2f"}, AggCase{call("median"), {}, "null"},
        AggCase{call("median"), {F(NAN), F(1), F(2)}, "2f"},
        AggCase{call("percentile", {lit(I(50))}), {I(1), I(2), I(3), I(4)}, "2.5f"},
        AggCase{call("percentile", {lit(I(100))}), {I(1), I(2), I(3)}, "3"},
        AggCase{call("percentile", {lit(I(0))}), {I(3), I(1), I(2)}, "1"},
        AggCase{call("percentile", {lit(F(50.0))}), {F(1), F(3)}, "2f"},
        AggCase{call("percentile", {lit(I(50))}), {D(1), D(2)}, "null"},
        AggCase{call("percentile", {lit(I(50))}), {Q("1 km"), Q("2 km")}, "1.5 km [1500 m; 1.5 km]"},
        AggCase{call("percentile", {lit(F(NAN))}), {I(1)}, "null",
                "percentile takes a number from 0 to 100 \u2014 percentile(90)"},
        AggCase{call("percentile", {lit(T("50"))}), {I(1)}, "null",
                "percentile takes a number from 0 to 100 \u2014 percentile(90)"},
        AggCase{call("median"), {Q("3 m"), Q("1 m"), Q("2 m")}, "2 m [2 m; 2 m]"},
        AggCase{call("median"), {Q("1 m"), I(2)}, "null"},
        AggCase{call("median"), {D(1), T("x")}, "null"},
        AggCase{call("percentile", {lit(I(101))}), {I(1)}, "null",
                "percentile takes a number from 0 to 100 \u2014 percentile(90)"},
        AggCase{call("percentile", {lit(I(-1))}), {I(1)}, "null",
                "percentile takes a number from 0 to 100 \u2014 percentile(90)"},
        AggCase{call("percentile"), {I(1)}, "null", "percentile takes a number from 0 to 100 \u2014 percentile(90)"},
        AggCase{call("std"), {I(5)}, "0f"}, AggCase{call("std", {lit(T("sample"))}), {I(5)}, "null"},
        AggCase{call("var"), {I(2), I(4), I(4), I(4), I(5), I(5), I(7), I(9)}, "4f"},
        AggCase{call("variance", {lit(T("sample"))}), {I(2), I(4), I(4), I(4), I(5), I(5), I(7), I(9)},
                "4.571428571428571f"},
        AggCase{call("stddev"), {I(2), I(4), I(4), I(4), I(5), I(5), I(7), I(9)}, "2f"},
        AggCase{call("std"), {}, "null"}, AggCase{call("std"), {F(INFINITY), F(1)}, "null"},
        AggCase{call("std"), {Q("1 m"), Q("3 m")}, "1f"}));

INSTANTIATE_TEST_SUITE_P(
    Extremes, Aggregates,
    ::testing::Values(AggCase{call("max"), {I(3), T("10"), I(2)}, "\"10\""},
                      AggCase{call("max"), {N(), Value::make_bool(true)}, "null"},
                      AggCase{call("min"), {I(3), T("x"), F(2.5)}, "2.5f"},
                      AggCase{call("min"), {I(2), F(2.0)}, "2f"},  // equal values: the later wins
                      AggCase{call("max"), {}, "null"},
                      AggCase{call("max"), {D(5), D(60)}, "PT1M"},
                      AggCase{call("max"), {Q("1 km"), Q("1 kg")}, "null"}));

INSTANTIATE_TEST_SUITE_P(
    Selections, Aggregates,
    ::testing::Values(
        AggCase{call("first"), {I(1), I(2)}, "1"}, AggCase{call("first", {lit(I(0))}), {I(1), I(2)}, ""},
        AggCase{call("first", {lit(I(-2))}), {I(1), I(2)}, ""},
        AggCase{call("first", {lit(I(2))}), {I(1), I(2), I(3)}, "1 | 2"},
        AggCase{call("first", {lit(N())}), {I(1), I(2)}, "1"},
        AggCase{call("last", {lit(I(5))}), {I(1), I(2), I(3)}, "1 | 2 | 3"},
        AggCase{call("last"), {I(1), I(2), I(3)}, "3"}, AggCase{call("last"), {}, ""},
        AggCase{call("first", {lit(F(1.5))}), {I(1), I(2)}, "1",
                "first: argument 1 must be an integer, not a number"},
        AggCase{call("reverse"), {I(1), T("a"), N()}, "null | \"a\" | 1"},
        AggCase{call("unique"), {I(1), T("1"), N(), F(1.0), N(), T("a"), T("a")}, "1 | null | \"a\""},
        AggCase{call("sort"), {T("b"), I(10), T("a"), I(9), N()}, "null | 9 | 10 | \"a\" | \"b\""},
        AggCase{call("sort", {lit(T("atergo"))}), {T("ab"), T("ba"), T("b"), T("aa")},
                "\"aa\" | \"ba\" | \"b\" | \"ab\""},
        // Under atergo every value compares by its display text from the end; null displays empty.
        AggCase{call("sort", {lit(T("atergo"))}), {I(9), I(10), T("19"), N(), Value::make_bool(true)},
                "null | 10 | 9 | \"19\" | true"},
        // Under a locale every value compares by its display text, Cyrillic first for ru.
        AggCase{call("sort", {lit(T("ru-RU"))}), {T("b"), T("б"), I(10), I(9)},
                "10 | 9 | \"б\" | \"b\""},
        AggCase{call("sort", {lit(T("sv")), lit(T("atergo"))}), {T("ab"), T("bå"), T("ba")},
                "\"ba\" | \"ab\" | \"bå\""},
        // Null displays as the empty text: it ties with "" and the stable sort keeps their order.
        AggCase{call("sort", {lit(T("de"))}), {T("a"), N(), T(""), N()}, "null | \"\" | null | \"a\""},
        // A locale the collation library cannot serve is recorded, and the values are ordered
        // without it.
        AggCase{call("sort", {lit(T("xx"))}), {T("b"), I(1)}, "1 | \"b\"", "sort: no collation for locale xx"},
        AggCase{call("sort", {lit(T("ja")), lit(T("atergo"))}), {T("ab"), T("ba")}, "\"ba\" | \"ab\"",
                "sort: no collation for locale ja"}));

INSTANTIATE_TEST_SUITE_P(
    Texts, Aggregates,
    ::testing::Values(
        AggCase{call("join"), {T("a"), N(), T("b")}, "\"ab\""},
        AggCase{call("join", {lit(T(", "))}), {T("a"), N(), T("b")}, "\"a, , b\""},
        AggCase{call("join", {lit(T("-"))}), {I(1), F(0.5), F(1e21)}, "\"1-0.5-1e+21\""},
        AggCase{call("join"), {}, "\"\""},
        AggCase{call("join", {lit(I(1))}), {T("a"), T("b")}, "\"ab\"", "join: argument 1 must be text, not a number"},
        AggCase{call("json"), {I(1), T("x")}, "\"[1, \\\"x\\\"]\""}, AggCase{call("json"), {}, "\"[]\""},
        AggCase{call("jsonl"), {}, "\"\""}, AggCase{call("jsonl"), {I(1), N(), F(NAN)}, "\"1\nnull\nnull\""},
        AggCase{call("json"), {frame({"a", "b"}, {{I(1), T("x")}})}, "\"[{\\\"a\\\": 1, \\\"b\\\": \\\"x\\\"}]\""},
        // The closings read tables, and the library values that stand for one, row by row.
        AggCase{call("jsonl"), {L(), I(5)}, "\"{\\\"k\\\": 4}\n5\""},
        AggCase{call("csv"), {frame({"a", "b"}, {{I(1), T("x")}}), rec({{"a", I(2)}})}, "\"a,b\n1,x\n2,\""}));

INSTANTIATE_TEST_SUITE_P(
    NotYetAndUnknown, Aggregates,
    ::testing::Values(AggCase{call("nosuch"), {I(1), I(2)}, "1 | 2"}));

// ---------------------------------------------------------------------------
// The records layouts

TEST(RecordsText, GridAndCsv) {
  std::vector<Value> people{rec({{"name", T("Ann")}, {"age", I(31)}}), rec({{"name", T("Bo")}})};
  EXPECT_EQ(records_text(people, std::nullopt, false), "name  age\n----  ---\nAnn   31\nBo");
  EXPECT_EQ(records_text(std::vector<Value>{I(1), T("x")}, std::nullopt, false), "value\n-----\n1\nx");
  EXPECT_EQ(records_text(std::vector<Value>{}, std::nullopt, false), "value\n-----");
  EXPECT_EQ(records_text(people, std::nullopt, true), "name,age\nAnn,31\nBo,");
  std::vector<Value> tricky{rec({{"c", T("a,b")}}), rec({{"c", T("say \"x\"")}}), rec({{"c", T("p;q")}}),
                            rec({{"c", F(0.1)}}), rec({{"c", N()}})};
  EXPECT_EQ(records_text(tricky, std::nullopt, true), "c\n\"a,b\"\n\"say \"\"x\"\"\"\np;q\n0.1\n");
  EXPECT_EQ(records_text(tricky, std::nullopt, true, ';'), "c\na,b\n\"say \"\"x\"\"\"\n\"p;q\"\n0.1\n");
  // Grapheme clusters, not bytes or code points, decide widths.
  std::vector<Value> marks{rec({{"e\xCC\x81\x61\xCC\x81", I(1)}})};
  EXPECT_EQ(records_text(marks, std::nullopt, false), "e\xCC\x81\x61\xCC\x81\n--\n1");
  std::vector<std::string> cols{"age", "zip"};
  EXPECT_EQ(records_text(people, cols, false), "age  zip\n---  ---\n31\n");
}

TEST(OutlineNumbers, RelativeLevels) {
  auto numbers = [](std::vector<std::optional<int64_t>> levels) {
    std::string out;
    for (const auto& [r, n] : outline_numbers(levels)) out += std::to_string(r) + ":" + n + " ";
    return out;
  };
  EXPECT_EQ(numbers({1, 2, 2, 1, 3}), "0:1 1:1.1 1:1.2 0:2 2:2.1.1 ");
  EXPECT_EQ(numbers({2, std::nullopt, 3}), "0:1 0:2 1:2.1 ");
  // Levels far apart are capped at 64 below the least, without overflow.
  std::vector<std::optional<int64_t>> far{std::numeric_limits<int64_t>::min(), kMax};
  auto got = outline_numbers(far);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].first, 64u);
  std::string want = "1";
  for (int i = 0; i < 64; ++i) want += ".1";
  EXPECT_EQ(got[1].second, want);
}

TEST(Readers, IntAndTextArguments) {
  Command c = call("f", {lit(F(2.5)), CommandArg{ArgExpr{}}, lit(N()), lit(I(4)), lit(T("w"))});
  auto int_at = [&](std::size_t i) { return in_run([&] { return int_argument(c, i); }); };
  auto text_at = [&](std::size_t i) { return in_run([&] { return text_argument(c, i, "d"); }); };
  using Int = std::optional<int64_t>;
  using Msg = std::optional<std::string>;
  EXPECT_EQ(int_at(0), std::pair(Int{}, Msg{"f: argument 1 must be an integer, not a number"}));
  EXPECT_EQ(int_at(1), std::pair(Int{}, Msg{"f: argument 2 must be an integer, not an expression"}));
  EXPECT_EQ(int_at(2), std::pair(Int{}, Msg{}));
  EXPECT_EQ(int_at(3), std::pair(Int{4}, Msg{}));
  EXPECT_EQ(int_at(9), std::pair(Int{}, Msg{}));
  EXPECT_EQ(text_at(4), std::pair(std::string("w"), Msg{}));
  EXPECT_EQ(text_at(2), std::pair(std::string("d"), Msg{}));
  EXPECT_EQ(text_at(9), std::pair(std::string("d"), Msg{}));
  EXPECT_EQ(text_at(3), std::pair(std::string("d"), Msg{"f: argument 4 must be text, not a number"}));
  EXPECT_EQ(argument_word(CommandArg{ArgRange{}}), "a range");
  EXPECT_EQ(argument_word(CommandArg{ArgOption{}}), "an option");
  EXPECT_EQ(argument_word(lit(rec({}))), "a value");
  EXPECT_EQ(argument_word(lit(Value::make_bool(false))), "a boolean");
  EXPECT_EQ(argument_word(lit(T(""))), "text");
  EXPECT_EQ(argument_word(lit(F(0.5))), "a number");
  EXPECT_EQ(argument_word(CommandArg{ArgNamed{"delimiter", T(";")}}), "an option");
  EXPECT_EQ(argument_word(CommandArg{ArgPairwise{}}), "a pairwise field");
}

// ---------------------------------------------------------------------------
// The per-capsa dispatcher

struct ScalarCase {
  Command call;
  Value topic;
  const char* want;
  const char* message = nullptr;
};

class Scalars : public ::testing::TestWithParam<ScalarCase> {};

TEST_P(Scalars, GiveTheirValues) {
  const ScalarCase& c = GetParam();
  auto [got, message] = in_run([&] { return eval_builtin_call(c.call, c.topic, normalize_unit_expr); });
  EXPECT_EQ(show(got), c.want) << c.call.name;
  if (c.message) {
    EXPECT_EQ(message.value_or("<none>"), c.message) << c.call.name;
  } else {
    EXPECT_FALSE(message) << c.call.name << ": " << *message;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Dispatch, Scalars,
    ::testing::Values(
        ScalarCase{call("json"), N(), "\"null\""},
        ScalarCase{call("jsonl"), T("a\"b"), "\"\\\"a\\\\\\\"b\\\"\""},
        ScalarCase{call("json"), frame({"a"}, {{I(1)}}), "\"[{\\\"a\\\": 1}]\""},
        ScalarCase{call("default", {lit(I(5))}), N(), "5"}, ScalarCase{call("default", {lit(I(5))}), I(1), "1"},
        ScalarCase{call("link"), T("x"), "\"x\""},
        ScalarCase{call("upper"), frame({"a", "b"}, {{I(1), I(2)}, {I(3), I(4)}, {I(5), I(6)}}), "null",
                   "upper: a frame 3\u00d72 is a table; '| @' reads its rows, '| %' its columns"},
        ScalarCase{call("upper"), T("a"), "\"A\""},
        ScalarCase{call("xml"), I(1), "1", "command 'xml' has no implementation"},
        ScalarCase{call("nosuch"), T("t"), "\"t\"", "command 'nosuch' has no implementation"},
        ScalarCase{call("csv"), I(1), "null",
                   "csv: on the plain pipe 'csv' renders a table value, not a number; over a stream of records "
                   "write '@| csv'"},
        ScalarCase{call("csv", {CommandArg{ArgNamed{"delimiter", T(";")}}}),
                   frame({"a", "b"}, {{I(1), T("x;y")}}), "\"a;b\n1;\\\"x;y\\\"\""},
        ScalarCase{call("pretty", {lit(T("b"))}), frame({"a", "b"}, {{I(1), T("x")}}), "\"b\n-\nx\""}));

}  // namespace
}  // namespace tolvo
