#include <algorithm>
#include <array>

#include "core/text/white_space.h"
#include "core/time/calendar_names.h"
#include "core/time/timex/cache.h"
#include "core/time/timex/fold.h"
#include "core/time/timex/normalize.h"
#include "core/time/timex/timex.h"
#include "unicode/case.h"
#include "unicode/properties.h"
#include "unicode/utf8_text.h"

namespace tolvo {
namespace {

// How far back the amount check looks for a number word that the amount
// continues, in characters.
constexpr std::size_t kAmountLookback = 40;
// No word the blocked-after lists name is longer; a longer word equals none.
constexpr std::size_t kFollowingWordLimit = 64;

struct TimexCandidate {
  TimexValue value;
  std::size_t start;
  std::size_t end;
  std::size_t rule;
};

// The start of the n characters before byte `end` (fewer at the text's start).
std::size_t back_chars(std::string_view text, std::size_t end, std::size_t n) {
  std::size_t at = end;
  for (std::size_t k = 0; k < n && at > 0; ++k) char_before(text, at, at);
  return at;
}

bool word_char_before(TimexWordChar is_word_char, std::string_view text, std::size_t end) {
  if (end == 0) return false;
  std::size_t start = 0;
  return is_word_char(char_before(text, end, start));
}

// A match glued by a hyphen to a word before or after it.
bool hyphen_glued(TimexWordChar is_word_char, std::string_view text, std::size_t s, std::size_t e) {
  if (s > 0) {
    std::size_t at = 0;
    if (char_before(text, s, at) == U'-' && word_char_before(is_word_char, text, at)) return true;
  }
  if (e < text.size() && text[e] == '-') {
    std::size_t i = e + 1;
    if (i < text.size() && is_word_char(next_code_point(text, i))) return true;
  }
  return false;
}

bool starts_with_amount(const TimexPatternMatch& match) {
  for (TimexGroup g : {TimexGroup::nd, TimexGroup::nt, TimexGroup::ns}) {
    const auto r = match.group(g);
    if (r && r->first == match.start()) return true;
  }
  return false;
}

bool is_number_gap(char32_t c) { return c == U',' || c == U'.' || c == 0x00A0 || c == 0x202F; }

// The amount at the start is the tail of a larger number: 5 in 1,5 or
// 10 000, hundred in two hundred.
bool continues_a_number(TimexWordChar is_word_char, const CompiledTimexLocale& locale, std::string_view text,
                        std::size_t s) {
  if (s > 0) {
    std::size_t at = 0;
    if (is_number_gap(char_before(text, s, at)) && at > 0) {
      std::size_t before = 0;
      const char32_t c = char_before(text, at, before);
      if (c >= U'0' && c <= U'9') return true;
    }
  }
  const std::size_t from = back_chars(text, s, kAmountLookback);
  const std::string w = normalize_phrase(text.substr(from, s - from), true);
  for (const std::string& word : locale.number_vocabulary) {
    if (!w.ends_with(word)) continue;
    const std::size_t at = w.size() - word.size();
    if (!locale.word_boundaries || at == 0 || !word_char_before(is_word_char, w, at)) return true;
  }
  return false;
}

std::string lowered(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) append_lower_mapping(next_code_point(text, i), out);
  return out;
}

// The text before the match, without its trailing white space, ends with
// one of the words as a word of its own.
bool blocked_before(TimexWordChar is_word_char, const TimexRule& rule, std::string_view text, std::size_t s) {
  const std::string_view before = trim_trailing_white_space(text.substr(0, s));
  for (std::string_view word : rule.blocked_before) {
    // Lowering maps each character on its own, so the tail one character
    // longer than the word decides; the rest of the text cannot.
    const std::size_t from = back_chars(before, before.size(), code_point_count(word) + 1);
    const std::string tail = lowered(before.substr(from));
    if (!tail.ends_with(word)) continue;
    const std::size_t at = tail.size() - word.size();
    if ((at == 0 && from == 0) || !word_char_before(is_word_char, tail, at)) return true;
  }
  return false;
}

// The word right after the match, lowered; over-long words stay empty.
std::string following_word(TimexWordChar is_word_char, std::string_view text, std::size_t e) {
  const std::string_view after = trim_leading_white_space(text.substr(e));
  std::size_t i = 0;
  for (std::size_t chars = 0; i < after.size(); ++chars) {
    std::size_t next = i;
    if (!is_word_char(next_code_point(after, next))) break;
    if (chars == kFollowingWordLimit) return {};
    i = next;
  }
  return lowered(after.substr(0, i));
}

bool blocked_after(TimexWordChar is_word_char, const CompiledTimexLocale& locale, const TimexRule& rule,
                   std::string_view text, std::size_t e) {
  if (rule.blocked_after.empty()) return false;
  const std::string next = following_word(is_word_char, text, e);
  for (std::string_view word : rule.blocked_after) {
    if (word == "{M}" ? locale.month_numbers.contains(next) : next == word) return true;
  }
  return false;
}

bool passes_checks(TimexWordChar is_word_char, const CompiledTimexLocale& locale, const TimexRule& rule,
                   const TimexPatternMatch& match, std::string_view folded) {
  const std::size_t s = match.start();
  const std::size_t e = match.end();
  if (locale.word_boundaries && hyphen_glued(is_word_char, folded, s, e)) return false;
  if (starts_with_amount(match) && continues_a_number(is_word_char, locale, folded, s)) return false;
  if (!rule.blocked_before.empty() && blocked_before(is_word_char, rule, folded, s)) return false;
  return !blocked_after(is_word_char, locale, rule, folded, e);
}

// At each position the longest match wins, and of equally long ones the
// rule that comes first.
std::vector<TimexCandidate> without_overlaps(std::vector<TimexCandidate> candidates) {
  std::stable_sort(candidates.begin(), candidates.end(), [](const TimexCandidate& a, const TimexCandidate& b) {
    if (a.start != b.start) return a.start < b.start;
    if (a.end != b.end) return a.end > b.end;
    return a.rule < b.rule;
  });
  std::vector<TimexCandidate> kept;
  std::size_t last_end = 0;
  for (TimexCandidate& c : candidates) {
    if (c.start < last_end) continue;
    last_end = c.end;
    kept.push_back(std::move(c));
  }
  return kept;
}

std::size_t entries_below(const std::vector<std::size_t>& offsets, std::size_t byte) {
  return static_cast<std::size_t>(std::lower_bound(offsets.begin(), offsets.end(), byte) - offsets.begin());
}

}  // namespace

std::string_view timex_kind_word(TimexKind kind) {
  static constexpr std::array<std::string_view, 5> kWords = {"date", "time", "duration", "relative", "vague"};
  return kWords[static_cast<std::size_t>(kind)];
}

std::optional<std::vector<TimexMatch>> recognize_timex(std::string_view text, std::string_view locale_tag,
                                                       TimexWordChar is_word_char) {
  std::string code = locale_language(locale_tag);
  if (code.empty()) code = "en";
  const TimexLocale* locale = timex_locale(code);
  const CalendarNames* names = calendar_names(code);
  if (!locale || !names) return std::nullopt;
  const CompiledTimexLocale& compiled = timex_locale_cache(code, *locale, *names);

  const std::string folded = fold_timex_text(text);
  std::vector<TimexCandidate> candidates;
  for (std::size_t r = 0; r < compiled.rules.size(); ++r) {
    const TimexRule& rule = *compiled.rules[r].rule;
    compiled.rules[r].pattern.for_each_match(folded, [&](const TimexPatternMatch& match) {
      if (!passes_checks(is_word_char, compiled, rule, match, folded)) return;
      std::optional<TimexValue> value = normalize_timex_match(compiled, rule, match);
      if (value) candidates.push_back(TimexCandidate{std::move(*value), match.start(), match.end(), r});
    });
  }

  const std::vector<std::size_t> folded_starts = char_start_offsets(folded, false);
  const std::vector<std::size_t> input_starts = char_start_offsets(text, true);
  std::vector<TimexMatch> out;
  for (TimexCandidate& c : without_overlaps(std::move(candidates))) {
    const std::size_t cs = entries_below(folded_starts, c.start);
    const std::size_t ce = entries_below(folded_starts, c.end);
    TimexMatch m;
    m.text = std::string(text.substr(input_starts[cs], input_starts[ce] - input_starts[cs]));
    m.at = cs;
    m.kind = c.value.kind;
    m.value = std::move(c.value.value);
    m.grain = c.value.grain;
    out.push_back(std::move(m));
  }
  return out;
}

}  // namespace tolvo
