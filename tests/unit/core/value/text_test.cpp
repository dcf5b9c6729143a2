#include "core/value/text.h"

#include "core/value/json_lines.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace tolvo::text_test {
namespace {

Value I(int64_t n) { return Value::make_int(n); }
Value F(double f) { return Value::make_float(f); }
Value T(const char* s) { return Value::make_text(s); }
Value L(ValueList items) { return Value::make_list(std::move(items)); }
Value R(Record entries) { return Value::make_record(std::move(entries)); }

struct FloatCase {
  double value;
  const char* text;
};

class FormatFloat : public ::testing::TestWithParam<FloatCase> {};

TEST_P(FormatFloat, FollowsTheOneRule) { EXPECT_EQ(format_float(GetParam().value), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(
    Cases, FormatFloat,
    ::testing::Values(
        FloatCase{0.1, "0.1"}, FloatCase{100.0, "100"}, FloatCase{3.0, "3"},
        FloatCase{123456.789, "123456.789"}, FloatCase{1e15, "1000000000000000"},
        FloatCase{9.5e15, "9500000000000000"}, FloatCase{1e16, "1e+16"},
        FloatCase{1.5e-5, "1.5e-05"}, FloatCase{0.00001, "1e-05"}, FloatCase{0.0001, "0.0001"},
        FloatCase{0.00012, "0.00012"}, FloatCase{1.5e-7, "1.5e-07"}, FloatCase{1e100, "1e+100"},
        FloatCase{-2.5e20, "-2.5e+20"}, FloatCase{1e-300, "1e-300"},
        FloatCase{5e-324, "5e-324"}, FloatCase{0.0, "0"}, FloatCase{-0.0, "-0"},
        FloatCase{-1.25, "-1.25"}, FloatCase{15000, "15000"}, FloatCase{1.0 / 3, "0.3333333333333333"},
        FloatCase{std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        FloatCase{std::numeric_limits<double>::quiet_NaN(), "nan"},
        FloatCase{-std::numeric_limits<double>::quiet_NaN(), "nan"},
        FloatCase{std::numeric_limits<double>::infinity(), "inf"},
        FloatCase{-std::numeric_limits<double>::infinity(), "-inf"}));

// Random bit patterns: every finite float's text reads back to the same float, and a
// positional text holds no exponent.
void expect_reads_back(std::string (*format)(double), std::uint64_t seed, bool positional) {
  std::mt19937_64 gen(seed);
  for (int i = 0; i < 20000; ++i) {
    uint64_t bits = gen();
    double f;
    std::memcpy(&f, &bits, sizeof f);
    if (!std::isfinite(f)) continue;
    std::string text = format(f);
    if (positional) {
      ASSERT_EQ(text.find_first_of("eE"), std::string::npos) << text;
    }
    double back = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), back);
    ASSERT_EQ(r.ptr, text.data() + text.size()) << text;
    ASSERT_EQ(std::memcmp(&back, &f, sizeof f), 0) << text;
  }
}

TEST(FormatFloat, ReadsBackToTheSameFloat) { expect_reads_back(&format_float, 7, false); }

struct PlainCase {
  double value;
  std::string text;
};

class FormatFloatPlain : public ::testing::TestWithParam<PlainCase> {};

TEST_P(FormatFloatPlain, ShortestDigitsThenZeros) { EXPECT_EQ(format_float_plain(GetParam().value), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(
    Cases, FormatFloatPlain,
    ::testing::Values(
        PlainCase{0.0, "0"}, PlainCase{-0.0, "-0"}, PlainCase{2.5, "2.5"}, PlainCase{-1.25, "-1.25"},
        PlainCase{1e21, "1000000000000000000000"}, PlainCase{1e23, "100000000000000000000000"},
        PlainCase{-1e23, "-100000000000000000000000"}, PlainCase{1.5e22, "15000000000000000000000"},
        PlainCase{1e16, "10000000000000000"}, PlainCase{123456.789, "123456.789"},
        PlainCase{1e-7, "0.0000001"}, PlainCase{1.5e-7, "0.00000015"}, PlainCase{0.1, "0.1"},
        PlainCase{5e-324, "0." + std::string(323, '0') + "5"},
        PlainCase{std::numeric_limits<double>::max(), "17976931348623157" + std::string(292, '0')},
        PlainCase{std::numeric_limits<double>::infinity(), "inf"},
        PlainCase{std::numeric_limits<double>::quiet_NaN(), "nan"}));

TEST(FormatFloatPlain, ReadsBackToTheSameFloat) { expect_reads_back(&format_float_plain, 11, true); }

TEST(QuoteString, EscapesOnlyTheFourCases) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"a\\b", R"x("a\\b")x"}, {"${x}", R"x("\${x}")x"}, {"f(,)", R"x("f\(,)")x"},
      {"$x", R"x("$x")x"},     {"(a)", R"x("(a)")x"},    {"{x}", R"x("{x}")x"},
      {"say \"hi\"", R"x("say \"hi\"")x"}, {"a\nb\t", "\"a\nb\t\""}, {"", "\"\""},
      {"$", "\"$\""},        {"(", "\"(\""},
  };
  for (const Case& c : cases) EXPECT_EQ(quote_string(c.in), c.out) << c.in;
}

TEST(RenderName, BareOrQuoted) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"x", "x"},          {"_y", "_y"},           {"a b", "\"a b\""}, {"", "\"\""},
      {".1", ".1"},        {".23", ".23"},         {".", "\".\""},     {".a", "\".a\""},
      {"1a", "\"1a\""},    {"a-b", "\"a-b\""},     {"a1", "a1"},       {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
      {"x\xD9\xA1", "x\xD9\xA1"},  // an Arabic-Indic digit after a letter
      {"\xE2\x85\xA0", "\xE2\x85\xA0"},  // ROMAN NUMERAL ONE is alphabetic
      {"\xFF", "\"\xFF\""},
  };
  for (const Case& c : cases) EXPECT_EQ(render_name(c.in), c.out) << c.in;
}

class FakeLibrary final : public LibraryObject {
 public:
  explicit FakeLibrary(std::optional<Value> plain) : plain_(std::move(plain)) {}
  std::string describe() const override { return "a model"; }
  std::string display_text() const override { return "model \"m\""; }
  std::optional<Value> plain_value() const override { return plain_; }

 private:
  std::optional<Value> plain_;
};

Quantity km42() {
  Quantity q;
  q.magnitude = 42000;
  q.unit = "m";
  q.written = QuantityWritten{42, "km"};
  return q;
}

TableBody frame() {
  return TableBody{{{I(1), I(2)}, {I(3), I(4)}}, std::vector<std::string>{"a", "b"}};
}

// The forms of one value: display, literal, output, JSON.
struct FormsCase {
  const char* what;
  Value value;
  const char* display;
  const char* literal;
  const char* output;
  const char* json;
};

class Forms : public ::testing::TestWithParam<FormsCase> {};

TEST_P(Forms, OfEveryVariant) {
  const FormsCase& c = GetParam();
  EXPECT_EQ(value_display(c.value), c.display) << c.what;
  EXPECT_EQ(value_literal(c.value), c.literal) << c.what;
  EXPECT_EQ(value_to_string(c.value), c.output) << c.what;
  EXPECT_EQ(value_json_text(c.value), c.json) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Forms,
    ::testing::Values(
        FormsCase{"null", Value(), "", "null", "", "null"},
        FormsCase{"bool", Value::make_bool(true), "true", "true", "true", "true"},
        FormsCase{"int", I(-12), "-12", "-12", "-12", "-12"},
        FormsCase{"float", F(2.5), "2.5", "2.5", "2.5", "2.5"},
        FormsCase{"whole float", F(3.0), "3", "3", "3", "3"},
        FormsCase{"big float", F(1e16), "1e+16", "1e+16", "1e+16", "1e+16"},
        FormsCase{"negative zero", F(-0.0), "-0", "-0", "-0", "-0"},
        FormsCase{"nan", F(std::nan("")), "nan", "nan", "nan", "null"},
        FormsCase{"-inf", F(-std::numeric_limits<double>::infinity()), "-inf", "-inf", "-inf", "null"},
        FormsCase{"text", T("a \"b\"\n\x01\xC3\xA9"), "a \"b\"\n\x01\xC3\xA9",
                  "\"a \\\"b\\\"\n\x01\xC3\xA9\"", "a \"b\"\n\x01\xC3\xA9",
                  "\"a \\\"b\\\"\\n\\u0001\xC3\xA9\""},
        FormsCase{"list", L({T("a"), T("b"), I(3)}), "a, b, 3", "@(\"a\"; \"b\"; 3)",
                  "@(\"a\"; \"b\"; 3)", "[\"a\", \"b\", 3]"},
        FormsCase{"empty list", L({}), "", "@()", "@()", "[]"},
        FormsCase{"null in a list", L({Value(), I(1)}), ", 1", "@(null; 1)", "@(null; 1)",
                  "[null, 1]"},
        FormsCase{"nested list", L({I(1), L({I(2), I(3)})}), "1, 2, 3", "@(1; @(2; 3))",
                  "@(1; @(2; 3))", "[1, [2, 3]]"},
        FormsCase{"nan in a list", L({F(std::nan(""))}), "nan", "@(nan)", "@(nan)", "[null]"},
        FormsCase{"record", R({{"k", T("v")}}), "%(k = \"v\")", "%(k = \"v\")", "%(k = \"v\")",
                  "{\"k\": \"v\"}"},
        FormsCase{"record names", R({{"x", I(1)}, {"_y", I(2)}, {"a b", I(3)}, {"", I(4)}}),
                  "%(x = 1; _y = 2; \"a b\" = 3; \"\" = 4)",
                  "%(x = 1; _y = 2; \"a b\" = 3; \"\" = 4)",
                  "%(x = 1; _y = 2; \"a b\" = 3; \"\" = 4)",
                  "{\"x\": 1, \"_y\": 2, \"a b\": 3, \"\": 4}"},
        FormsCase{"repeated names", R({{"a", I(1)}, {"a", I(2)}}), "%(a = 1; a = 2)",
                  "%(a = 1; a = 2)", "%(a = 1; a = 2)", "{\"a\": 1, \"a\": 2}"},
        FormsCase{"empty record", R({}), "%()", "%()", "%()", "{}"},
        FormsCase{"records table",
                  L({R({{"a", I(1)}, {"b", I(2)}}), R({{"a", I(3)}, {"b", I(4)}})}),
                  "%(a = 1; b = 2), %(a = 3; b = 4)", "@%(@(a; b); %(1; 2); %(3; 4))",
                  "@%(@(a; b); %(1; 2); %(3; 4))", "[{\"a\": 1, \"b\": 2}, {\"a\": 3, \"b\": 4}]"},
        FormsCase{"records in other orders",
                  L({R({{"a", I(1)}, {"b", I(2)}}), R({{"b", I(3)}, {"a", I(4)}})}),
                  "%(a = 1; b = 2), %(b = 3; a = 4)", "@(%(a = 1; b = 2); %(b = 3; a = 4))",
                  "@(%(a = 1; b = 2); %(b = 3; a = 4))",
                  "[{\"a\": 1, \"b\": 2}, {\"b\": 3, \"a\": 4}]"},
        FormsCase{"one record", L({R({{"a", I(1)}})}), "%(a = 1)", "@(%(a = 1))", "@(%(a = 1))",
                  "[{\"a\": 1}]"},
        FormsCase{"empty records", L({R({}), R({})}), "%(), %()", "@(%(); %())", "@(%(); %())",
                  "[{}, {}]"},
        FormsCase{"frame", Value::make_table(frame()), "#(@(a; b); %(1; 2); %(3; 4))",
                  "#(@(a; b); %(1; 2); %(3; 4))", "#(@(a; b);\n  %(1; 2);\n  %(3; 4))",
                  "[{\"a\": 1, \"b\": 2}, {\"a\": 3, \"b\": 4}]"},
        FormsCase{"array", Value::make_table(TableBody{{{I(1), T("x")}}, std::nullopt}),
                  "#(%(1; \"x\"))", "#(%(1; \"x\"))", "#(%(1; \"x\"))", "[[1, \"x\"]]"},
        FormsCase{"one-cell array", Value::make_table(TableBody{{{I(1)}, {I(2)}}, std::nullopt}),
                  "#(%(1); %(2))", "#(%(1); %(2))", "#(%(1);\n  %(2))", "[1, 2]"},
        FormsCase{"empty table", Value::make_table(TableBody{}), "#()", "#()", "#()", "[]"},
        FormsCase{"frame without rows",
                  Value::make_table(TableBody{{}, std::vector<std::string>{"a b"}}),
                  "#(@(\"a b\"))", "#(@(\"a b\"))", "#(@(\"a b\"))", "[]"},
        FormsCase{"instant", Value::make_instant({1715904000, 0, int16_t{0}}),
                  "2024-05-17T00:00:00Z", "2024-05-17T00:00:00Z", "2024-05-17T00:00:00Z",
                  "\"2024-05-17T00:00:00Z\""},
        FormsCase{"duration", Value::make_duration({5400, 0}), "PT1H30M", "PT1H30M", "PT1H30M",
                  "\"PT1H30M\""},
        FormsCase{"period", Value::make_period({1714521600, Grain::Month}), "2024-05", "2024-05",
                  "2024-05", "\"2024-05\""},
        FormsCase{"written quantity", Value::make_quantity(km42()), "42 km", "42 km", "42 km",
                  "\"42 km\""},
        FormsCase{"bytes", bytes_quantity(1024), "1024 B", "1024 B", "1024 B", "\"1024 B\""},
        FormsCase{"library", Value::make_library(std::make_shared<FakeLibrary>(std::nullopt)),
                  "model \"m\"", "model \"m\"", "model \"m\"", "\"model \\\"m\\\"\""},
        FormsCase{"library with a plain value",
                  Value::make_library(std::make_shared<FakeLibrary>(L({I(1)}))), "model \"m\"",
                  "model \"m\"", "model \"m\"", "[1]"}));

TEST(TableLiteral, OneLineAndLines) {
  EXPECT_EQ(table_literal(frame()), "#(@(a; b); %(1; 2); %(3; 4))");
  EXPECT_EQ(table_literal_lines(frame()), "#(@(a; b);\n  %(1; 2);\n  %(3; 4))");
  TableBody one{{{I(1), I(2)}}, std::nullopt};
  EXPECT_EQ(table_literal_lines(one), "#(%(1; 2))");
  // A table nested in a list keeps the one-line form in the output form.
  EXPECT_EQ(value_to_string(L({Value::make_table(frame())})), "@(#(@(a; b); %(1; 2); %(3; 4)))");
}

TEST(JsonString, EscapesControlsAndKeepsUnicode) {
  EXPECT_EQ(json_string("a\"b\\c\n\r\t\x1f\x7f\xE2\x82\xAC"),
            "\"a\\\"b\\\\c\\n\\r\\t\\u001f\x7f\xE2\x82\xAC\"");
}

// Each byte that needs an escape, at every place around the eight-byte words a text is scanned
// in, with plain text on both sides: only that byte is escaped, and what stands around it is kept.
TEST(JsonString, EscapesAByteAtAnyPlace) {
  struct Escape {
    char byte;
    const char* written;
  } escapes[] = {{'"', "\\\""}, {'\\', "\\\\"}, {'\n', "\\n"}, {'\r', "\\r"}, {'\t', "\\t"},
                 {'\x00', "\\u0000"}, {'\x01', "\\u0001"}, {'\x08', "\\u0008"}, {'\x0c', "\\u000c"},
                 {'\x1f', "\\u001f"}};
  for (const Escape& e : escapes) {
    std::vector<std::size_t> befores = {4090, 4095, 4096, 5000};  // texts longer than those written at once
    for (std::size_t before = 0; before <= 17; ++before) befores.push_back(before);
    for (std::size_t before : befores) {
      for (std::size_t after : {0, 1, 7, 8, 9}) {
        std::string text = std::string(before, 'a') + e.byte + std::string(after, 'b');
        std::string expected = "\"" + std::string(before, 'a') + e.written + std::string(after, 'b') + "\"";
        EXPECT_EQ(json_string(text), expected) << int(e.byte) << " after " << before;
      }
    }
  }
}

// Bytes next to those escaped, and every byte from 0x20 up (non-ASCII among them, U+2028 as
// its three bytes), are written as they are, however long the text.
TEST(JsonString, WritesOtherBytesUnchanged) {
  struct Case {
    std::string text;
    std::string json;
  } cases[] = {
      {" !#[]^~\x7f", "\" !#[]^~\x7f\""},
      {"line\xE2\x80\xA8sep\xE2\x80\xA9par", "\"line\xE2\x80\xA8sep\xE2\x80\xA9par\""},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"\xEF\xBF\xBD", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\\\"\xEF\xBF\xBD\""},
      {"\x80\xBF\xC0\xFF\xA2\xDC\xE0\xA0", "\"\x80\xBF\xC0\xFF\xA2\xDC\xE0\xA0\""},
      {"\"\"\\\\", "\"\\\"\\\"\\\\\\\\\""},
      {"", "\"\""},
  };
  for (const Case& c : cases) EXPECT_EQ(json_string(c.text), c.json) << c.text;
  std::string all;
  for (int b = 0x20; b < 0x100; ++b)
    if (b != '"' && b != '\\') all += static_cast<char>(b);
  EXPECT_EQ(json_string(all), "\"" + all + "\"");
  for (int times : {2, 20}) {
    std::string repeated;
    for (int i = 0; i < times; ++i) repeated += all;
    std::string appended = "x";
    append_json_string(repeated, appended);
    EXPECT_EQ(appended, "x\"" + repeated + "\"") << times;
  }
}

// A float's text and JSON take the positional form when the exponent of its shortest digits lies
// in -4 to 15; the floats about the bounds of that form and random bit patterns of every magnitude.
TEST(JsonFloat, IsTheFloatsText) {
  std::vector<double> floats = {0.0, -0.0, 1e-4, -1e-4, 1e16, -1e16, 9999999999999998.0, 1e15, 0.1,
                                5e-324, std::numeric_limits<double>::max(), std::numeric_limits<double>::min()};
  for (double bound : {1e-4, 1e16, 1e-5, 1e15}) {
    double below = bound, above = bound;
    for (int i = 0; i < 4; ++i) {
      below = std::nextafter(below, 0.0);
      above = std::nextafter(above, std::numeric_limits<double>::infinity());
      floats.insert(floats.end(), {below, above, -below, -above});
    }
  }
  std::mt19937_64 random(20261231);
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t bits = random();
    double f;
    std::memcpy(&f, &bits, sizeof f);
    if (std::isfinite(f)) floats.push_back(f);
  }
  for (int i = 0; i < 2000; ++i) floats.push_back(std::ldexp(static_cast<double>(random() % 1000000), -int(random() % 80)));
  for (double f : floats) {
    // The form is chosen by the exponent of the shortest digits.
    char sci[64], fixed[400];
    const char* sci_end = std::to_chars(sci, sci + sizeof sci, f, std::chars_format::scientific).ptr;
    const std::string_view digits(sci, static_cast<std::size_t>(sci_end - sci));
    int exponent = 0;
    const std::string_view exp_text = digits.substr(digits.find('e') + 1);
    std::from_chars(exp_text.data() + (exp_text[0] == '+'), exp_text.data() + exp_text.size(), exponent);
    std::string expected(digits);
    if (f == 0.0 || (exponent >= -4 && exponent <= 15))
      expected.assign(fixed, std::to_chars(fixed, fixed + sizeof fixed, f, std::chars_format::fixed).ptr);
    ASSERT_EQ(format_float(f), expected) << std::hexfloat << f;
    ASSERT_EQ(value_json_text(F(f)), expected) << std::hexfloat << f;
  }
}

// Values of every shape written as JSON Lines, one by one as they come or joined at once: the text
// is the values' JSON (by the writer that writes any value) joined by the separator, whether the
// count told beforehand is right, too low or too high.
TEST(JsonLines, AreEachValuesJson) {
  const Value instant = Value::make_instant({1715904000, 0, int16_t{0}});
  const std::vector<Value> shapes = {
      R({{"id", I(1)}, {"name", T("a \"b\"\n")}}),
      R({{"x", F(-0.0)}, {"y", F(std::nan(""))}, {"z", Value()}, {"w", Value::make_bool(false)}}),
      R({{"nested", L({I(1), R({{"k", T("\xE2\x80\xA8")}})})}, {"n", I(std::numeric_limits<int64_t>::min())}}),
      R({{"when", instant}, {"t", Value::make_table(frame())}}),
      L({I(1), F(2.5), T("\x01")}),
      L({L({}), R({})}),
      T("plain"),
      I(std::numeric_limits<int64_t>::max()),
      F(1e300),
      Value(),
      instant,
      Value::make_library(std::make_shared<FakeLibrary>(L({I(1)}))),
      R({{"lib", Value::make_library(std::make_shared<FakeLibrary>(std::nullopt))}}),
      R({{"long", Value::make_text(std::string(5000, 'x') + "\"\n")}, {"short", T("\t")}}),
      R({{std::string(4097, 'n'), I(1)}, {"f", F(1.5)}}),
      R({{"a\"b", T("")}, {"", F(-1e-300)}}),
      R({{"tags", L({T("t1"), T("t\n2")})}, {"in", R({{"deep", L({L({R({{"x", F(0.5)}})}), Value()})}})}}),
      L({Value::make_table(frame()), Value::make_table(TableBody{{{I(1)}, {I(2)}}, std::nullopt})}),
      R({{"lib", Value::make_library(std::make_shared<FakeLibrary>(R({{"k", L({I(1)})}})))}}),
  };
  // Each shape reached below the depth written part by part is written by the work stack: the
  // same text either way.
  for (const Value& shape : shapes) {
    Value wrapped = shape;
    for (int i = 0; i < 70; ++i) wrapped = L({std::move(wrapped)});
    EXPECT_EQ(json_text(wrapped), std::string(70, '[') + json_text(shape) + std::string(70, ']'));
  }
  std::vector<Value> values;
  for (int i = 0; i < 300; ++i) values.push_back(shapes[static_cast<std::size_t>(i * 7) % shapes.size()]);
  for (std::string_view separator : {"\n", ", "}) {
    std::string expected;
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i) expected += separator;
      expected += value_json_text(values[i]);
    }
    EXPECT_EQ(json_joined(values, separator), expected);
    for (std::size_t told : {std::size_t{0}, std::size_t{10}, values.size(), values.size() * 50}) {
      JsonLinesText lines(told, separator);
      for (const Value& value : values) lines.add(value);
      EXPECT_EQ(std::move(lines).take(), expected) << told;
      JsonLinesText opened(told, separator, "[");
      for (const Value& value : values) opened.add(value);
      EXPECT_EQ(std::move(opened).take(), "[" + expected) << told;
    }
  }
  EXPECT_EQ(json_joined({}, "\n"), "");
  // Room made for long values seen first is given back when the rest are short.
  JsonLinesText shortening(10000);
  std::string expected;
  for (int i = 0; i < 10000; ++i) {
    const Value value = i < 200 ? Value::make_text(std::string(1000, 's')) : I(i);
    shortening.add(value);
    expected += (i ? "\n" : "") + value_json_text(value);
  }
  const std::string taken = std::move(shortening).take();
  EXPECT_EQ(taken, expected);
  EXPECT_LE(taken.capacity(), taken.size() + taken.size() / 2 + 32) << taken.size();
}

// A record written from its field heads and its values is the record as `add` writes it; one
// holding a value of another shape is left to `add`, nothing written.
TEST(JsonLines, RecordsFromFieldHeadsAreTheRecordsJson) {
  const Value instant = Value::make_instant({1715904000, 0, int16_t{0}});
  const std::vector<Value> records = {
      R({{"id", I(1)}, {"name", T("a \"b\"\n")}}),
      R({{"x", F(-0.0)}, {"y", F(std::nan(""))}, {"z", Value()}, {"w", Value::make_bool(true)}}),
      R({{"inf", F(-HUGE_VAL)}, {"n", I(std::numeric_limits<int64_t>::min())}, {"when", instant}}),
      R({{"long", Value::make_text(std::string(5000, 'x') + "\"\n")}, {"short", T("\t\xE2\x80\xA8")}}),
      R({{std::string(4097, 'n'), I(1)}, {"f", F(1.5)}}),
      R({{"a\"b\x01", T("")}, {"", F(-1e-300)}}),
      R({{"wide", Value::make_text(std::string(70000, 'w'))}, {"i", I(-7)}}),
      R({{"id", I(2)}, {"list", L({I(1)})}}),
      R({{"t", Value::make_table(frame())}}),
      R({{"lib", Value::make_library(std::make_shared<FakeLibrary>(std::nullopt))}}),
  };
  for (const std::size_t told : {std::size_t{0}, std::size_t{200}}) {
    JsonLinesText by_fields(told), by_record(told);
    for (int round = 0; round < 20; ++round)
      for (const Value& record : records) {
        const std::vector<std::string> heads = json_record_heads(record.as_record());
        std::vector<const Value*> values;
        for (const RecordEntry& entry : record.as_record()) values.push_back(&entry.value);
        const bool plain = std::none_of(values.begin(), values.end(), [](const Value* v) {
          return v->is_list() || v->is_record() || v->is_table() || v->is_library();
        });
        EXPECT_EQ(by_fields.add_fields(heads, values), plain) << json_text(record);
        if (!plain) by_fields.add(record);
        by_record.add(record);
      }
    EXPECT_EQ(std::move(by_fields).take(), std::move(by_record).take()) << told;
  }
}

// A value nested far deeper than a call stack could follow is written whole, as the writer
// writes it: lists in records in lists, a hundred thousand deep.
TEST(JsonLines, WriteDeepValuesWhole) {
  Value deep = T("bottom");
  for (int i = 0; i < 100000; ++i) deep = i % 2 ? L({std::move(deep), I(i)}) : R({{"in", std::move(deep)}});
  const std::vector<Value> values = {deep, I(1), deep};
  const std::string one = value_json_text(deep);
  EXPECT_EQ(json_joined(values, "\n"), one + "\n1\n" + one);
}

// A value's JSON kept as a text holds about its own size, not the room its longest literal
// could have taken.
TEST(JsonText, HoldsAboutItsOwnSize) {
  const std::vector<Value> values = {
      Value::make_text(std::string(1000, 'a')),
      Value::make_text(std::string(300, 'a') + "\n"),
      R({{"id", I(1)}, {"name", Value::make_text(std::string(200, 'n'))}, {"note", T("x")}, {"r", F(0.5)}}),
      R({{"in", R({{"t", Value::make_text(std::string(500, 'q'))}})}}),
      L({Value::make_text(std::string(400, 'l')), I(2)}),
  };
  for (const Value& value : values) {
    const std::string json = json_text(value);
    EXPECT_LE(json.capacity(), 2 * json.size() + 32) << json.size();
  }
  // A wide record of texts, each written at once, appended to a text of its own.
  Record wide;
  for (int i = 0; i < 20; ++i) wide.push_back({"f" + std::to_string(i), Value::make_text(std::string(4000, 'w'))});
  std::string appended;
  append_json(R(wide), appended);
  EXPECT_EQ(appended, value_json_text(R(wide)));
  EXPECT_LE(appended.capacity(), 3 * appended.size()) << appended.size();
  const std::string a(100, 'a'), b(1000, 'b'), c(5000, 'c');
  const std::pair<std::string, std::string> literals[] = {
      {a, "\"" + a + "\""}, {b + "\t", "\"" + b + "\\t\""}, {c, "\"" + c + "\""}};
  for (const auto& [text, expected] : literals) {
    const std::string literal = json_string(text);
    EXPECT_EQ(literal, expected);
    EXPECT_LE(literal.capacity(), 2 * literal.size() + 32) << literal.size();
  }
}

TEST(ValueDisplay, AppendsToTheSink) {
  std::string out = "x=";
  value_display(I(5), out);
  EXPECT_EQ(out, "x=5");
}

TEST(ValueText, DeepNestingDoesNotRecurse) {
  Value v = I(0);
  for (int i = 0; i < 100000; ++i) v = L({std::move(v)});
  std::string literal = value_literal(v);
  EXPECT_EQ(literal.size(), 100000u * 3 + 1);
  EXPECT_EQ(value_display(v), "0");
  EXPECT_EQ(value_json_text(v).size(), 100000u * 2 + 1);
}

}  // namespace
}  // namespace tolvo::text_test
