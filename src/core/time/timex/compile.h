#pragma once
// A locale's tables compiled for matching: lookup maps from normalised words
// to numbers, the alternations the placeholders of the rule templates stand
// for, and one compiled pattern per rule.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/time/calendar_names.h"
#include "core/time/timex/locale.h"
#include "core/time/timex/pattern.h"

namespace tolvo {

using TimexWordMap = std::unordered_map<std::string, uint32_t>;

struct CompiledTimexRule {
  TimexPattern pattern;
  const TimexRule* rule;
};

struct CompiledTimexLocale {
  // Number, tens, units and scale words, normalised, in byte order: the
  // words an amount may continue.
  std::vector<std::string> number_vocabulary;
  // The ISO date rule first, then the locale's rules in table order.
  std::vector<CompiledTimexRule> rules;
  TimexWordMap word_values;          // groups ns and hs
  TimexWordMap tens_values;          // group nt
  TimexWordMap units_values;         // group nu
  TimexWordMap unit_index;           // group u: 0 second .. 6 year
  TimexWordMap hour_ordinal_values;  // group o
  TimexWordMap month_numbers;        // group M and the "{M}" of blocked_after
  TimexWordMap weekday_numbers;      // group W: 0 Monday .. 6 Sunday
  TimexWordMap day_part_values;      // group p: 0 morning, 1 afternoon or evening, 2 night
  bool word_boundaries = false;
};

// Placeholders and their patterns, in the order they are replaced.
using TimexExpansions = std::array<std::pair<std::string_view, std::string>, 16>;

// Every locale matches ISO dates (2024-05-06) ahead of its own rules.
const TimexRule& iso_date_rule();

// The word escaped, each blank then replaced by the separator.
std::string alternation_item(std::string_view word, std::string_view separator);

// The words normalised, longest first (in characters), then in byte order,
// without repeats, as alternation items joined by "|".
std::string word_alternation(std::vector<std::string> words, bool hyphens_as_blanks, std::string_view separator);

// An amount: one to three digits, a tens word with an optional units word,
// or a number word (or an article, when asked).
std::string number_pattern(const NumberWords& numbers, bool with_articles);

// The template with its blanks as "\s+" and its placeholders expanded, made
// case-insensitive and, for locales with word boundaries, kept from
// starting or ending inside a word.
std::string timex_rule_pattern(std::string_view pattern, const TimexExpansions& expansions, bool word_boundaries);

// A template that does not compile is a fault of the built-in tables: it
// throws std::logic_error "timex rule T does not compile: MESSAGE".
CompiledTimexRule compile_timex_rule(const TimexRule& rule, const TimexExpansions& expansions, bool word_boundaries);

CompiledTimexLocale compile_timex_locale(const TimexLocale& locale, const CalendarNames& names);

}  // namespace tolvo
