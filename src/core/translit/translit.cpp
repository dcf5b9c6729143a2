// Scheme and table names, the Russian schemes and the spelling tables.
#include "core/translit/translit.h"

#include <array>

#include "core/text/ascii_case.h"
#include "core/translit/letter_table.h"
#include "unicode/normalize.h"
#include "unicode/properties.h"
#include "unicode/utf8_text.h"

namespace tolvo {

using translit::ContextRule;
using translit::LetterPair;
using translit::LetterTable;

namespace {

bool one_of(std::string_view name, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names)
    if (n == name) return true;
  return false;
}

// The letters every Russian scheme holds, in the column order iso9, gost,
// bgn, scientific, passport (U+0060 is the grave accent gost writes).
struct RussianRow {
  char32_t from;
  std::array<std::string_view, 5> to;
};

constexpr RussianRow kRussianLetters[] = {
    {U'а', {"a", "a", "a", "a", "a"}},
    {U'б', {"b", "b", "b", "b", "b"}},
    {U'в', {"v", "v", "v", "v", "v"}},
    {U'г', {"g", "g", "g", "g", "g"}},
    {U'д', {"d", "d", "d", "d", "d"}},
    {U'е', {"e", "e", "e", "e", "e"}},
    {U'ё', {"\u00EB", "yo", "\u00EB", "\u00EB", "e"}},
    {U'ж', {"\u017E", "zh", "zh", "\u017E", "zh"}},
    {U'з', {"z", "z", "z", "z", "z"}},
    {U'и', {"i", "i", "i", "i", "i"}},
    {U'й', {"j", "j", "y", "j", "i"}},
    {U'к', {"k", "k", "k", "k", "k"}},
    {U'л', {"l", "l", "l", "l", "l"}},
    {U'м', {"m", "m", "m", "m", "m"}},
    {U'н', {"n", "n", "n", "n", "n"}},
    {U'о', {"o", "o", "o", "o", "o"}},
    {U'п', {"p", "p", "p", "p", "p"}},
    {U'р', {"r", "r", "r", "r", "r"}},
    {U'с', {"s", "s", "s", "s", "s"}},
    {U'т', {"t", "t", "t", "t", "t"}},
    {U'у', {"u", "u", "u", "u", "u"}},
    {U'ф', {"f", "f", "f", "f", "f"}},
    {U'х', {"h", "x", "kh", "x", "kh"}},
    {U'ц', {"c", "cz", "ts", "c", "ts"}},
    {U'ч', {"\u010D", "ch", "ch", "\u010D", "ch"}},
    {U'ш', {"\u0161", "sh", "sh", "\u0161", "sh"}},
    {U'щ', {"\u015D", "shh", "shch", "\u0161\u010D", "shch"}},
    {U'ъ', {"\u02BA", "``", "\u02BA", "\u02BA", "ie"}},
    {U'ы', {"y", "y`", "y", "y", "y"}},
    {U'ь', {"\u02B9", "`", "\u02B9", "\u02B9", ""}},
    {U'э', {"\u00E8", "e`", "e", "\u00E8", "e"}},
    {U'ю', {"\u00FB", "yu", "yu", "ju", "iu"}},
    {U'я', {"\u00E2", "ya", "ya", "ja", "ia"}},
};

// Further letters of the other Cyrillic alphabets; an empty text means the
// scheme leaves the letter as it is (passport has none of them).
constexpr RussianRow kFurther[] = {
    {U'ґ', {"g\u0300", "g`", "", "g", ""}},
    {U'є', {"\u00EA", "ye", "", "je", ""}},
    {U'і', {"\u00EC", "i", "i", "i", ""}},
    {U'ї', {"\u00EF", "yi", "", "ji", ""}},
    {U'ў', {"\u016D", "u`", "", "\u016D", ""}},
    {U'ѫ', {"\u01CE", "o`", "", "", ""}},
    {U'ѣ', {"\u011B", "ye", "ye", "\u011B", ""}},
    {U'ѳ', {"f\u0300", "fh", "f", "f", ""}},
    {U'ѵ', {"\u1EF3", "yh", "i", "i", ""}},
};

constexpr LetterPair kIso9Rest[] = {
    {U'ђ', "\u0111"},        {U'ј', "\u01F0"},        {U'љ', "l\u0302"},       {U'њ', "n\u0302"},
    {U'ћ', "\u0107"},        {U'џ', "d\u0302"},       {U'ѓ', "\u01F5"},        {U'ќ', "\u1E31"},
    {U'ѕ', "\u1E91"},        {U'ә', "a\u030B"},       {U'ғ', "\u0121"},        {U'қ', "\u0137"},
    {U'ң', "\u0146"},        {U'ө', "\u00F4"},        {U'ұ', "u\u0307"},       {U'ү', "\u00F9"},
    {U'һ', "\u1E25"},        {U'ӣ', "\u012B"},        {U'ӯ', "\u016B"},        {U'ҳ', "\u1E29"},
    {U'ҷ', "\u00E7"},        {U'ҝ', "k\u0337"},       {U'ӑ', "\u0103"},        {U'ӓ', "\u00E4"},
    {U'ӗ', "\u0115"},        {U'ӧ', "\u00F6"},        {U'ӱ', "\u00FC"},        {U'ҕ', "\u011F"},
    {U'ҙ', "\u1E91"},        {U'ҫ', "\u015F"},        {U'ҹ', "\u00E7\u0306"},  {U'ҭ', "\u0163"},
    {U'ӏ', "\u2021"},        {U'ѐ', "\u00E8"},        {U'ѝ', "\u00EC"},        {U'ӂ', "z\u0306"},
    {U'ӌ', "c\u0326"},       {U'ҁ', "c\u0326"},
};

std::vector<LetterPair> russian_pairs(std::size_t column) {
  std::vector<LetterPair> pairs;
  for (const RussianRow& row : kRussianLetters) pairs.push_back({row.from, row.to[column]});
  for (const RussianRow& row : kFurther)
    if (!row.to[column].empty()) pairs.push_back({row.from, row.to[column]});
  if (column == 0)
    for (const LetterPair& p : kIso9Rest) pairs.push_back(p);
  return pairs;
}

const LetterTable& russian_table(std::size_t column) {
  static const std::array<LetterTable, 5> tables{
      LetterTable(russian_pairs(0)), LetterTable(russian_pairs(1)), LetterTable(russian_pairs(2)),
      LetterTable(russian_pairs(3)), LetterTable(russian_pairs(4))};
  return tables[column];
}

std::string unknown_scheme(std::string_view name) {
  return "translit: unknown scheme '" + std::string(name) +
         "' (iso, iso9, iso843, iso9985, iso9984, iso259, iso233, iso15919, iso11940, iso3602; for Russian: "
         "gost/\u0433\u043E\u0441\u0442, scientific/\u043D\u0430\u0443\u0447\u043D\u0430\u044F, "
         "bgn/\u0431\u0433\u043D, passport/\u043F\u0430\u0441\u043F\u043E\u0440\u0442)";
}

void append_ru_1918(std::u32string_view chars, std::string& out) {
  auto letter = [](char32_t c) { return is_alphabetic(c); };
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i];
    switch (c) {
      case U'і': out += "\u0438"; continue;
      case U'І': out += "\u0418"; continue;
      case U'ѣ': out += "\u0435"; continue;
      case U'Ѣ': out += "\u0415"; continue;
      case U'ѳ': out += "\u0444"; continue;
      case U'Ѳ': out += "\u0424"; continue;
      case U'ѵ': out += "\u0438"; continue;
      case U'Ѵ': out += "\u0418"; continue;
      case U'ъ':
      case U'Ъ':
        // The hard sign closing a word is gone from modern spelling; one
        // inside a word (объём) or standing alone stays.
        if (i > 0 && letter(chars[i - 1]) && (i + 1 == chars.size() || !letter(chars[i + 1]))) continue;
        break;
      default: break;
    }
    append_utf8(out, c);
  }
}

void append_long_s(std::u32string_view chars, std::string& out) {
  for (char32_t c : chars) {
    switch (c) {
      case 0x017F: out += "s"; break;
      case 0xFB00: out += "ff"; break;
      case 0xFB01: out += "fi"; break;
      case 0xFB02: out += "fl"; break;
      case 0xFB03: out += "ffi"; break;
      case 0xFB04: out += "ffl"; break;
      // U+FB05 is the ligature of long s and t, so it reads "st" like ﬆ.
      case 0xFB05: out += "st"; break;
      case 0xFB06: out += "st"; break;
      default: append_utf8(out, c);
    }
  }
}

}  // namespace

namespace translit {
const LetterTable& iso9_table() { return russian_table(0); }
}  // namespace translit

std::expected<TranslitScheme, std::string> translit_scheme(std::string_view raw) {
  const std::string name = ascii_lower(raw);
  using S = TranslitScheme;
  if (name.empty() || name == "iso") return S::Iso;
  if (one_of(name, {"iso9", "iso-9", "iso 9", "gost-a", "\u0433\u043E\u0441\u0442-\u0430",
                    "\u0433\u043E\u0441\u0442 \u0430"}))
    return S::Iso9;
  if (one_of(name, {"gost", "gost-b", "gost7.79", "gost-7.79", "\u0433\u043E\u0441\u0442",
                    "\u0433\u043E\u0441\u0442-\u0431", "\u0433\u043E\u0441\u0442 \u0431"}))
    return S::Gost;
  if (one_of(name, {"bgn", "pcgn", "bgn-pcgn", "bgn/pcgn", "\u0431\u0433\u043D"})) return S::Bgn;
  if (one_of(name, {"scientific", "scholarly", "\u043D\u0430\u0443\u0447\u043D\u0430\u044F",
                    "\u043D\u0430\u0443\u0447", "\u043D\u0430\u0443\u0447\u043D"}))
    return S::Scientific;
  if (one_of(name, {"passport", "icao", "\u043F\u0430\u0441\u043F\u043E\u0440\u0442", "\u043C\u0432\u0434",
                    "\u043C\u0438\u0434"}))
    return S::Passport;
  if (one_of(name, {"iso843", "iso-843"})) return S::Iso843;
  if (one_of(name, {"iso9985", "iso-9985"})) return S::Iso9985;
  if (one_of(name, {"iso9984", "iso-9984"})) return S::Iso9984;
  if (one_of(name, {"iso259", "iso-259"})) return S::Iso259;
  if (one_of(name, {"iso233", "iso-233"})) return S::Iso233;
  if (one_of(name, {"iso15919", "iso-15919"})) return S::Iso15919;
  if (one_of(name, {"iso11940", "iso-11940"})) return S::Iso11940;
  if (one_of(name, {"iso3602", "iso-3602", "kunrei"})) return S::Iso3602;
  return std::unexpected(unknown_scheme(name));
}

std::expected<std::string, std::string> transliterate(std::string_view text, std::string_view scheme_name) {
  const std::expected<TranslitScheme, std::string> scheme = translit_scheme(scheme_name);
  if (!scheme) return std::unexpected(scheme.error());
  const std::u32string chars = code_points(nfc_text(text));
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  using S = TranslitScheme;
  switch (*scheme) {
    case S::Iso: translit::transliterate_script_runs(chars, out); break;
    case S::Iso9: append_with_case_rule(chars, russian_table(0), ContextRule::None, out); break;
    case S::Gost: append_with_case_rule(chars, russian_table(1), ContextRule::Gost, out); break;
    case S::Bgn: append_with_case_rule(chars, russian_table(2), ContextRule::Bgn, out); break;
    case S::Scientific: append_with_case_rule(chars, russian_table(3), ContextRule::None, out); break;
    case S::Passport: append_with_case_rule(chars, russian_table(4), ContextRule::None, out); break;
    case S::Iso843: translit::transliterate_greek(chars, out); break;
    case S::Iso9985: translit::transliterate_armenian(chars, out); break;
    case S::Iso9984: translit::transliterate_georgian(chars, out); break;
    case S::Iso259: translit::transliterate_hebrew(chars, out); break;
    case S::Iso233: translit::transliterate_arabic(chars, out); break;
    case S::Iso15919: translit::transliterate_devanagari(chars, out); break;
    case S::Iso11940: translit::transliterate_thai(chars, out); break;
    case S::Iso3602: translit::transliterate_kana(chars, out); break;
  }
  return out;
}

std::expected<std::string, std::string> modernize_spelling(std::string_view text, std::string_view table_name) {
  const std::string name = ascii_lower(table_name);
  const bool long_s = one_of(name, {"longs", "long-s", "long_s", "ligatures", "early-modern"});
  const bool ru_1918 =
      one_of(name, {"ru1918", "ru-1918", "pre1918", "pre-1918", "\u0434\u043E\u0440\u0435\u0444",
                    "\u0441\u0442\u0430\u0440\u0430\u044F",
                    "\u0434\u043E\u0440\u0435\u0444\u043E\u0440\u043C\u0435\u043D\u043D\u0430\u044F"});
  if (!long_s && !ru_1918)
    return std::unexpected("modernize: unknown spelling table '" + name +
                           "' (ru-1918/\u0434\u043E\u0440\u0435\u0444\u043E\u0440\u043C\u0435\u043D\u043D\u0430"
                           "\u044F, long-s)");
  const std::u32string chars = code_points(nfc_text(text));
  std::string out;
  out.reserve(text.size());
  if (long_s)
    append_long_s(chars, out);
  else
    append_ru_1918(chars, out);
  return out;
}

}  // namespace tolvo
