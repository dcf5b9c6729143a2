#include "core/time/timex/number_words.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

namespace tolvo {
namespace {

using Pairs = std::vector<std::pair<std::string, uint32_t>>;

// Each "/"-separated alternative of the entry, in written order.
template <class Each>
void for_each_alternative(std::string_view entry, Each each) {
  for (std::size_t start = 0;;) {
    const std::size_t slash = entry.find('/', start);
    each(entry.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) return;
    start = slash + 1;
  }
}

void add(Pairs& out, std::string_view entry, uint32_t value) {
  for_each_alternative(entry, [&](std::string_view alt) { out.emplace_back(std::string(alt), value); });
}

// Entry k of the list gets the value start + k.
void add_numbered(Pairs& out, std::span<const std::string_view> entries, uint32_t start) {
  for (std::size_t k = 0; k < entries.size(); ++k) add(out, entries[k], start + static_cast<uint32_t>(k));
}

std::vector<std::string> texts(std::initializer_list<std::string_view> list) {
  return {list.begin(), list.end()};
}

}  // namespace

NumberWords english_number_words() {
  static constexpr std::array<std::string_view, 19> kOneToNineteen = {
      "one",     "two",     "three",    "four",     "five",    "six",       "seven",
      "eight",   "nine",    "ten",      "eleven",   "twelve",  "thirteen",  "fourteen",
      "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
  static constexpr std::array<std::string_view, 8> kTens = {"twenty", "thirty",  "forty",  "fifty",
                                                            "sixty",  "seventy", "eighty", "ninety"};
  NumberWords n;
  add_numbered(n.words, kOneToNineteen, 1);
  for (std::string_view hundred : {"hundred", "a hundred", "one hundred"}) add(n.words, hundred, 100);
  for (std::size_t k = 0; k < kTens.size(); ++k) add(n.tens, kTens[k], static_cast<uint32_t>(20 + 10 * k));
  add_numbered(n.units, std::span(kOneToNineteen).first(9), 1);
  n.articles = texts({"a", "an"});
  n.separator = "[\\s\\-]+";
  return n;
}

NumberWords german_number_words() {
  static constexpr std::array<std::string_view, 19> kOneToNineteen = {
      "eins",     "zwei",     "drei",     "vier",     "fünf",     "sechs",    "sieben",
      "acht",     "neun",     "zehn",     "elf",      "zwölf",    "dreizehn", "vierzehn",
      "fünfzehn", "sechzehn", "siebzehn", "achtzehn", "neunzehn"};
  static constexpr std::array<std::string_view, 8> kTens = {"zwanzig", "dreißig/dreissig", "vierzig",
                                                            "fünfzig", "sechzig",          "siebzig",
                                                            "achtzig", "neunzig"};
  static constexpr std::array<std::string_view, 9> kUnits = {"ein",   "zwei",   "drei", "vier", "fünf",
                                                             "sechs", "sieben", "acht", "neun"};
  NumberWords n;
  add_numbered(n.words, kOneToNineteen, 1);
  for (std::size_t k = 0; k < kTens.size(); ++k) {
    const auto tens = static_cast<uint32_t>(20 + 10 * k);
    for_each_alternative(kTens[k], [&](std::string_view t) {
      n.words.emplace_back(std::string(t), tens);
      for (std::size_t u = 0; u < kUnits.size(); ++u)
        n.words.emplace_back(std::string(kUnits[u]) + "und" + std::string(t), tens + static_cast<uint32_t>(u + 1));
    });
  }
  add(n.words, "hundert", 100);
  add(n.words, "einhundert", 100);
  n.articles = texts({"ein", "eine", "einen", "einem", "einer", "eines"});
  n.hour_extras = texts({"ein"});
  return n;
}

NumberWords french_number_words() {
  static constexpr std::array<std::string_view, 19> kBase = {
      "un",   "deux",   "trois",    "quatre", "cinq",  "six",      "sept",     "huit",     "neuf",    "dix",
      "onze", "douze",  "treize",   "quatorze", "quinze", "seize", "dix-sept", "dix-huit", "dix-neuf"};
  static constexpr std::array<std::string_view, 5> kTens = {"vingt", "trente", "quarante", "cinquante",
                                                            "soixante"};
  NumberWords n;
  add_numbered(n.words, kBase, 1);
  for (std::size_t k = 0; k < kTens.size(); ++k) {
    const auto tens = static_cast<uint32_t>(20 + 10 * k);
    const std::string t(kTens[k]);
    n.words.emplace_back(t, tens);
    n.words.emplace_back(t + " et un", tens + 1);
    n.words.emplace_back(t + " et une", tens + 1);
    for (uint32_t u = 2; u <= 9; ++u) n.words.emplace_back(t + "-" + std::string(kBase[u - 1]), tens + u);
  }
  n.words.emplace_back("soixante-dix", 70);
  n.words.emplace_back("soixante et onze", 71);
  for (uint32_t u = 12; u <= 19; ++u) n.words.emplace_back("soixante-" + std::string(kBase[u - 1]), 60 + u);
  n.words.emplace_back("quatre-vingts", 80);
  n.words.emplace_back("quatre-vingt", 80);
  for (uint32_t u = 1; u <= 19; ++u) n.words.emplace_back("quatre-vingt-" + std::string(kBase[u - 1]), 80 + u);
  n.words.emplace_back("cent", 100);
  n.articles = texts({"un", "une"});
  n.hour_extras = texts({"une"});
  return n;
}

NumberWords spanish_number_words() {
  static constexpr std::array<std::string_view, 29> kOneToTwentyNine = {
      "uno",        "dos",          "tres",       "cuatro",       "cinco",
      "seis",       "siete",        "ocho",       "nueve",        "diez",
      "once",       "doce",         "trece",      "catorce",      "quince",
      "dieciséis/dieciseis",        "diecisiete", "dieciocho",    "diecinueve",
      "veinte",     "veintiuno/veintiún/veintiun/veintiuna",        "veintidós/veintidos",
      "veintitrés/veintitres",      "veinticuatro", "veinticinco", "veintiséis/veintiseis",
      "veintisiete", "veintiocho",  "veintinueve"};
  static constexpr std::array<std::string_view, 7> kTens = {"treinta", "cuarenta", "cincuenta", "sesenta",
                                                            "setenta", "ochenta",  "noventa"};
  static constexpr std::array<std::string_view, 9> kUnits = {"uno/un/una", "dos",   "tres",
                                                             "cuatro",     "cinco", "seis",
                                                             "siete",      "ocho",  "nueve"};
  NumberWords n;
  add_numbered(n.words, kOneToTwentyNine, 1);
  for (std::size_t k = 0; k < kTens.size(); ++k) {
    const auto tens = static_cast<uint32_t>(30 + 10 * k);
    const std::string t(kTens[k]);
    n.words.emplace_back(t, tens);
    for (std::size_t u = 0; u < kUnits.size(); ++u)
      for_each_alternative(kUnits[u], [&](std::string_view alt) {
        n.words.emplace_back(t + " y " + std::string(alt), tens + static_cast<uint32_t>(u + 1));
      });
  }
  add(n.words, "cien", 100);
  add(n.words, "ciento", 100);
  n.articles = texts({"un", "una"});
  n.hour_extras = texts({"una"});
  return n;
}

NumberWords italian_number_words() {
  static constexpr std::array<std::string_view, 19> kOneToNineteen = {
      "uno",    "due",     "tre",         "quattro",  "cinque",     "sei",     "sette",
      "otto",   "nove",    "dieci",       "undici",   "dodici",     "tredici", "quattordici",
      "quindici", "sedici", "diciassette", "diciotto", "diciannove"};
  static constexpr std::array<std::string_view, 8> kTens = {"venti",   "trenta",   "quaranta", "cinquanta",
                                                            "sessanta", "settanta", "ottanta",  "novanta"};
  NumberWords n;
  add_numbered(n.words, kOneToNineteen, 1);
  for (std::size_t k = 0; k < kTens.size(); ++k) {
    const auto tens = static_cast<uint32_t>(20 + 10 * k);
    const std::string t(kTens[k]);
    // Before a unit that begins with a vowel the tens word drops its last letter.
    const std::string s = t.substr(0, t.size() - 1);
    n.words.emplace_back(t, tens);
    for (uint32_t u = 1; u <= 9; ++u) {
      const std::string unit(kOneToNineteen[u - 1]);
      if (unit == "uno") {
        n.words.emplace_back(s + "uno", tens + 1);
        n.words.emplace_back(s + "un", tens + 1);
      } else if (unit == "tre") {
        n.words.emplace_back(t + "tré", tens + 3);
        n.words.emplace_back(t + "tre", tens + 3);
      } else if (unit == "otto") {
        n.words.emplace_back(s + "otto", tens + 8);
      } else {
        n.words.emplace_back(t + unit, tens + u);
      }
    }
  }
  n.words.emplace_back("cento", 100);
  n.articles = texts({"un", "una"});
  n.hour_extras = texts({"una"});
  return n;
}

NumberWords portuguese_number_words() {
  static constexpr std::array<std::string_view, 9> kUnits = {"um/uma", "dois/duas", "três/tres",
                                                             "quatro", "cinco",     "seis",
                                                             "sete",   "oito",      "nove"};
  static constexpr std::array<std::string_view, 10> kTenToNineteen = {
      "dez",    "onze",   "doze",   "treze", "catorze/quatorze", "quinze", "dezasseis/dezesseis",
      "dezassete/dezessete", "dezoito", "dezanove/dezenove"};
  static constexpr std::array<std::string_view, 8> kTens = {"vinte",    "trinta",   "quarenta",
                                                            "cinquenta/cinqüenta", "sessenta",
                                                            "setenta",  "oitenta",  "noventa"};
  NumberWords n;
  add_numbered(n.words, kUnits, 1);
  add_numbered(n.words, kTenToNineteen, 10);
  for (std::size_t k = 0; k < kTens.size(); ++k) {
    const auto tens = static_cast<uint32_t>(20 + 10 * k);
    for_each_alternative(kTens[k], [&](std::string_view t) {
      n.words.emplace_back(std::string(t), tens);
      for (std::size_t u = 0; u < kUnits.size(); ++u)
        for_each_alternative(kUnits[u], [&](std::string_view alt) {
          n.words.emplace_back(std::string(t) + " e " + std::string(alt), tens + static_cast<uint32_t>(u + 1));
        });
    });
  }
  add(n.words, "cem", 100);
  add(n.words, "cento", 100);
  // One alone is an article, not an amount word.
  std::erase_if(n.words, [](const auto& p) { return p.first == "um" || p.first == "uma"; });
  n.articles = texts({"um", "uma"});
  n.hour_extras = texts({"uma"});
  return n;
}

NumberWords russian_number_words() {
  static constexpr std::array<std::string_view, 9> kUnits = {
      "один/одна/одно/одну/одного/одной/одному/одним/одном",
      "два/две/двух/двум/двумя",
      "три/трёх/трех/трём/трем/тремя",
      "четыре/четырёх/четырех/четырём/четырем/четырьмя",
      "пять/пяти/пятью",
      "шесть/шести/шестью",
      "семь/семи/семью",
      "восемь/восьми/восемью/восьмью",
      "девять/девяти/девятью"};
  static constexpr std::array<std::string_view, 10> kTenToNineteen = {
      "десять/десяти/десятью",
      "одиннадцать/одиннадцати/одиннадцатью",
      "двенадцать/двенадцати/двенадцатью",
      "тринадцать/тринадцати/тринадцатью",
      "четырнадцать/четырнадцати/четырнадцатью",
      "пятнадцать/пятнадцати/пятнадцатью",
      "шестнадцать/шестнадцати/шестнадцатью",
      "семнадцать/семнадцати/семнадцатью",
      "восемнадцать/восемнадцати/восемнадцатью",
      "девятнадцать/девятнадцати/девятнадцатью"};
  static constexpr std::array<std::string_view, 8> kTens = {
      "двадцать/двадцати/двадцатью",
      "тридцать/тридцати/тридцатью",
      "сорок/сорока",
      "пятьдесят/пятидесяти/пятьюдесятью",
      "шестьдесят/шестидесяти/шестьюдесятью",
      "семьдесят/семидесяти/семьюдесятью",
      "восемьдесят/восьмидесяти/восемьюдесятью/восьмьюдесятью",
      "девяносто/девяноста"};
  NumberWords n;
  add_numbered(n.units, kUnits, 1);
  n.words = n.units;
  add_numbered(n.words, kTenToNineteen, 10);
  add(n.words, "сто", 100);
  add(n.words, "ста", 100);
  for (std::size_t k = 0; k < kTens.size(); ++k) add(n.tens, kTens[k], static_cast<uint32_t>(20 + 10 * k));
  n.separator = "\\s+";
  return n;
}

NumberWords turkish_number_words() {
  static constexpr std::array<std::string_view, 9> kUnits = {"bir",   "iki",   "üç",    "dört", "beş",
                                                             "altı",  "yedi",  "sekiz", "dokuz"};
  static constexpr std::array<std::string_view, 9> kTens = {"on",     "yirmi",  "otuz",   "kırk",  "elli",
                                                            "altmış", "yetmiş", "seksen", "doksan"};
  NumberWords n;
  add_numbered(n.units, kUnits, 1);
  n.words = n.units;
  add(n.words, "yüz", 100);
  for (std::size_t k = 0; k < kTens.size(); ++k) add(n.tens, kTens[k], static_cast<uint32_t>(10 + 10 * k));
  n.separator = "\\s+";
  return n;
}

NumberWords arabic_number_words() {
  static constexpr std::array<std::string_view, 9> kUnits = {
      "واحد/واحدة", "اثنان/اثنين/اثنتان/اثنتين", "ثلاثة/ثلاث", "أربعة/أربع", "خمسة/خمس",
      "ستة/ست",     "سبعة/سبع",                  "ثمانية/ثماني/ثمان", "تسعة/تسع"};
  static constexpr std::array<std::string_view, 10> kTenToNineteen = {
      "عشرة/عشر",
      "أحد عشر/إحدى عشرة",
      "اثنا عشر/اثني عشر/اثنتا عشرة/اثنتي عشرة",
      "ثلاثة عشر/ثلاث عشرة",
      "أربعة عشر/أربع عشرة",
      "خمسة عشر/خمس عشرة",
      "ستة عشر/ست عشرة",
      "سبعة عشر/سبع عشرة",
      "ثمانية عشر/ثماني عشرة",
      "تسعة عشر/تسع عشرة"};
  static constexpr std::array<std::string_view, 8> kTens = {"عشرون/عشرين", "ثلاثون/ثلاثين", "أربعون/أربعين",
                                                            "خمسون/خمسين", "ستون/ستين",     "سبعون/سبعين",
                                                            "ثمانون/ثمانين", "تسعون/تسعين"};
  NumberWords n;
  add_numbered(n.words, kUnits, 1);
  add_numbered(n.words, kTenToNineteen, 10);
  for (std::size_t k = 0; k < kTens.size(); ++k) {
    const auto tens = static_cast<uint32_t>(20 + 10 * k);
    for_each_alternative(kTens[k], [&](std::string_view t) {
      n.words.emplace_back(std::string(t), tens);
      // The units word, a blank, then "و" joined to the tens word.
      for (std::size_t u = 0; u < kUnits.size(); ++u)
        for_each_alternative(kUnits[u], [&](std::string_view alt) {
          n.words.emplace_back(std::string(alt) + " و" + std::string(t), tens + static_cast<uint32_t>(u + 1));
        });
    });
  }
  add(n.words, "مئة", 100);
  add(n.words, "مائة", 100);
  return n;
}

NumberWords cjk_number_words(std::span<const std::string_view> twos, std::span<const std::string_view> hundreds) {
  static constexpr std::array<std::string_view, 9> kDigits = {"一", "二", "三", "四", "五",
                                                              "六", "七", "八", "九"};
  NumberWords n;
  for (std::size_t d = 0; d < kDigits.size(); ++d) add(n.words, kDigits[d], static_cast<uint32_t>(d + 1));
  for (std::string_view two : twos) add(n.words, two, 2);
  n.words.emplace_back("十", 10);
  for (std::size_t d = 0; d < kDigits.size(); ++d)
    n.words.emplace_back("十" + std::string(kDigits[d]), static_cast<uint32_t>(11 + d));
  for (std::size_t t = 1; t < kDigits.size(); ++t) {
    const auto tens = static_cast<uint32_t>(10 * (t + 1));
    const std::string head = std::string(kDigits[t]) + "十";
    n.words.emplace_back(head, tens);
    for (std::size_t d = 0; d < kDigits.size(); ++d)
      n.words.emplace_back(head + std::string(kDigits[d]), tens + static_cast<uint32_t>(d + 1));
  }
  for (std::string_view hundred : hundreds) add(n.words, hundred, 100);
  return n;
}

NumberWords chinese_number_words() {
  static constexpr std::array<std::string_view, 2> kTwos = {"两", "兩"};
  static constexpr std::array<std::string_view, 2> kHundreds = {"百", "一百"};
  return cjk_number_words(kTwos, kHundreds);
}

NumberWords japanese_number_words() {
  static constexpr std::array<std::string_view, 1> kHundreds = {"百"};
  return cjk_number_words({}, kHundreds);
}

}  // namespace tolvo
