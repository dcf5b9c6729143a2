#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>

#include "core/syntax/lexer.h"
#include "core/time/calendar_names.h"
#include "core/time/timex/compile.h"
#include "core/time/timex/fold.h"
#include "core/time/timex/locale.h"
#include "core/time/timex/timex.h"

namespace tolvo {
namespace {

struct LocaleFigures {
  const char* code;
  std::size_t rules;
  std::size_t words;
  std::size_t tens;
  std::size_t units;
};

constexpr LocaleFigures kFigures[] = {
    {"en", 64, 22, 8, 9},  {"de", 40, 111, 0, 0}, {"fr", 51, 106, 0, 0}, {"es", 42, 122, 0, 0},
    {"it", 41, 116, 0, 0}, {"pt", 41, 143, 0, 0}, {"ru", 62, 74, 23, 42}, {"tr", 30, 10, 9, 9},
    {"ar", 45, 397, 0, 0}, {"zh", 33, 103, 0, 0}, {"ja", 33, 100, 0, 0},
};

class TimexLocaleFigures : public ::testing::TestWithParam<LocaleFigures> {};

// Every locale compiles in full: no rule meets the engine's limits (the
// compiled-pattern size among them), and the ISO date rule comes first.
TEST_P(TimexLocaleFigures, CompilesEveryRuleAfterTheIsoDateRule) {
  const LocaleFigures& f = GetParam();
  const TimexLocale* locale = timex_locale(f.code);
  ASSERT_NE(locale, nullptr);
  EXPECT_EQ(locale->code, f.code);
  EXPECT_EQ(locale->rules.size(), f.rules);
  const CompiledTimexLocale compiled = compile_timex_locale(*locale, *calendar_names(f.code));
  ASSERT_EQ(compiled.rules.size(), f.rules + 1);
  EXPECT_EQ(compiled.rules.front().rule, &iso_date_rule());
  EXPECT_EQ(compiled.rules.back().rule, &locale->rules.back());
  EXPECT_TRUE(std::is_sorted(compiled.number_vocabulary.begin(), compiled.number_vocabulary.end()));
}

TEST_P(TimexLocaleFigures, NumberWordsHaveTheirSizesNoRepeatsAndValuesOneToHundred) {
  const LocaleFigures& f = GetParam();
  const NumberWords n = timex_locale(f.code)->number_words();
  EXPECT_EQ(n.words.size(), f.words);
  EXPECT_EQ(n.tens.size(), f.tens);
  EXPECT_EQ(n.units.size(), f.units);
  for (const auto* list : {&n.words, &n.tens, &n.units}) {
    std::set<std::string> seen;
    for (const auto& [text, value] : *list) {
      EXPECT_TRUE(seen.insert(text).second) << f.code << " repeats " << text;
      EXPECT_GE(value, 1u) << text;
      EXPECT_LE(value, 100u) << text;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Locales, TimexLocaleFigures, ::testing::ValuesIn(kFigures),
                         [](const auto& info) { return std::string(info.param.code); });

uint32_t value_of(const NumberWords& n, std::string_view text) {
  for (const auto& [t, v] : n.words)
    if (t == text) return v;
  return 0;
}

TEST(TimexNumberWords, VariantAndInflectedForms) {
  const struct {
    const char* locale;
    const char* text;
    uint32_t value;  // 0: not a number word
  } cases[] = {
      {"de", "einunddreißig", 31}, {"de", "einunddreissig", 31}, {"de", "eins", 1}, {"de", "einsundzwanzig", 0},
      {"de", "ein", 0},            {"fr", "quatre-vingt-un", 81}, {"fr", "quatre-vingt et un", 0},
      {"fr", "soixante et onze", 71}, {"fr", "vingt et une", 21}, {"fr", "quatre-vingts", 80},
      {"fr", "quatre-vingt", 80},  {"fr", "septante", 0},       {"es", "veintiún", 21}, {"es", "veintiun", 21},
      {"es", "treinta y un", 31},  {"es", "un", 0},             {"it", "ventuno", 21},  {"it", "ventun", 21},
      {"it", "ventitré", 23},      {"it", "ventitre", 23},      {"it", "ventotto", 28}, {"it", "novantotto", 98},
      {"it", "ventiuno", 0},       {"it", "ventiotto", 0},      {"pt", "um", 0},        {"pt", "uma", 0},
      {"pt", "vinte e um", 21},    {"pt", "vinte e uma", 21},   {"ru", "двадцатью", 0}, {"ru", "одного", 1},
      {"tr", "on", 0},             {"tr", "yüz", 100},          {"zh", "两", 2},        {"zh", "兩", 2},
      {"zh", "两十", 0},           {"zh", "两百", 0},           {"zh", "一百", 100},    {"zh", "九十九", 99},
      {"ja", "百", 100},           {"ja", "一百", 0},           {"en", "a hundred", 100}, {"en", "a", 0},
      {"ar", "واحد وعشرون", 21},
  };
  for (const auto& c : cases)
    EXPECT_EQ(value_of(timex_locale(c.locale)->number_words(), c.text), c.value) << c.locale << " " << c.text;
  const NumberWords ru = timex_locale("ru")->number_words();
  EXPECT_TRUE(std::ranges::count(ru.tens, std::pair<std::string, uint32_t>{"двадцатью", 20}));
  EXPECT_TRUE(std::ranges::count(ru.tens, std::pair<std::string, uint32_t>{"сорока", 40}));
  EXPECT_EQ(timex_locale("de")->number_words().articles.front(), "ein");
}

TEST(TimexLocaleLookup, TakesExactTwoLetterCodesOnly) {
  for (const char* code : {"EN", "eng", "en-GB", "", "xx"}) EXPECT_EQ(timex_locale(code), nullptr) << code;
  for (const char* code : {"en", "ru", "de", "fr", "es", "it", "pt", "tr", "ar", "zh", "ja"})
    EXPECT_NE(timex_locale(code), nullptr) << code;
}

TEST(TimexFold, MapsDigitsColonsApostrophesAndKeepsTheCharacterCount) {
  const std::pair<const char*, const char*> cases[] = {
      {"١٢:٣٠", "12:30"}, {"۱۲", "12"},           {"２０２４年", "2024年"}, {"１０：３０", "10:30"},
      {"next_week", "next week"}, {"İI", "iI"}, {"aujourd’hui", "aujourd'hui"}, {"l\u02BCan", "l'an"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(fold_timex_text(in), out) << in;
  // An ill-formed byte becomes one replacement character.
  EXPECT_EQ(fold_timex_text("a\xFF" "b"), "a\uFFFDb");
  EXPECT_EQ(char_start_offsets("a\xFF" "b", true), (std::vector<std::size_t>{0, 1, 2, 3}));
  EXPECT_EQ(char_start_offsets("éa", false), (std::vector<std::size_t>{0, 2}));
}

TEST(TimexNormalizePhrase, LowersAndCollapsesSeparators) {
  EXPECT_EQ(normalize_phrase("  Twenty-One \u00a0 DAYS ", true), "twenty one days");
  EXPECT_EQ(normalize_phrase("Twenty-One", false), "twenty-one");
  EXPECT_EQ(normalize_phrase("Über", false), "über");
  EXPECT_EQ(normalize_phrase("\t-\n", true), "");
}

TEST(TimexAlternation, EscapesWordsAndPutsLongerOnesFirst) {
  EXPECT_EQ(alternation_item("a hundred", "[\\s\\-]+"), "a[\\s\\-]+hundred");
  EXPECT_EQ(alternation_item("p.m", "\\s+"), "p\\.m");
  EXPECT_EQ(word_alternation({"one", "One hundred", "two", "one"}, true, "\\s+"), "one\\s+hundred|one|two");
}

// The wrap keeps a match from starting or ending inside a word without
// needing a word character at its edges, so "г." can end a match and a final
// combining mark belongs to the word.
TEST(TimexRulePattern, WrapsInWordEdgesOnlyWhereTheLocaleHasWords) {
  const TimexExpansions none{};
  EXPECT_EQ(timex_rule_pattern("last week", none, true),
            "(?i)(?<![\\p{L}\\p{N}\\p{M}_])(?:last\\s+week)(?![\\p{L}\\p{N}\\p{M}_])");
  EXPECT_EQ(timex_rule_pattern("今天|今日", none, false), "(?i)(?:今天|今日)");
}

TEST(TimexRulePattern, ARuleThatDoesNotCompileIsAFault) {
  const TimexRule broken = rule::Vague("(unclosed");
  try {
    compile_timex_rule(broken, TimexExpansions{}, true);
    FAIL() << "compiled";
  } catch (const std::logic_error& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("timex rule (unclosed does not compile: ")) << e.what();
  }
}

bool no_word_chars(char32_t) { return false; }

std::vector<std::string> found_texts(std::string_view text, TimexWordChar is_word_char) {
  const std::optional<std::vector<TimexMatch>> found = recognize_timex(text, "en", is_word_char);
  std::vector<std::string> texts;
  if (found)
    for (const TimexMatch& m : *found) texts.push_back(m.text);
  return texts;
}

struct WordCharCase {
  const char* text;
  std::vector<std::string> with_alphanumerics;
  std::vector<std::string> with_no_word_chars;
};

class TimexWordChars : public ::testing::TestWithParam<WordCharCase> {};

// The caller's word test decides the boundary checks: with the query
// language's alphanumerics an expression glued to a word by a hyphen is none
// of its own, and with no word characters nothing is glued.
TEST_P(TimexWordChars, TheTestPassedInDecidesWhatIsGlued) {
  const WordCharCase& c = GetParam();
  EXPECT_EQ(found_texts(c.text, is_alphanumeric), c.with_alphanumerics) << c.text;
  EXPECT_EQ(found_texts(c.text, no_word_chars), c.with_no_word_chars) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Rows, TimexWordChars,
                         ::testing::Values(WordCharCase{"re-May 5", {}, {"May 5"}},
                                           WordCharCase{"x-2024-05-06", {}, {"2024-05-06"}},
                                           WordCharCase{"2024-05-06-x", {}, {"2024-05-06"}},
                                           WordCharCase{"é-2024-05-06", {}, {"2024-05-06"}},
                                           WordCharCase{"on 2024-05-06 we", {"2024-05-06"}, {"2024-05-06"}}));

}  // namespace
}  // namespace tolvo
