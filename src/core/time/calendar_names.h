#pragma once
// The month and weekday names of the eleven languages the time patterns
// write and read, and the lookup of a language's names from a locale tag.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace tolvo {

// One name with its forms. The first form is written when the pattern also
// writes the day of the month (the Russian genitive марта); the second, when
// present, otherwise (the standalone март). Every form reads. Unused slots
// are empty.
struct NameEntry {
  std::array<std::string_view, 4> forms;

  std::size_t form_count() const;
  // The form written without (first form) or with a day of the month nearby.
  std::string_view written_form(bool with_day) const;
};

struct CalendarNames {
  std::string_view language;
  std::array<NameEntry, 12> months;
  std::array<NameEntry, 12> abbreviated_months;
  std::array<NameEntry, 7> weekdays;  // Monday first
  std::array<NameEntry, 7> abbreviated_weekdays;
};

// "AM" and "PM", the same in every language.
std::span<const NameEntry> am_pm_words();

// The languages that have names, in the order the messages list them.
inline constexpr std::string_view kShippedCalendarLanguages = "en, zh, es, ar, pt, ru, ja, de, fr, tr, it";

// The language code of a locale tag: trimmed of white space, cut before the
// first "-", ".", "@" or "_", in ASCII lower case (ru_RU.UTF-8 is ru).
std::string locale_language(std::string_view tag);

// The names of the tag's language; the empty language is English. None for a
// language without names.
const CalendarNames* calendar_names(std::string_view tag);

// The longest form of any entry that begins the text, ignoring case (full
// Unicode lower-casing of each character): the entry's index and the byte
// length of the matched prefix of the text. On equal length the earlier
// entry, and within it the earlier form, wins.
std::optional<std::pair<std::size_t, std::size_t>> match_calendar_name(std::string_view text,
                                                                        std::span<const NameEntry> entries);

}  // namespace tolvo
