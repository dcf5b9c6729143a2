#include "core/time/time_pattern.h"

#include <gtest/gtest.h>

#include <limits>

namespace tolvo::time_pattern_test {
namespace {

// 2024-03-05T14:07:09Z, a Tuesday.
const int64_t kTuesday = days_from_civil(2024, 3, 5) * 86400 + 14 * 3600 + 7 * 60 + 9;

int64_t at(int64_t year, uint32_t month, uint32_t day, int64_t hour = 0, int64_t minute = 0) {
  return days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60;
}

struct WriteCase {
  const char* pattern;
  int64_t secs;
  std::optional<int16_t> offset;
  const char* locale;
  const char* text;
};

class WritePattern : public testing::TestWithParam<WriteCase> {};

TEST_P(WritePattern, Writes) {
  const WriteCase& c = GetParam();
  const CalendarNames* names = calendar_names(c.locale);
  ASSERT_NE(names, nullptr) << c.locale;
  EXPECT_EQ(format_time_pattern(c.pattern, c.secs, 0, c.offset, *names), c.text) << c.pattern;
}

INSTANTIATE_TEST_SUITE_P(
    Directives, WritePattern,
    testing::Values(
        WriteCase{"%Y-%m-%dT%H:%M:%S", kTuesday, {}, "", "2024-03-05T14:07:09"},
        WriteCase{"%d %B %Y", kTuesday, {}, "en", "05 March 2024"},
        WriteCase{"%a %A %b %B", kTuesday, {}, "", "Tue Tuesday Mar March"},
        WriteCase{"%e|%j|%V|%G|%g|%u|%w|%C|%y|%D|%F|%R|%T|%p|%I|%Z|%z", kTuesday, {}, "",
                  " 5|065|10|2024|24|2|2|20|24|03/05/24|2024-03-05|14:07|14:07:09|PM|02|UTC|+0000"},
        WriteCase{"%%|%n|%t|%q|%E|%", kTuesday, {}, "", "%|\n|\t|%q|%E|%"},
        WriteCase{"%Z %z %H:%M", kTuesday, 330, "", " +0530 19:37"},
        WriteCase{"%s", kTuesday, 330, "", "1709647629"},
        WriteCase{"%Z %z", kTuesday, 0, "", "UTC +0000"},
        WriteCase{"%z", kTuesday, -90, "", "-0130"},
        WriteCase{"%Y %G %V %j", at(2024, 12, 30), {}, "", "2024 2025 01 365"},
        WriteCase{"%Y|%C|%y", at(-2, 6, 1), {}, "", "-002|-1|98"},
        WriteCase{"%p %I", at(2024, 1, 1, 0, 30), {}, "", "AM 12"},
        WriteCase{"%p %I", at(2024, 1, 1, 12, 30), {}, "", "PM 12"},
        WriteCase{"%s", -1, {}, "", "-1"},
        // The whole 64-bit range has a civil date.
        WriteCase{"%F %T %s", std::numeric_limits<int64_t>::max(), {}, "",
                  "292277026596-12-04 15:30:07 9223372036854775807"},
        WriteCase{"%F", std::numeric_limits<int64_t>::min(), 60, "", "-292277022657-01-27"}));

INSTANTIATE_TEST_SUITE_P(
    Names, WritePattern,
    testing::Values(
        WriteCase{"%d %B %Y", kTuesday, {}, "ru", "05 марта 2024"},
        WriteCase{"%B %Y", kTuesday, {}, "ru_RU.UTF-8", "март 2024"},
        WriteCase{"%e %B | %b", kTuesday, {}, "RU", " 5 марта | мар."},
        WriteCase{"%b %B", kTuesday, {}, "ru", "март март"},
        WriteCase{"%A %a %B %b", kTuesday, {}, "pt-BR", "terça-feira ter. março mar."},
        WriteCase{"%A %a", at(2024, 3, 9), {}, "pt", "sábado sáb."},
        WriteCase{"%A %a %d. %B %b", kTuesday, {}, "de-DE", "Dienstag Di. 05. März März"},
        WriteCase{"%A %B", at(2024, 3, 10), {}, "zh", "星期日 三月"},
        WriteCase{"%A %a %B", kTuesday, {}, "ja", "火曜日 火 3月"},
        WriteCase{"%A %B", kTuesday, {}, "ar", "الثلاثاء مارس"},
        WriteCase{"%A %b", kTuesday, {}, " tr ", "salı Mar"},
        WriteCase{"%A %B %b", kTuesday, {}, "it@euro", "martedì marzo mar"},
        WriteCase{"%a %b", kTuesday, {}, "fr", "mar. mars"},
        WriteCase{"%A %b", kTuesday, {}, "es", "martes mar"}));

struct ReadCase {
  const char* text;
  const char* pattern;
  const char* locale;
  std::optional<int64_t> secs;
  std::optional<int16_t> offset = {};
};

class ReadPattern : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadPattern, Reads) {
  const ReadCase& c = GetParam();
  const CalendarNames* names = calendar_names(c.locale);
  ASSERT_NE(names, nullptr);
  std::optional<Instant> got = parse_time_pattern(c.text, c.pattern, *names);
  ASSERT_EQ(got.has_value(), c.secs.has_value()) << c.text << " under " << c.pattern;
  if (!got) return;
  EXPECT_EQ(got->secs, *c.secs) << c.text << " under " << c.pattern;
  EXPECT_EQ(got->nanos, 0u);
  EXPECT_EQ(got->offset, c.offset) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, ReadPattern,
    testing::Values(
        ReadCase{"2024-03-05T10:20:30", "%Y-%m-%dT%H:%M:%S", "", at(2024, 3, 5, 10, 20) + 30},
        ReadCase{"2024-3-5", "%Y-%m-%d", "", at(2024, 3, 5)},
        ReadCase{"05/03/24", "%d/%m/%y", "", at(2024, 3, 5)},
        ReadCase{"03/05/68", "%D", "", at(2068, 3, 5)},
        ReadCase{"03/05/70", "%D", "", at(1970, 3, 5)},
        ReadCase{"10:20", "%R", "", at(1970, 1, 1, 10, 20)},
        ReadCase{"20", "%C", "", at(2070, 1, 1)},
        ReadCase{"19 99", "%C %y", "", at(1999, 1, 1)},
        ReadCase{"", "", "", 0},
        ReadCase{"   ", "", "", 0},
        ReadCase{"20245", "%Y%m", "", at(2024, 5, 1)},
        ReadCase{"10:20:60", "%T", "", at(1970, 1, 1, 10, 21)},
        ReadCase{" 5", "%e", "", at(1970, 1, 5)},
        ReadCase{"2024\t\n", "%Y", "", at(2024, 1, 1)},
        ReadCase{"2024%", "%Y%%", "", at(2024, 1, 1)},
        ReadCase{" 2024", "%Y", "", {}},
        ReadCase{"2024-03-05x", "%F", "", {}},
        ReadCase{"12345", "%Y", "", {}},
        ReadCase{"123", "%m", "", {}},
        ReadCase{"2024-02-30", "%F", "", {}},
        ReadCase{"2024", "%Y%", "", {}},
        ReadCase{"065", "%j", "", {}},
        ReadCase{"25", "%H", "", {}},
        ReadCase{"x", "y", "", {}}));

INSTANTIATE_TEST_SUITE_P(
    ClockAndZone, ReadPattern,
    testing::Values(
        ReadCase{"12 PM", "%I %p", "", at(1970, 1, 1, 12)},
        ReadCase{"12 am", "%I %p", "", 0},
        ReadCase{"1 pm", "%I %p", "", at(1970, 1, 1, 13)},
        ReadCase{"13 pm", "%I %p", "", {}},
        ReadCase{"0 am", "%I %p", "", {}},
        ReadCase{"10 pm", "%H %p", "", at(1970, 1, 1, 10)},
        ReadCase{"86400", "%s", "", 86400},
        ReadCase{"-1", "%s", "", -1},
        ReadCase{"86400 +0100", "%s %z", "", 86400, 60},
        ReadCase{"-62167219200", "%s", "", -62167219200},
        ReadCase{"-62167219201", "%s", "", {}},
        ReadCase{"253402300800", "%s", "", {}},
        ReadCase{"99999999999999999999", "%s", "", {}},
        ReadCase{"00:00 +0530", "%H:%M %z", "", -330 * 60, 330},
        ReadCase{"00:00 +05:30", "%H:%M %z", "", -330 * 60, 330},
        ReadCase{"00:00 Z", "%H:%M %z", "", 0, 0},
        ReadCase{"00:00 z", "%H:%M %z", "", 0, 0},
        ReadCase{"00:00 -5:3", "%H:%M %z", "", 303 * 60, -303},
        ReadCase{"00:00 +24:00", "%H:%M %z", "", {}},
        ReadCase{"00:00 +05", "%H:%M %z", "", {}}));

INSTANTIATE_TEST_SUITE_P(
    Names, ReadPattern,
    testing::Values(
        ReadCase{"Tuesday 5 March 2024", "%A %d %B %Y", "", at(2024, 3, 5)},
        ReadCase{"tue 5 mar 2024", "%a %d %b %Y", "", at(2024, 3, 5)},
        ReadCase{"5March2024", "%d %B %Y", "", at(2024, 3, 5)},
        ReadCase{"5 Sept 2024", "%d %b %Y", "", at(2024, 9, 5)},
        ReadCase{"Friday 5 March 2024", "%A %d %B %Y", "", at(2024, 3, 5)},
        ReadCase{"5 Marc 2024", "%d %B %Y", "", {}},
        ReadCase{"5 января 2024", "%d %B %Y", "ru", at(2024, 1, 5)},
        ReadCase{"5 январь 2024", "%d %B %Y", "ru", at(2024, 1, 5)},
        ReadCase{"5 янв. 2024", "%d %b %Y", "ru", at(2024, 1, 5)},
        ReadCase{"5 ЯНВАРЯ 2024", "%d %B %Y", "ru", at(2024, 1, 5)},
        ReadCase{"5 setiembre 2024", "%d %B %Y", "es", at(2024, 9, 5)},
        ReadCase{"5 كانون الثاني 2024", "%d %B %Y", "ar", at(2024, 1, 5)},
        ReadCase{"SÁBADO 9 MARÇO 2024", "%A %d %B %Y", "pt", at(2024, 3, 9)},
        ReadCase{"2024年12月5日", "%Y年%B%d日", "ja", at(2024, 12, 5)}));

TEST(ReadPatternNumber, TakesAsManyDigitsAsAllowedAndOneBlankWhenAsked) {
  std::size_t pos = 0;
  EXPECT_EQ(read_pattern_number("20245", pos, 4, false), 2024);
  EXPECT_EQ(pos, 4u);
  pos = 0;
  EXPECT_EQ(read_pattern_number(" 7x", pos, 2, true), 7);
  EXPECT_EQ(pos, 2u);
  pos = 0;
  EXPECT_EQ(read_pattern_number(" 7", pos, 2, false), std::nullopt);
  EXPECT_EQ(pos, 0u);
  EXPECT_EQ(read_pattern_number("  7", pos, 2, true), std::nullopt);
  EXPECT_EQ(read_pattern_number("9223372036854775808", pos, 19, false), std::nullopt);
  EXPECT_EQ(pos, 0u);
}

}  // namespace
}  // namespace tolvo::time_pattern_test
