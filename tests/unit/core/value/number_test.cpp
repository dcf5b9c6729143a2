#include "core/value/number.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace tolvo {
namespace {

// Expected reading: kind 'i' Int, 'f' Float, 'n' none.
struct NumberCase {
  const char* text;
  bool decimal_comma;
  char kind;
  int64_t i;
  double f;
};

class ParseNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ParseNumber, ReadsTheWrittenForm) {
  const NumberCase& c = GetParam();
  std::optional<Value> got = parse_number_value(c.text, c.decimal_comma);
  switch (c.kind) {
    case 'n': EXPECT_FALSE(got) << "text: [" << c.text << "]"; break;
    case 'i':
      ASSERT_TRUE(got && got->is_int()) << "text: [" << c.text << "]";
      EXPECT_EQ(got->as_int(), c.i) << c.text;
      break;
    case 'f':
      ASSERT_TRUE(got && got->is_float()) << "text: [" << c.text << "]";
      if (std::isnan(c.f)) EXPECT_TRUE(std::isnan(got->as_float()));
      else EXPECT_EQ(got->as_float(), c.f) << c.text;
      break;
  }
}

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr int64_t max64 = std::numeric_limits<int64_t>::max();

NumberCase I(const char* t, int64_t n) { return {t, false, 'i', n, 0}; }
NumberCase F(const char* t, double f) { return {t, false, 'f', 0, f}; }
NumberCase N(const char* t) { return {t, false, 'n', 0, 0}; }
NumberCase CI(const char* t, int64_t n) { return {t, true, 'i', n, 0}; }
NumberCase CF(const char* t, double f) { return {t, true, 'f', 0, f}; }
NumberCase CN(const char* t) { return {t, true, 'n', 0, 0}; }

INSTANTIATE_TEST_SUITE_P(
    DecimalPoint, ParseNumber,
    ::testing::Values(
        I("42", 42), F("42.0", 42), F("4.2e1", 42), F("42.", 42),
        F("9223372036854775808", 9223372036854775808.0), N("1e400"),
        I("1,234,567", 1234567), I("1 234 567", 1234567), I("1\xC2\xA0" "234\xC2\xA0" "567", 1234567),
        I("1'234'567", 1234567), I("1\xE2\x80\x99" "234\xE2\x80\x99" "567", 1234567),
        I("1\xE2\x80\xAF" "234", 1234), N("12,34"), N("1234,567"), N("1,,234"), N(",123"),
        N("1,234,"), N("1,5"), F("1.5", 1.5), F(".5", 0.5), F("-.5", -0.5), F("5.", 5), N("."),
        N("-"), N(""), N("+"), N("abc"), F("1,234.5", 1234.5), N("1,234.567,8"), F("1e3", 1000),
        F("1E3", 1000), N("1e"), N("1e+"), F("1e+5", 100000), F("2.5e-3", 0.0025), I("007", 7),
        I("-0", 0), I("+5", 5), I("\t42", 42), I(" 42 ", 42), I("\xE3\x80\x80" "7\xE2\x80\xA8", 7),
        I("9223372036854775807", max64), I("-9223372036854775808", std::numeric_limits<int64_t>::min()),
        F("-9223372036854775809", -9223372036854775809.0), N("1e309"), F("-inf", -inf),
        F("inf", inf), F("nan", std::nan("")), N("+inf"), N("Inf"), N("NaN"), N("infinity"),
        N("1_000"), N("1.000.000"), N("\xEF\xBC\x91"), N("\xD9\xA1"), N("5 km"), N(".e5"),
        F("1e-400", 0.0), F("-1e-400", -0.0), N("1.2.3"), N("1 ,234"), F("+1.25", 1.25),
        F("-12.50", -12.5), F("0.1", 0.1), F("123456789012345678901234567890.5", 123456789012345678901234567890.5),
        N("1.5x"), F("-1.", -1),
        N("e5"), N("x1"), N("Z"),
        F(" inf", inf), F("-inf\t", -inf), F(" nan ", std::nan("")), I("\n7", 7), N("-x"), N("+.")));

INSTANTIATE_TEST_SUITE_P(DecimalComma, ParseNumber,
                         ::testing::Values(CF("1.234,5", 1234.5), CF("1,5", 1.5), CN("1.5"),
                                           CF("1 234,5", 1234.5), CI("1.234.567", 1234567),
                                           CF(",5", 0.5), CN("1,234,5"), CF("1,5e2", 150),
                                           CN(".5"), CF(" -,5", -0.5), CN("a,5")));

// Decimals of up to 15 digits read by their own road; every one must give the double that the
// correctly rounding reader gives, sign of zero included.
TEST(ParseNumber, ShortDecimalsReadAsTheGeneralReader) {
  std::uint64_t state = 12345;
  for (int n = 0; n < 200000; ++n) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    const int digits = 2 + static_cast<int>((state >> 60) % 14);
    const int point = 1 + static_cast<int>((state >> 50) % static_cast<std::uint64_t>(digits - 1));
    std::string text = (state >> 49) % 2 ? "-" : "";
    std::uint64_t mantissa = state >> 8;
    for (int d = 0; d < digits; ++d, mantissa /= 10) {
      if (d == point) text += '.';
      text += static_cast<char>('0' + mantissa % 10);
    }
    double want = 0;
    std::from_chars(text.data(), text.data() + text.size(), want);
    const std::optional<Value> got = parse_number_value(text, false);
    ASSERT_TRUE(got && got->is_float()) << text;
    const double read = got->as_float();
    EXPECT_EQ(std::memcmp(&want, &read, sizeof want), 0) << text;
  }
  EXPECT_TRUE(std::signbit(parse_number_value("-0.000", false)->as_float()));
}

TEST(NormalizeNumberText, WritesThePlainForm) {
  struct Case {
    const char* text;
    bool comma;
    const char* plain;  // nullptr: none
  } cases[] = {
      {"1,234.5", false, "1234.5"}, {".5", false, "0.5"},       {"-.5e+3", false, "-0.5e+3"},
      {"5.", false, "5."},          {"1.234,5", true, "1234.5"}, {"+1E7", false, "+1e7"},
      {" 42", false, nullptr},      {"42 ", false, nullptr},     {"1'000'000", false, "1000000"},
  };
  for (const Case& c : cases) {
    std::optional<std::string> got = normalize_number_text(c.text, c.comma);
    if (!c.plain) {
      EXPECT_FALSE(got) << c.text;
    } else {
      ASSERT_TRUE(got) << c.text;
      EXPECT_EQ(*got, c.plain);
    }
  }
}

TEST(LocaleDecimalComma, KnowsTheConventions) {
  using enum DecimalConvention;
  struct Case {
    const char* tag;
    DecimalConvention want;
  } cases[] = {
      {"de", DecimalComma},          {"DE", DecimalComma},        {"de-AT", DecimalComma},
      {"de_AT", DecimalComma},       {"de-CH", DecimalPoint},     {"de_ch", DecimalPoint},
      {"en-ZA", DecimalComma},       {"en-GB", DecimalPoint},     {"fil", DecimalPoint},
      {"fil-PH", DecimalPoint},      {"filx", NoConvention},      {"xx", NoConvention},
      {"", NoConvention},            {"mt", DecimalPoint},        {"fr-CA", DecimalComma},
      {"es_MX", DecimalPoint},       {"pt-MZ", DecimalComma},     {"co", DecimalComma},
      {"de-CH-1996", DecimalComma},  // only the five-character tag decides alone
      // A POSIX code set or modifier does not change the answer.
      {"en_ZA.UTF-8", DecimalComma}, {"de_CH.UTF-8", DecimalPoint}, {"de_CH@euro", DecimalPoint},
      {"fr_FR.UTF-8@euro", DecimalComma}, {"C.UTF-8", NoConvention}, {"en_US.UTF-8", DecimalPoint},
  };
  for (const Case& c : cases) EXPECT_EQ(locale_decimal_comma(c.tag), c.want) << c.tag;
}

}  // namespace
}  // namespace tolvo
