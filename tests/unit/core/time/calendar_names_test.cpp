#include "core/time/calendar_names.h"

#include <gtest/gtest.h>

#include <array>

namespace tolvo {
namespace {

TEST(LocaleLanguage, CutsTheTagToItsLanguage) {
  const std::array<std::pair<const char*, const char*>, 8> cases = {{
      {"ru_RU.UTF-8", "ru"}, {"RU", "ru"}, {"de-DE", "de"}, {" pt-BR\u00a0", "pt"},
      {"it@euro", "it"}, {"en.UTF-8", "en"}, {"", ""}, {"-x", ""},
  }};
  for (const auto& [tag, language] : cases) EXPECT_EQ(locale_language(tag), language) << tag;
}

TEST(CalendarNamesLookup, ElevenLanguagesAndEnglishForTheEmptyTag) {
  for (const char* code : {"en", "zh", "es", "ar", "pt", "ru", "ja", "de", "fr", "tr", "it"}) {
    const CalendarNames* names = calendar_names(code);
    ASSERT_NE(names, nullptr) << code;
    EXPECT_EQ(names->language, code);
    for (const auto* list : {&names->months, &names->abbreviated_months})
      for (const NameEntry& e : *list) EXPECT_GE(e.form_count(), 1u) << code;
    for (const auto* list : {&names->weekdays, &names->abbreviated_weekdays})
      for (const NameEntry& e : *list) EXPECT_GE(e.form_count(), 1u) << code;
  }
  EXPECT_EQ(calendar_names("")->language, "en");
  EXPECT_EQ(calendar_names("ru_RU.UTF-8")->months[2].forms[0], "марта");
  EXPECT_EQ(calendar_names("xx"), nullptr);
  EXPECT_EQ(calendar_names("english"), nullptr);
  EXPECT_EQ(calendar_names("pt")->abbreviated_weekdays[5].forms[2], "sáb");
}

TEST(MatchCalendarName, LongestFormWinsAndTheLengthIsTheTexts) {
  const CalendarNames& en = *calendar_names("en");
  EXPECT_EQ(match_calendar_name("Sept 5", en.abbreviated_months), (std::pair<std::size_t, std::size_t>{8, 4}));
  EXPECT_EQ(match_calendar_name("SEP", en.abbreviated_months), (std::pair<std::size_t, std::size_t>{8, 3}));
  EXPECT_EQ(match_calendar_name("mayday", en.months), (std::pair<std::size_t, std::size_t>{4, 3}));
  EXPECT_EQ(match_calendar_name("Ma", en.months), std::nullopt);
  EXPECT_EQ(match_calendar_name("", en.months), std::nullopt);
  EXPECT_EQ(match_calendar_name("\xff" "March", en.months), std::nullopt);
  // On equal length the earlier entry wins: Spanish "mar" is both March and Tuesday's short form.
  const CalendarNames& es = *calendar_names("es");
  EXPECT_EQ(match_calendar_name("mar", es.abbreviated_months), (std::pair<std::size_t, std::size_t>{2, 3}));
  // The length counts the text's own bytes, two for each Cyrillic letter.
  const CalendarNames& ru = *calendar_names("ru");
  EXPECT_EQ(match_calendar_name("МАРТА 2024", ru.months), (std::pair<std::size_t, std::size_t>{2, 10}));
  EXPECT_EQ(match_calendar_name("pm", am_pm_words()), (std::pair<std::size_t, std::size_t>{1, 2}));
}

}  // namespace
}  // namespace tolvo
