// The letter-table engine shared by the transliteration schemes: static
// tables of (code point, replacement) pairs, looked up by code point with the
// first pair of a code point winning, and the case rule that writes a
// capital's replacement in capitals or title case after its neighbours.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvo::translit {

struct LetterPair {
  char32_t from;
  std::string_view to;  // UTF-8; may be empty
};

class LetterTable {
 public:
  explicit LetterTable(std::span<const LetterPair> pairs);
  // The replacement of `c`, or null when the table does not hold it.
  const std::string_view* find(char32_t c) const;

 private:
  std::vector<std::pair<char32_t, std::string_view>> sorted_;  // by code point, first pair kept
  std::string_view by_ascii_[128];
  bool has_ascii_[128] = {};
};

// Context rules that choose a replacement before the case rule applies.
enum class ContextRule : std::uint8_t { None, Bgn, Gost };

// An ASCII capital, or a character from U+00C0 up with the Uppercase property.
bool is_upper_letter(char32_t c);

// The first character of the Unicode lower-case mapping of `c`.
char32_t lower_key(char32_t c);

// Appends the characters of `chars` under the table with the case rule: each
// character is looked up by its lower-case key; a capital's replacement is
// written all in capitals when a neighbour is a capital too, else with its
// first character upper-cased (full mappings, so ǰ gives J and U+030C).
void append_with_case_rule(std::u32string_view chars, const LetterTable& table, ContextRule rule, std::string& out);

// Appends each character's replacement, or the character itself, by exact
// code point and without any case handling.
void append_by_lookup(std::u32string_view chars, const LetterTable& table, std::string& out);

// The script procedures, each appending the transliteration of a whole text
// (NFC) to `out`.
const LetterTable& iso9_table();
void transliterate_greek(std::u32string_view chars, std::string& out);
void transliterate_armenian(std::u32string_view chars, std::string& out);
void transliterate_georgian(std::u32string_view chars, std::string& out);
void transliterate_hebrew(std::u32string_view chars, std::string& out);
void transliterate_arabic(std::u32string_view chars, std::string& out);
void transliterate_devanagari(std::u32string_view chars, std::string& out);
void transliterate_thai(std::u32string_view chars, std::string& out);
void transliterate_kana(std::u32string_view chars, std::string& out);

// The characters with katakana U+30A1 to U+30F6 moved to their hiragana.
std::u32string fold_katakana(std::u32string_view chars);

// The automatic scheme: the text cut into runs of one script, each run
// transliterated under its script's procedure (Cyrillic under iso9 without
// context rules), blanks and combining marks staying in the current run.
void transliterate_script_runs(std::u32string_view chars, std::string& out);

}  // namespace tolvo::translit
