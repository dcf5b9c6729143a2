#include "core/translit/letter_table.h"

#include <gtest/gtest.h>

#include "core/translit/translit.h"

namespace tolvo::translit {
namespace {

std::string run(std::u32string_view text, const LetterTable& table) {
  std::string out;
  append_with_case_rule(text, table, ContextRule::None, out);
  return out;
}

TEST(LetterTable, FirstPairOfACodePointWins) {
  constexpr LetterPair pairs[] = {{U'ж', "zh"}, {U'a', "A1"}, {U'ж', "x"}, {U'a', "A2"}};
  const LetterTable table{pairs};
  ASSERT_NE(table.find(U'ж'), nullptr);
  EXPECT_EQ(*table.find(U'ж'), "zh");
  EXPECT_EQ(*table.find(U'a'), "A1");
  EXPECT_EQ(table.find(U'б'), nullptr);
}

TEST(LetterTable, CaseRuleTakesNeighboursAndFullMappings) {
  constexpr LetterPair pairs[] = {{U'щ', "shh"}, {U'ј', "\u01F0"}, {U'ь', ""}, {U'ß', "ss"}};
  const LetterTable table{pairs};
  EXPECT_EQ(run(U"Щ", table), "Shh");
  EXPECT_EQ(run(U"ЩЩ", table), "SHHSHH");
  EXPECT_EQ(run(U"aЩb", table), "aShhb");
  // ǰ has no capital of its own: J and a combining caron.
  EXPECT_EQ(run(U"Ј", table), "J\u030C");
  EXPECT_EQ(run(U"ЈЈ", table), "J\u030CJ\u030C");
  // an empty replacement writes nothing in any case
  EXPECT_EQ(run(U"ЬЩЬ", table), "SHH");
  // a character outside the table is copied, also beyond the first plane
  EXPECT_EQ(run(U"x\U0001F600", table), "x\U0001F600");
}

TEST(Transliterate, IllFormedBytesAreCopiedAsReplacementCharacters) {
  EXPECT_EQ(transliterate("\xFF\xD0\xB0", "gost"), "\uFFFDa");
}

TEST(ModernizeSpelling, TablesAndRefusal) {
  EXPECT_EQ(modernize_spelling("ѣ Ѳ ъ объ", "ru-1918"), "е Ф ъ об");
  EXPECT_EQ(modernize_spelling("\u017Fo\uFB05", "LONGS"), "sost");
  EXPECT_EQ(modernize_spelling("a", "").error(),
            "modernize: unknown spelling table '' (ru-1918/\u0434\u043E\u0440\u0435\u0444\u043E\u0440\u043C\u0435"
            "\u043D\u043D\u0430\u044F, long-s)");
}

}  // namespace
}  // namespace tolvo::translit

namespace tolvo::translit {
namespace {

TEST(Arabic, ShaddaDoublesTheLastConsonantBeforeItsVowels) {
  std::string out;
  // ب, fatha, two shaddas: each shadda writes b again ahead of the a
  transliterate_arabic(U"\u0628\u064E\u0651\u0651", out);
  EXPECT_EQ(out, "bbba");
  out.clear();
  // a letter outside the table clears the consonant; a shadda then writes nothing
  transliterate_arabic(U"\u0628x\u0651\u064E", out);
  EXPECT_EQ(out, "bxa");
  out.clear();
  // a long run of signs on one letter: every vowel after every copy
  std::u32string run = U"\u0628";
  for (int i = 0; i < 100000; ++i) run += U"\u064E\u0651";
  transliterate_arabic(run, out);
  EXPECT_EQ(out, std::string(100001, 'b') + std::string(100000, 'a'));
}

}  // namespace
}  // namespace tolvo::translit
