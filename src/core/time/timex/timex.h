#pragma once
// Time expressions in free text: dates, clock times, durations, relative and
// vague expressions in eleven languages, each with its normalised value
// (2024-05-06, XXXX-05, T10:30, +P1D, -1MO, P3D) and grain.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvo {

enum class TimexKind : uint8_t { Date = 0, Time = 1, Duration = 2, Relative = 3, Vague = 4 };

// "date", "time", "duration", "relative" or "vague".
std::string_view timex_kind_word(TimexKind kind);

struct TimexMatch {
  std::string text;  // as written, in the input's own characters
  uint64_t at = 0;   // of its first character, in code points from 0
  TimexKind kind = TimexKind::Vague;
  std::optional<std::string> value;  // none for vague expressions
  uint8_t grain = 255;               // a Grain byte; above 5 for none
};

// The locales that have time-expression lists, as messages list them.
inline constexpr std::string_view kCarriedTimexLocales = "en, zh, es, ar, pt, ru, ja, de, fr, tr, it";

// Which characters make words: a match glued by a hyphen to a word, or
// whose amount ends a longer number word, or that is followed by a blocking
// word, is judged by it. The query language's alphanumeric test is the one
// the system passes, so that time expressions and names break alike.
using TimexWordChar = bool (*)(char32_t);

// The expressions of the text in text order, no two sharing a character.
// The locale tag is trimmed, cut before its first "-", ".", "@" or "_" and
// lower-cased; the empty tag is English. None when the locale has no lists.
// A locale's patterns are compiled by the first call that needs them and
// kept for the life of the process.
std::optional<std::vector<TimexMatch>> recognize_timex(std::string_view text, std::string_view locale,
                                                       TimexWordChar is_word_char);

}  // namespace tolvo
