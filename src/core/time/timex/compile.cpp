#include "core/time/timex/compile.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_set>

#include "core/time/timex/fold.h"
#include "unicode/utf8_text.h"

namespace tolvo {
namespace {

constexpr std::string_view kNumberSeparator = "[\\s\\-]+";
constexpr std::string_view kWordSeparator = "\\s+";
constexpr std::string_view kDayDigits = "0?[1-9]|[12][0-9]|3[01]";
// A word character on either side ends a match there: letters, digits,
// marks (a final Arabic tanween is part of its word) and "_".
constexpr std::string_view kNotAfterWord = "(?<![\\p{L}\\p{N}\\p{M}_])";
constexpr std::string_view kNotBeforeWord = "(?![\\p{L}\\p{N}\\p{M}_])";

constexpr TimexRule kIsoDateRule =
    rule::Date("(?P<y>[0-9]{4})-(?P<mn>0[1-9]|1[0-2])-(?P<d>0[1-9]|[12][0-9]|3[01])");

// Longest first in characters, then in byte order.
bool alternation_order(const std::string& a, const std::string& b) {
  const std::size_t ca = code_point_count(a);
  const std::size_t cb = code_point_count(b);
  if (ca != cb) return ca > cb;
  return a < b;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

std::vector<std::string> pair_texts(const std::vector<std::pair<std::string, uint32_t>>& pairs) {
  std::vector<std::string> out;
  out.reserve(pairs.size());
  for (const auto& p : pairs) out.push_back(p.first);
  return out;
}

std::vector<std::string> keys_of(const TimexWordMap& map) {
  std::vector<std::string> out;
  out.reserve(map.size());
  for (const auto& entry : map) out.push_back(entry.first);
  return out;
}

void enter(TimexWordMap& map, std::string_view word, uint32_t value, bool hyphens_as_blanks) {
  map.insert_or_assign(normalize_phrase(word, hyphens_as_blanks), value);
}

void enter_pairs(TimexWordMap& map, const std::vector<std::pair<std::string, uint32_t>>& pairs) {
  for (const auto& [word, value] : pairs) enter(map, word, value, true);
}

void enter_numbered(TimexWordMap& map, std::span<const NumberedWord> words) {
  for (const NumberedWord& w : words) enter(map, w.text, static_cast<uint32_t>(w.number), false);
}

std::vector<std::string> numbered_texts(std::span<const NumberedWord> words) {
  std::vector<std::string> out;
  for (const NumberedWord& w : words) out.emplace_back(w.text);
  return out;
}

// Every form of every entry, entry k giving the number first + k.
void enter_name_forms(TimexWordMap& map, std::span<const NameEntry> entries, uint32_t first) {
  for (std::size_t k = 0; k < entries.size(); ++k)
    for (std::size_t f = 0; f < entries[k].form_count(); ++f)
      enter(map, entries[k].forms[f], first + static_cast<uint32_t>(k), false);
}

std::string strip_trailing_dots(std::string_view text) {
  while (!text.empty() && text.back() == '.') text.remove_suffix(1);
  return std::string(text);
}

// The month names of the calendar and the locale's extras; with dotted
// abbreviations, also each abbreviation not already a name, which may be
// followed by a period.
std::string month_alternation(const TimexLocale& locale, const CalendarNames& names, TimexWordMap& months) {
  enter_name_forms(months, names.months, 1);
  enter_numbered(months, locale.month_extras);
  std::unordered_set<std::string> abbreviations;
  if (locale.dotted_month_abbreviations) {
    for (std::size_t k = 0; k < names.abbreviated_months.size(); ++k) {
      const NameEntry& entry = names.abbreviated_months[k];
      for (std::size_t f = 0; f < entry.form_count(); ++f) {
        std::string key = normalize_phrase(strip_trailing_dots(entry.forms[f]), false);
        if (months.try_emplace(key, static_cast<uint32_t>(k + 1)).second) abbreviations.insert(std::move(key));
      }
    }
  }
  std::vector<std::string> items = keys_of(months);
  std::sort(items.begin(), items.end(), alternation_order);
  std::string out;
  for (const std::string& item : items) {
    if (!out.empty()) out.push_back('|');
    out += alternation_item(item, kWordSeparator);
    if (abbreviations.contains(item)) out += "\\.?";
  }
  return out;
}

std::string compile_group(std::string_view name, std::string_view body) {
  return "(?P<" + std::string(name) + ">" + std::string(body) + ")";
}

}  // namespace

const TimexRule& iso_date_rule() { return kIsoDateRule; }

std::string alternation_item(std::string_view word, std::string_view separator) {
  std::string out = timex_escape(word);
  replace_all(out, " ", separator);
  return out;
}

std::string word_alternation(std::vector<std::string> words, bool hyphens_as_blanks, std::string_view separator) {
  for (std::string& w : words) w = normalize_phrase(w, hyphens_as_blanks);
  std::sort(words.begin(), words.end(), alternation_order);
  words.erase(std::unique(words.begin(), words.end()), words.end());
  std::string out;
  for (const std::string& w : words) {
    if (!out.empty()) out.push_back('|');
    out += alternation_item(w, separator);
  }
  return out;
}

std::string number_pattern(const NumberWords& numbers, bool with_articles) {
  std::vector<std::string> parts = {"(?P<nd>[0-9]{1,3})"};
  if (!numbers.tens.empty()) {
    const std::string tens = word_alternation(pair_texts(numbers.tens), true, kNumberSeparator);
    const std::string units = word_alternation(pair_texts(numbers.units), true, kNumberSeparator);
    parts.push_back(compile_group("nt", tens) + "(?:" + numbers.separator + compile_group("nu", units) + ")?");
  }
  std::vector<std::string> words = pair_texts(numbers.words);
  if (with_articles) words.insert(words.end(), numbers.articles.begin(), numbers.articles.end());
  parts.push_back(compile_group("ns", word_alternation(std::move(words), true, kNumberSeparator)));
  std::string out = "(?:";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out.push_back('|');
    out += parts[i];
  }
  out.push_back(')');
  return out;
}

std::string timex_rule_pattern(std::string_view pattern, const TimexExpansions& expansions, bool word_boundaries) {
  std::string body(pattern);
  // Blanks first, so that the blanks of inserted patterns stay as they are.
  replace_all(body, " ", kWordSeparator);
  for (const auto& [placeholder, expansion] : expansions) replace_all(body, placeholder, expansion);
  if (!word_boundaries) return "(?i)(?:" + body + ")";
  return "(?i)" + std::string(kNotAfterWord) + "(?:" + body + ")" + std::string(kNotBeforeWord);
}

CompiledTimexRule compile_timex_rule(const TimexRule& rule, const TimexExpansions& expansions, bool word_boundaries) {
  std::expected<TimexPattern, std::string> compiled =
      TimexPattern::compile(timex_rule_pattern(rule.pattern, expansions, word_boundaries));
  if (!compiled)
    throw std::logic_error("timex rule " + std::string(rule.pattern) + " does not compile: " + compiled.error());
  return CompiledTimexRule{std::move(*compiled), &rule};
}

CompiledTimexLocale compile_timex_locale(const TimexLocale& locale, const CalendarNames& names) {
  const NumberWords numbers = locale.number_words();
  CompiledTimexLocale out;
  out.word_boundaries = locale.word_boundaries;

  enter_pairs(out.word_values, numbers.words);
  enter_pairs(out.tens_values, numbers.tens);
  enter_pairs(out.units_values, numbers.units);
  for (const std::string& article : numbers.articles) out.word_values.try_emplace(normalize_phrase(article, true), 1);

  std::vector<std::string> hour_words;
  for (const auto& [word, value] : numbers.words)
    if (value < 25) hour_words.push_back(word);
  hour_words.insert(hour_words.end(), numbers.hour_extras.begin(), numbers.hour_extras.end());
  const std::string hours = word_alternation(std::move(hour_words), true, kNumberSeparator);

  enter_numbered(out.hour_ordinal_values, locale.hour_ordinals);
  const std::string ordinals = word_alternation(numbered_texts(locale.hour_ordinals), false, kWordSeparator);

  std::vector<std::string> unit_words;
  for (std::size_t k = 0; k < locale.unit_words.size(); ++k)
    for (std::string_view w : locale.unit_words[k]) {
      enter(out.unit_index, w, static_cast<uint32_t>(k), false);
      unit_words.emplace_back(w);
    }
  const std::string units = word_alternation(std::move(unit_words), false, kWordSeparator);

  const std::string months = month_alternation(locale, names, out.month_numbers);

  enter_name_forms(out.weekday_numbers, names.weekdays, 0);
  enter_numbered(out.weekday_numbers, locale.weekday_extras);
  const std::string weekdays = word_alternation(keys_of(out.weekday_numbers), false, kWordSeparator);

  enter_numbered(out.day_part_values, locale.day_parts);
  const std::string day_parts = word_alternation(numbered_texts(locale.day_parts), false, kWordSeparator);

  const std::string amount = number_pattern(numbers, false);
  const std::string day = compile_group("d", kDayDigits);
  const TimexExpansions expansions = {{
      {"{n}", amount},
      {"{a}", number_pattern(numbers, true)},
      {"{u}", compile_group("u", units)},
      {"{M}", compile_group("M", months)},
      {"{W}", compile_group("W", weekdays)},
      {"{dn}", "(?:" + day + "|" + amount + ")"},
      {"{dd}", day},
      {"{d}", day + std::string(locale.ordinal_suffix)},
      {"{mm}", "(?P<mn>0?[1-9]|1[0-2])"},
      {"{y}", "(?P<y>[12][0-9]{3})"},
      {"{t}", "(?P<h>[01]?[0-9]|2[0-3]):(?P<m>[0-5][0-9])"},
      {"{H}", "(?:(?P<h>[01]?[0-9]|2[0-4])|" + compile_group("hs", hours) + ")"},
      {"{Hd}", "(?P<h>[01]?[0-9]|2[0-4])"},
      {"{Hw}", compile_group("hs", hours)},
      {"{p}", compile_group("p", day_parts)},
      {"{O}", "(?:(?P<od>[01]?[0-9]|2[0-4])-?го|" + compile_group("o", ordinals) + ")"},
  }};

  out.rules.reserve(locale.rules.size() + 1);
  out.rules.push_back(compile_timex_rule(kIsoDateRule, expansions, locale.word_boundaries));
  for (const TimexRule& rule : locale.rules)
    out.rules.push_back(compile_timex_rule(rule, expansions, locale.word_boundaries));

  std::vector<std::string> vocabulary = pair_texts(numbers.words);
  for (const auto* list : {&numbers.tens, &numbers.units})
    for (const auto& p : *list) vocabulary.push_back(p.first);
  vocabulary.insert(vocabulary.end(), locale.scale_words.begin(), locale.scale_words.end());
  for (std::string& w : vocabulary) w = normalize_phrase(w, true);
  std::sort(vocabulary.begin(), vocabulary.end());
  vocabulary.erase(std::unique(vocabulary.begin(), vocabulary.end()), vocabulary.end());
  out.number_vocabulary = std::move(vocabulary);
  return out;
}

}  // namespace tolvo
