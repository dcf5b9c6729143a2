// The schemes of the scripts other than Cyrillic, and the automatic scheme
// that cuts a text into runs of one script.
#include <array>

#include "core/translit/letter_table.h"
#include "unicode/normalize.h"
#include "unicode/properties.h"
#include "unicode/utf8_text.h"

namespace tolvo::translit {

namespace {

constexpr LetterPair kGreek[] = {
    {U'α', "a"}, {U'β', "v"}, {U'γ', "g"}, {U'δ', "d"}, {U'ε', "e"}, {U'ζ', "z"}, {U'η', "\u012B"},
    {U'θ', "th"}, {U'ι', "i"}, {U'κ', "k"}, {U'λ', "l"}, {U'μ', "m"}, {U'ν', "n"}, {U'ξ', "x"},
    {U'ο', "o"}, {U'π', "p"}, {U'ρ', "r"}, {U'σ', "s"}, {U'ς', "s"}, {U'τ', "t"}, {U'υ', "y"},
    {U'φ', "f"}, {U'χ', "ch"}, {U'ψ', "ps"}, {U'ω', "\u014D"}, {0x03DD, "w"}, {0x03DB, "st"},
    {0x03DF, "q"}, {0x03E1, "ss"},
};

constexpr LetterPair kArmenian[] = {
    {0x0561, "a"}, {0x0562, "b"}, {0x0563, "g"}, {0x0564, "d"}, {0x0565, "e"}, {0x0566, "z"},
    {0x0567, "\u0113"}, {0x0568, "\u00EB"}, {0x0569, "t\u2019"}, {0x056A, "\u017E"}, {0x056B, "i"},
    {0x056C, "l"}, {0x056D, "x"}, {0x056E, "\u00E7"}, {0x056F, "k"}, {0x0570, "h"}, {0x0571, "j"},
    {0x0572, "\u0121"}, {0x0573, "\u010D\u0323"}, {0x0574, "m"}, {0x0575, "y"}, {0x0576, "n"},
    {0x0577, "\u0161"}, {0x0578, "o"}, {0x0579, "\u010D"}, {0x057A, "p"}, {0x057B, "\u01F0"},
    {0x057C, "\u1E59"}, {0x057D, "s"}, {0x057E, "v"}, {0x057F, "t"}, {0x0580, "r"}, {0x0581, "c\u2019"},
    {0x0582, "w"}, {0x0583, "p\u2019"}, {0x0584, "k\u2019"}, {0x0585, "\u00F2"}, {0x0586, "f"},
    {0x0587, "ew"},
};

constexpr LetterPair kGeorgian[] = {
    {0x10D0, "a"}, {0x10D1, "b"}, {0x10D2, "g"}, {0x10D3, "d"}, {0x10D4, "e"}, {0x10D5, "v"},
    {0x10D6, "z"}, {0x10D7, "t\u2019"}, {0x10D8, "i"}, {0x10D9, "k"}, {0x10DA, "l"}, {0x10DB, "m"},
    {0x10DC, "n"}, {0x10DD, "o"}, {0x10DE, "p"}, {0x10DF, "\u017E"}, {0x10E0, "r"}, {0x10E1, "s"},
    {0x10E2, "t"}, {0x10E3, "u"}, {0x10E4, "p\u2019"}, {0x10E5, "k\u2019"}, {0x10E6, "\u1E21"},
    {0x10E7, "q"}, {0x10E8, "\u0161"}, {0x10E9, "\u010D\u2019"}, {0x10EA, "c\u2019"}, {0x10EB, "j"},
    {0x10EC, "c"}, {0x10ED, "\u010D"}, {0x10EE, "x"}, {0x10EF, "\u01F0"}, {0x10F0, "h"}, {0x10F1, "\u0113"},
    {0x10F2, "y"}, {0x10F3, "w"}, {0x10F4, "\u1E96"}, {0x10F5, "\u014D"}, {0x10F6, "f"},
};

constexpr LetterPair kHebrew[] = {
    {0x05D0, "\u02BE"}, {0x05D1, "b"}, {0x05D2, "g"}, {0x05D3, "d"}, {0x05D4, "h"}, {0x05D5, "w"},
    {0x05D6, "z"}, {0x05D7, "\u1E25"}, {0x05D8, "\u1E6D"}, {0x05D9, "y"}, {0x05DB, "k"}, {0x05DA, "k"},
    {0x05DC, "l"}, {0x05DE, "m"}, {0x05DD, "m"}, {0x05E0, "n"}, {0x05DF, "n"}, {0x05E1, "s"},
    {0x05E2, "\u02BF"}, {0x05E4, "p"}, {0x05E3, "p"}, {0x05E6, "\u1E63"}, {0x05E5, "\u1E63"}, {0x05E7, "q"},
    {0x05E8, "r"}, {0x05E9, "\u0161"}, {0x05EA, "t"}, {0x05B8, "\u0101"}, {0x05B7, "a"}, {0x05B5, "\u0113"},
    {0x05B6, "e"}, {0x05B4, "i"}, {0x05B9, "\u014D"}, {0x05BA, "\u014D"}, {0x05BB, "u"}, {0x05B0, "\u0259"},
    {0x05B1, "\u0115"}, {0x05B2, "\u0103"}, {0x05B3, "\u014F"}, {0x05BC, ""}, {0x05BE, "-"}, {0x05C3, ":"},
    {0x05F3, "'"}, {0x05F4, "\""},
};

constexpr LetterPair kArabic[] = {
    {0x0621, "\u02BE"}, {0x0622, "\u02BE\u0101"}, {0x0623, "\u02BE"}, {0x0624, "\u02BE"}, {0x0625, "\u02BE"},
    {0x0626, "\u02BE"}, {0x0627, "\u0101"}, {0x0628, "b"}, {0x0629, "\u1E97"}, {0x062A, "t"},
    {0x062B, "\u1E6F"}, {0x062C, "\u01E7"}, {0x062D, "\u1E25"}, {0x062E, "\u1E96"}, {0x062F, "d"},
    {0x0630, "\u1E0F"}, {0x0631, "r"}, {0x0632, "z"}, {0x0633, "s"}, {0x0634, "\u0161"}, {0x0635, "\u1E63"},
    {0x0636, "\u1E0D"}, {0x0637, "\u1E6D"}, {0x0638, "\u1E93"}, {0x0639, "\u02BF"}, {0x063A, "\u0121"},
    {0x0641, "f"}, {0x0642, "q"}, {0x0643, "k"}, {0x0644, "l"}, {0x0645, "m"}, {0x0646, "n"}, {0x0647, "h"},
    {0x0648, "w"}, {0x0649, "\u1EF3"}, {0x064A, "y"}, {0x067E, "p"}, {0x0686, "\u010D"}, {0x0698, "\u017E"},
    {0x06AF, "g"}, {0x06A9, "k"}, {0x06CC, "y"}, {0x06A4, "v"}, {0x064E, "a"}, {0x0650, "i"}, {0x064F, "u"},
    {0x0652, ""}, {0x064B, "an"}, {0x064D, "in"}, {0x064C, "un"}, {0x0670, "\u0101"}, {0x060C, ","},
    {0x061B, ";"}, {0x061F, "?"}, {0x0660, "0"}, {0x0661, "1"}, {0x0662, "2"}, {0x0663, "3"}, {0x0664, "4"},
    {0x0665, "5"}, {0x0666, "6"}, {0x0667, "7"}, {0x0668, "8"}, {0x0669, "9"},
};

constexpr LetterPair kDevanagariConsonants[] = {
    {0x0915, "k"}, {0x0916, "kh"}, {0x0917, "g"}, {0x0918, "gh"}, {0x0919, "\u1E45"}, {0x091A, "c"},
    {0x091B, "ch"}, {0x091C, "j"}, {0x091D, "jh"}, {0x091E, "\u00F1"}, {0x091F, "\u1E6D"},
    {0x0920, "\u1E6Dh"}, {0x0921, "\u1E0D"}, {0x0922, "\u1E0Dh"}, {0x0923, "\u1E47"}, {0x0924, "t"},
    {0x0925, "th"}, {0x0926, "d"}, {0x0927, "dh"}, {0x0928, "n"}, {0x092A, "p"}, {0x092B, "ph"},
    {0x092C, "b"}, {0x092D, "bh"}, {0x092E, "m"}, {0x092F, "y"}, {0x0930, "r"}, {0x0932, "l"},
    {0x0933, "\u1E37"}, {0x0935, "v"}, {0x0936, "\u015B"}, {0x0937, "\u1E63"}, {0x0938, "s"}, {0x0939, "h"},
};

constexpr LetterPair kDevanagariNukta[] = {
    {0x0915, "q"}, {0x0916, "k\u035Fh"}, {0x0917, "\u0121"}, {0x091C, "z"},
    {0x0921, "\u1E5B"}, {0x0922, "\u1E5Bh"}, {0x092B, "f"}, {0x092F, "\u1E8F"},
};

constexpr LetterPair kDevanagariSigns[] = {
    {0x093E, "\u0101"}, {0x093F, "i"}, {0x0940, "\u012B"}, {0x0941, "u"}, {0x0942, "\u016B"},
    {0x0943, "r\u0325"}, {0x0944, "r\u0325\u0304"}, {0x0962, "l\u0325"}, {0x0963, "l\u0325\u0304"},
    {0x0945, "\u00EA"}, {0x0947, "e"}, {0x0948, "ai"}, {0x0949, "\u00F4"}, {0x094B, "o"}, {0x094C, "au"},
};

constexpr LetterPair kDevanagariOther[] = {
    {0x0905, "a"}, {0x0906, "\u0101"}, {0x0907, "i"}, {0x0908, "\u012B"}, {0x0909, "u"}, {0x090A, "\u016B"},
    {0x090B, "r\u0325"}, {0x0960, "r\u0325\u0304"}, {0x090C, "l\u0325"}, {0x0961, "l\u0325\u0304"},
    {0x090D, "\u00EA"}, {0x090F, "e"}, {0x0910, "ai"}, {0x0911, "\u00F4"}, {0x0913, "o"}, {0x0914, "au"},
    {0x0902, "\u1E41"}, {0x0901, "m\u0310"}, {0x0903, "\u1E25"}, {0x093D, "\u2019"}, {0x0964, "."},
    {0x0965, ".."}, {0x0950, "o\u1E41"}, {0x0966, "0"}, {0x0967, "1"}, {0x0968, "2"}, {0x0969, "3"},
    {0x096A, "4"}, {0x096B, "5"}, {0x096C, "6"}, {0x096D, "7"}, {0x096E, "8"}, {0x096F, "9"},
};

constexpr LetterPair kThai[] = {
    {0x0E01, "k"}, {0x0E02, "k\u0304h"}, {0x0E03, "\u1E33\u0304h"}, {0x0E04, "kh"}, {0x0E05, "k\u031Bh"},
    {0x0E06, "\u1E33h"}, {0x0E07, "ng"}, {0x0E08, "c"}, {0x0E09, "c\u0304h"}, {0x0E0A, "ch"}, {0x0E0B, "s"},
    {0x0E0C, "c\u0323h"}, {0x0E0D, "\u1EF5"}, {0x0E0E, "\u1E0D"}, {0x0E0F, "\u1E6D"}, {0x0E10, "\u1E6D\u0304h"},
    {0x0E11, "\u1E6Fh"}, {0x0E12, "t\u031Bh"}, {0x0E13, "\u1E47"}, {0x0E14, "d"}, {0x0E15, "t"},
    {0x0E16, "t\u0304h"}, {0x0E17, "th"}, {0x0E18, "\u1E6Dh"}, {0x0E19, "n"}, {0x0E1A, "b"}, {0x0E1B, "p"},
    {0x0E1C, "p\u0304h"}, {0x0E1D, "f\u0304"}, {0x0E1E, "ph"}, {0x0E1F, "f"}, {0x0E20, "p\u0323h"},
    {0x0E21, "m"}, {0x0E22, "y"}, {0x0E23, "r"}, {0x0E24, "v"}, {0x0E25, "l"}, {0x0E26, "\u0142"},
    {0x0E27, "w"}, {0x0E28, "\u1E63\u0304"}, {0x0E29, "s\u031B\u0304"}, {0x0E2A, "s\u0304"},
    {0x0E2B, "h\u0304"}, {0x0E2C, "\u1E37"}, {0x0E2D, "x"}, {0x0E2E, "\u1E25"}, {0x0E30, "a"},
    {0x0E31, "\u1EA1"}, {0x0E32, "\u0101"}, {0x0E33, "\u00E5"}, {0x0E34, "i"}, {0x0E35, "\u012B"},
    {0x0E36, "\u1EE5"}, {0x0E37, "\u1EE5\u0304"}, {0x0E38, "u"}, {0x0E39, "\u016B"}, {0x0E40, "e"},
    {0x0E41, "\u00E6"}, {0x0E42, "o"}, {0x0E43, "\u0131"}, {0x0E44, "\u1ECB"}, {0x0E45, "\u01C2"},
    {0x0E47, "\u0306"}, {0x0E46, "\u01C2"}, {0x0E3A, "\u0323"}, {0x0E48, "\u0300"}, {0x0E49, "\u0302"},
    {0x0E4A, "\u0301"}, {0x0E4B, "\u030C"}, {0x0E4C, "\u0312"}, {0x0E4D, "\u030A"}, {0x0E4E, "\u030D"},
    {0x0E50, "0"}, {0x0E51, "1"}, {0x0E52, "2"}, {0x0E53, "3"}, {0x0E54, "4"}, {0x0E55, "5"}, {0x0E56, "6"},
    {0x0E57, "7"}, {0x0E58, "8"}, {0x0E59, "9"}, {0x0E3F, "\u0E3F"},
};

constexpr LetterPair kKana[] = {
    {U'あ', "a"},  {U'い', "i"},  {U'う', "u"},  {U'え', "e"},  {U'お', "o"},  {U'か', "ka"}, {U'き', "ki"},
    {U'く', "ku"}, {U'け', "ke"}, {U'こ', "ko"}, {U'さ', "sa"}, {U'し', "si"}, {U'す', "su"}, {U'せ', "se"},
    {U'そ', "so"}, {U'た', "ta"}, {U'ち', "ti"}, {U'つ', "tu"}, {U'て', "te"}, {U'と', "to"}, {U'な', "na"},
    {U'に', "ni"}, {U'ぬ', "nu"}, {U'ね', "ne"}, {U'の', "no"}, {U'は', "ha"}, {U'ひ', "hi"}, {U'ふ', "hu"},
    {U'へ', "he"}, {U'ほ', "ho"}, {U'ま', "ma"}, {U'み', "mi"}, {U'む', "mu"}, {U'め', "me"}, {U'も', "mo"},
    {U'や', "ya"}, {U'ゆ', "yu"}, {U'よ', "yo"}, {U'ら', "ra"}, {U'り', "ri"}, {U'る', "ru"}, {U'れ', "re"},
    {U'ろ', "ro"}, {U'わ', "wa"}, {U'ゐ', "wi"}, {U'ゑ', "we"}, {U'を', "o"},  {U'ん', "n"},  {U'が', "ga"},
    {U'ぎ', "gi"}, {U'ぐ', "gu"}, {U'げ', "ge"}, {U'ご', "go"}, {U'ざ', "za"}, {U'じ', "zi"}, {U'ず', "zu"},
    {U'ぜ', "ze"}, {U'ぞ', "zo"}, {U'だ', "da"}, {U'ぢ', "zi"}, {U'づ', "zu"}, {U'で', "de"}, {U'ど', "do"},
    {U'ば', "ba"}, {U'び', "bi"}, {U'ぶ', "bu"}, {U'べ', "be"}, {U'ぼ', "bo"}, {U'ぱ', "pa"}, {U'ぴ', "pi"},
    {U'ぷ', "pu"}, {U'ぺ', "pe"}, {U'ぽ', "po"}, {U'ぁ', "a"},  {U'ぃ', "i"},  {U'ぅ', "u"},  {U'ぇ', "e"},
    {U'ぉ', "o"},  {U'ゔ', "vu"},
};

const LetterTable& greek_table() { static const LetterTable t{kGreek}; return t; }
const LetterTable& armenian_table() { static const LetterTable t{kArmenian}; return t; }
const LetterTable& georgian_table() { static const LetterTable t{kGeorgian}; return t; }
const LetterTable& hebrew_table() { static const LetterTable t{kHebrew}; return t; }
const LetterTable& arabic_table() { static const LetterTable t{kArabic}; return t; }
const LetterTable& thai_table() { static const LetterTable t{kThai}; return t; }
const LetterTable& kana_table() { static const LetterTable t{kKana}; return t; }

bool is_devanagari_consonant(char32_t c) {
  return c >= 0x0915 && c <= 0x0939 && c != 0x0929 && c != 0x0931 && c != 0x0934;
}

bool is_devanagari_vowel_sign(char32_t c) {
  return (c >= 0x093E && c <= 0x0945) || (c >= 0x0947 && c <= 0x0949) || c == 0x094B || c == 0x094C ||
         c == 0x0962 || c == 0x0963;
}

// The start of the last character of a UTF-8 text.
std::size_t last_char_start(const std::string& out) {
  std::size_t i = out.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(out[i]) & 0xC0) == 0x80) --i;
  return i;
}

char32_t last_char(const std::string& out) {
  if (out.empty()) return 0;
  std::size_t i = last_char_start(out);
  return next_code_point(out, i);
}

// The kana long vowel: the output's last vowel letter takes a circumflex.
void lengthen_last_vowel(std::string& out) {
  if (out.empty()) return;
  const std::size_t start = last_char_start(out);
  const char32_t c = last_char(out);
  std::string_view longer;
  switch (c) {
    case 'a': longer = "\u00E2"; break;
    case 'e': longer = "\u00EA"; break;
    case 'i': longer = "\u00EE"; break;
    case 'o': longer = "\u00F4"; break;
    case 'u': longer = "\u00FB"; break;
    default: return;
  }
  out.resize(start);
  out += longer;
}

enum class ScriptClass : std::uint8_t { Cyrillic, Greek, Armenian, Georgian, Hebrew, Arabic, Devanagari, Thai, Kana, Other, Neutral };

ScriptClass script_class(char32_t c) {
  auto in = [c](char32_t lo, char32_t hi) { return c >= lo && c <= hi; };
  if (c < 0x80) return is_white_space(c) ? ScriptClass::Neutral : ScriptClass::Other;
  if (in(0x0400, 0x052F) || in(0xA640, 0xA69F) || in(0x1C80, 0x1C8F)) return ScriptClass::Cyrillic;
  if (in(0x0370, 0x03FF) || in(0x1F00, 0x1FFF)) return ScriptClass::Greek;
  if (in(0x0530, 0x058F) || in(0xFB13, 0xFB17)) return ScriptClass::Armenian;
  if (in(0x10A0, 0x10FF) || in(0x2D00, 0x2D2F)) return ScriptClass::Georgian;
  if (in(0x0590, 0x05FF) || in(0xFB1D, 0xFB4F)) return ScriptClass::Hebrew;
  if (in(0x0600, 0x06FF) || in(0x0750, 0x077F) || in(0xFB50, 0xFDFF) || in(0xFE70, 0xFEFF))
    return ScriptClass::Arabic;
  if (in(0x0900, 0x097F) || in(0xA8E0, 0xA8FF)) return ScriptClass::Devanagari;
  if (in(0x0E00, 0x0E7F)) return ScriptClass::Thai;
  if (in(0x3040, 0x30FF) || in(0x31F0, 0x31FF) || in(0xFF66, 0xFF9F)) return ScriptClass::Kana;
  if (in(0x0300, 0x036F) || in(0x1AB0, 0x1AFF) || in(0x1DC0, 0x1DFF) || in(0x20D0, 0x20FF) ||
      in(0xFE20, 0xFE2F) || is_white_space(c))
    return ScriptClass::Neutral;
  return ScriptClass::Other;
}

void transliterate_script_run(std::u32string_view run, ScriptClass script, std::string& out) {
  switch (script) {
    case ScriptClass::Cyrillic: append_with_case_rule(run, iso9_table(), ContextRule::None, out); break;
    case ScriptClass::Greek: transliterate_greek(run, out); break;
    case ScriptClass::Armenian: transliterate_armenian(run, out); break;
    case ScriptClass::Georgian: transliterate_georgian(run, out); break;
    case ScriptClass::Hebrew: transliterate_hebrew(run, out); break;
    case ScriptClass::Arabic: transliterate_arabic(run, out); break;
    case ScriptClass::Devanagari: transliterate_devanagari(run, out); break;
    case ScriptClass::Thai: transliterate_thai(run, out); break;
    case ScriptClass::Kana: transliterate_kana(run, out); break;
    case ScriptClass::Other:
    case ScriptClass::Neutral:
      for (char32_t c : run) append_utf8(out, c);
      break;
  }
}

}  // namespace

void transliterate_greek(std::u32string_view chars, std::string& out) {
  // Accents and breathings come apart as marks, pass the table untouched
  // and land again on the Latin vowel when the result is composed.
  const std::u32string decomposed = code_points(nfd_text(utf8_text(chars)));
  std::string latin;
  latin.reserve(decomposed.size() * 2);
  append_with_case_rule(decomposed, greek_table(), ContextRule::None, latin);
  out += nfc_text(latin);
}

void transliterate_armenian(std::u32string_view chars, std::string& out) {
  append_with_case_rule(chars, armenian_table(), ContextRule::None, out);
}

void transliterate_georgian(std::u32string_view chars, std::string& out) {
  append_by_lookup(chars, georgian_table(), out);
}

void transliterate_hebrew(std::u32string_view chars, std::string& out) {
  const LetterTable& table = hebrew_table();
  const std::size_t n = chars.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char32_t c = chars[i];
    if (c == 0x05D5) {  // vav: a holam makes it ô, a dagesh û
      if (i + 1 < n && (chars[i + 1] == 0x05B9 || chars[i + 1] == 0x05BA)) {
        out += "\u00F4";
        ++i;
      } else if (i + 1 < n && chars[i + 1] == 0x05BC) {
        out += "\u00FB";
        ++i;
      } else {
        out += "w";
      }
      continue;
    }
    if (c == 0x05E9) {  // shin: its dot among the following points decides š or ś
      std::size_t end = i + 1;
      bool sin = false;
      while (end < n && chars[end] >= 0x05B0 && chars[end] <= 0x05C7) {
        if (chars[end] == 0x05C2) sin = true;
        ++end;
      }
      out += sin ? "\u015B" : "\u0161";
      for (std::size_t j = i + 1; j < end; ++j) {
        if (chars[j] == 0x05C1 || chars[j] == 0x05C2) continue;
        if (const std::string_view* r = table.find(chars[j])) out += *r;
      }
      i = end - 1;
      continue;
    }
    if (const std::string_view* r = table.find(c))
      out += *r;
    else
      append_utf8(out, c);
  }
}

void transliterate_arabic(std::u32string_view chars, std::string& out) {
  const LetterTable& table = arabic_table();
  // The vowel text written since the last consonant waits apart, so that a
  // shadda writes the consonant a second time before it without moving the
  // output: a long run of signs on one letter stays linear.
  bool have_consonant = false;
  std::string_view consonant;
  std::string vowels;
  auto flush = [&] {
    out += vowels;
    vowels.clear();
  };
  for (char32_t c : chars) {
    if (c == 0x0651) {
      if (have_consonant) out += consonant;
      continue;
    }
    const std::string_view* r = table.find(c);
    if (!r) {
      flush();
      append_utf8(out, c);
      have_consonant = false;
      continue;
    }
    if ((c >= 0x064B && c <= 0x0650) || c == 0x0652 || c == 0x0670) {
      (have_consonant ? vowels : out) += *r;
      continue;
    }
    flush();
    out += *r;
    have_consonant = true;
    consonant = *r;
  }
  flush();
}

void transliterate_devanagari(std::u32string_view chars, std::string& out) {
  static const LetterTable consonants{kDevanagariConsonants};
  static const LetterTable nukta_forms{kDevanagariNukta};
  static const LetterTable signs{kDevanagariSigns};
  static const LetterTable others{kDevanagariOther};
  const std::size_t n = chars.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char32_t c = chars[i];
    if (is_devanagari_consonant(c)) {
      const std::string_view* r = consonants.find(c);
      if (i + 1 < n && chars[i + 1] == 0x093C) {
        ++i;
        if (const std::string_view* nukta = nukta_forms.find(c)) r = nukta;
      }
      out += *r;
      if (i + 1 < n && is_devanagari_vowel_sign(chars[i + 1])) {
        out += *signs.find(chars[++i]);
      } else if (i + 1 < n && chars[i + 1] == 0x094D) {
        ++i;
      } else {
        out += "a";
      }
      continue;
    }
    if (c == 0x093C || c == 0x094D) continue;
    if (const std::string_view* r = signs.find(c))
      out += *r;
    else if (const std::string_view* o = others.find(c))
      out += *o;
    else
      append_utf8(out, c);
  }
}

void transliterate_thai(std::u32string_view chars, std::string& out) { append_by_lookup(chars, thai_table(), out); }

std::u32string fold_katakana(std::u32string_view chars) {
  std::u32string folded(chars);
  for (char32_t& c : folded)
    if (c >= 0x30A1 && c <= 0x30F6) c -= 0x60;
  return folded;
}

void transliterate_kana(std::u32string_view raw, std::string& whole) {
  // The rules look back at the output, which must be this text's own: a
  // vowel of the run before does not merge with the first kana.
  std::string out;
  out.reserve(raw.size() * 3);
  const LetterTable& table = kana_table();
  const std::u32string chars = fold_katakana(raw);
  // A small tsu doubles the next consonant; the flag survives the small
  // ya, yu, yo and the long-vowel mark between them.
  bool doubling = false;
  for (char32_t c : chars) {
    if (c == 0x3063) {
      doubling = true;
      continue;
    }
    if (c == 0x3083 || c == 0x3085 || c == 0x3087) {
      if (!out.empty() && out.back() == 'i') out.pop_back();
      out += c == 0x3083 ? "ya" : c == 0x3085 ? "yu" : "yo";
      continue;
    }
    if (c == 0x30FC) {
      lengthen_last_vowel(out);
      continue;
    }
    const std::string_view* found = table.find(c);
    if (!found) {
      append_utf8(out, c);
      doubling = false;
      continue;
    }
    const std::string_view r = *found;
    if (doubling) {
      out += r.front();
      doubling = false;
    }
    if (r.size() == 1 && !out.empty()) {
      const char32_t last = last_char(out);
      const char v = r.front();
      if ((last == 'a' && v == 'a') || (last == 'e' && v == 'e') || (last == 'o' && (v == 'o' || v == 'u')) ||
          (last == 'u' && v == 'u')) {
        lengthen_last_vowel(out);
        continue;
      }
    }
    out += r;
  }
  whole += out;
}

void transliterate_script_runs(std::u32string_view chars, std::string& out) {
  ScriptClass current = ScriptClass::Other;
  std::size_t run_start = 0;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const ScriptClass c = script_class(chars[i]);
    if (c == ScriptClass::Neutral || c == current) continue;
    transliterate_script_run(chars.substr(run_start, i - run_start), current, out);
    current = c;
    run_start = i;
  }
  transliterate_script_run(chars.substr(run_start), current, out);
}

}  // namespace tolvo::translit
