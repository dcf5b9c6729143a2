#include "core/bibref/reference.h"

#include <algorithm>
#include <cstdint>

#include "core/syntax/token.h"
#include "core/text/ascii_case.h"
#include "core/text/char_scanners.h"
#include "core/text/white_space.h"
#include "core/time/text_digits.h"
#include "unicode/properties.h"
#include "unicode/utf8_text.h"

namespace tolvo {

namespace bibref_text {

std::string_view trim(std::string_view s) { return trim_white_space(s); }

std::string_view strip_trailing(std::string_view s, std::string_view chars) {
  while (!s.empty() && chars.find(s.back()) != std::string_view::npos) s.remove_suffix(1);
  return s;
}

std::string_view strip_leading(std::string_view s, std::string_view chars) {
  while (!s.empty() && chars.find(s.front()) != std::string_view::npos) s.remove_prefix(1);
  return s;
}

bool starts_with(std::string_view s, std::string_view p) { return s.starts_with(p); }
bool ends_with(std::string_view s, std::string_view p) { return s.ends_with(p); }
bool contains(std::string_view s, std::string_view p) { return s.find(p) != std::string_view::npos; }

bool all_ascii_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

std::vector<std::string_view> split_on(std::string_view s, char c) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == c) {
      parts.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == ' ') ++i;
    std::size_t start = i;
    while (i < s.size() && s[i] != ' ') ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

}  // namespace bibref_text

using namespace bibref_text;

namespace {

// Every reader's front end: the label taken off, the rest trimmed.
struct Labelled {
  std::optional<std::string> label;
  std::string_view rest;
};

Labelled take_label(std::string_view s) {
  s = trim_leading_white_space(s);
  Labelled out{std::nullopt, s};
  if (s.starts_with('[')) {
    std::size_t i = 1;
    while (i < s.size() && is_ascii_digit(s[i])) ++i;
    if (i > 1 && i < s.size() && s[i] == ']') {
      out.label = std::string(s.substr(1, i - 1));
      out.rest = trim(s.substr(i + 1));
      return out;
    }
  } else {
    std::size_t i = 0;
    while (i < s.size() && is_ascii_digit(s[i])) ++i;
    if (i >= 1 && i <= 4 && i < s.size() && (s[i] == ')' || s[i] == '.')) {
      std::string_view after = trim_leading_white_space(s.substr(i + 1));
      if (i <= 3 && !after.empty() && !is_ascii_digit(after.front())) {
        out.label = std::string(s.substr(0, i));
        out.rest = trim(after);
        return out;
      }
    }
  }
  out.rest = trim(s);
  return out;
}

std::size_t letter_count(std::string_view s, std::size_t enough) {
  std::size_t count = 0;
  std::size_t i = 0;
  while (i < s.size() && count < enough)
    if (is_reference_letter(next_code_point(s, i))) ++count;
  return count;
}

// Each year run of the text, in order, to `take` until it answers true.
template <class Take>
void each_year(std::string_view text, Take take) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (!is_ascii_digit(text[i])) {
      ++i;
      continue;
    }
    std::size_t start = i;
    while (i < text.size() && is_ascii_digit(text[i])) ++i;
    if (i - start != 4) continue;
    int value = 0;
    for (std::size_t k = start; k < i; ++k) value = value * 10 + (text[k] - '0');
    if (value >= 1500 && value <= 2099 && take(text.substr(start, 4))) return;
  }
}

}  // namespace

bool is_reference_letter(char32_t c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return c >= 0xAA && is_alphabetic(c);
}

bool is_reference_upper(char32_t c) {
  if (c >= 'A' && c <= 'Z') return true;
  return c >= 0xC0 && is_uppercase(c);
}

char32_t first_code_point(std::string_view text) {
  if (text.empty()) return 0;
  std::size_t i = 0;
  return next_code_point(text, i);
}

std::string unknown_reference_standard_message(std::string_view name) {
  std::string message = "bibref: unknown standard " + debug_quote_text(name) + " \u2014 this build reads ";
  bool first = true;
  for (std::string_view standard : kReferenceStandards) {
    if (!first) message += ", ";
    message += standard;
    first = false;
  }
  return message;
}

ReferenceResult parse_reference(std::string_view standard, std::string_view text) {
  if (standard != "gost" && standard != "gb7714" && standard != "cmos" && standard != "ams")
    return unknown_reference_standard_message(standard);
  const std::string normalized = normalize_reference_text(text);
  Labelled labelled = take_label(normalized);
  if (letter_count(labelled.rest, 4) <= 3) return std::optional<ParsedReference>{};
  std::optional<ParsedReference> parsed;
  if (standard == "gost")
    parsed = parse_gost_reference(labelled.rest);
  else if (standard == "gb7714")
    parsed = parse_gb7714_reference(labelled.rest);
  else if (standard == "cmos")
    parsed = parse_cmos_reference(labelled.rest);
  else
    parsed = parse_ams_reference(labelled.rest);
  if (parsed) parsed->label = std::move(labelled.label);
  return parsed;
}

void set_field(ReferenceFields& fields, std::string_view name, std::string_view value) {
  // Trimming can expose another ";" or "," («, ;»), so both repeat until
  // the value ends in neither: a stored value never ends in one.
  value = trim(value);
  for (std::size_t before = value.size() + 1; value.size() != before;) {
    before = value.size();
    value = trim(strip_trailing(value, ";,"));
  }
  if (value.empty()) return;
  for (const ReferenceField& field : fields)
    if (field.name == name) return;
  fields.push_back(ReferenceField{name, std::string(value)});
}

std::string normalize_reference_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool pending_break = false;
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t c = next_code_point(text, i);
    switch (c) {
      case 0xFF08: c = '('; break;
      case 0xFF09: c = ')'; break;
      case 0xFF0C: c = ','; break;
      case 0xFF0E:
      case 0x3002: c = '.'; break;
      case 0xFF1A: c = ':'; break;
      case 0xFF1B: c = ';'; break;
      case 0xFF3B:
      case 0x3010: c = '['; break;
      case 0xFF3D:
      case 0x3011: c = ']'; break;
      case 0x2012:
      case 0x2014:
      case 0x2015: c = 0x2013; break;
      default: break;
    }
    if (is_white_space(c)) {
      pending_break = !out.empty();
      continue;
    }
    if (pending_break) out.push_back(' ');
    pending_break = false;
    append_utf8(out, static_cast<std::uint32_t>(c));
  }
  return out;
}

std::optional<std::string> find_first_year(std::string_view text) {
  std::optional<std::string> year;
  each_year(text, [&](std::string_view run) {
    year = std::string(run);
    return true;
  });
  return year;
}

std::optional<std::string> find_last_year(std::string_view text) {
  std::optional<std::string> year;
  each_year(text, [&](std::string_view run) {
    year = std::string(run);
    return false;
  });
  return year;
}

std::optional<std::string> normalize_pages(std::string_view text) {
  std::string_view rest = strip_trailing(trim(text), ".");
  if (rest.empty() || !is_ascii_digit(rest.front())) return std::nullopt;
  std::string out;
  std::size_t i = 0;
  while (i < rest.size()) {
    if (is_ascii_digit(rest[i])) {
      out.push_back(rest[i++]);
    } else if (rest[i] == '-') {
      out += "\u2013";
      ++i;
    } else if (rest.substr(i).starts_with("\u2013")) {
      out += "\u2013";
      i += 3;
    } else {
      return std::nullopt;
    }
  }
  return out;
}

std::optional<std::string> find_doi(std::string_view text) {
  // Every "10." from the left until one follows "doi" or a resolver's "/":
  // a volume such as «Vol. 10.» ahead of the DOI must not hide it.
  const std::size_t first_doi_word = ascii_lower(text).find("doi");
  for (std::size_t at = text.find("10."); at != std::string_view::npos; at = text.find("10.", at + 1)) {
    const bool after_doi_word = first_doi_word != std::string::npos && first_doi_word + 3 <= at;
    if (!after_doi_word && !(at > 0 && text[at - 1] == '/')) continue;
    std::string doi = take_until_space_or_paren(text.substr(at));
    doi.resize(strip_trailing(doi, ";,.").size());
    return doi;
  }
  return std::nullopt;
}

std::optional<std::string> find_url(std::string_view text) {
  // The earlier of the two schemes, so an "http://" later in the text does
  // not win over an "https://" address ahead of it.
  std::size_t at = std::min(text.find("http://"), text.find("https://"));
  if (at == std::string_view::npos) return std::nullopt;
  std::string url = take_until_space_or_bracket(text.substr(at));
  // The final punctuation goes before the parentheses are balanced, so an
  // address closing a parenthesised remark, «(see http://x.org/a_(b)).»,
  // loses both the full stop and the outer parenthesis.
  url.resize(strip_trailing(url, ";,.").size());
  auto count = [&](char c) { return static_cast<std::size_t>(std::count(url.begin(), url.end(), c)); };
  while (!url.empty() && url.back() == ')' && count(')') > count('(')) url.pop_back();
  url.resize(strip_trailing(url, ";,.").size());
  return url;
}

namespace {
constexpr std::pair<std::string_view, std::string_view> kLatinNames[] = {
    {"author", "auctor"},     {"title", "titulus"},   {"journal", "ephemeris"}, {"booktitle", "titulus-libri"},
    {"volume", "volumen"},    {"number", "numerus"},  {"pages", "paginae"},     {"year", "annus"},
    {"publisher", "officina"}, {"address", "locus"},  {"edition", "editio"},    {"series", "series"},
    {"institution", "institutum"}, {"medium", "modus"}, {"url", "url"},          {"doi", "doi"},
    {"isbn", "isbn"},         {"urldate", "urldate"}, {"note", "nota"}};
}  // namespace

std::string_view latin_field_name(std::string_view name) {
  for (const auto& [english, latin] : kLatinNames)
    if (english == name) return latin;
  return "nota";
}

std::unordered_map<std::string, std::string, KeyedTextHash> latin_to_english_fields() {
  std::unordered_map<std::string, std::string, KeyedTextHash> map;
  for (const auto& [english, latin] : kLatinNames) map.emplace(std::string(latin), std::string(english));
  return map;
}

bool has_non_digit(std::string_view text) {
  for (char c : text)
    if (!is_ascii_digit(c)) return true;
  return false;
}

bool has_non_digit_or_space(std::string_view text) {
  for (char c : text)
    if (!is_ascii_digit(c) && c != ' ') return true;
  return false;
}

bool looks_like_initial(std::string_view word) {
  if (word.empty() || word.back() != '.') return false;
  if (!is_reference_upper(first_code_point(word))) return false;
  std::size_t letters = 0;
  std::size_t i = 0;
  while (i < word.size()) {
    char32_t c = next_code_point(word, i);
    if (is_reference_letter(c))
      ++letters;
    else if (c != '-' && c != '.')
      return false;
  }
  return letters <= 2;
}

bool looks_like_bare_initial(std::string_view word) {
  if (word.empty() || word.back() != '.') return false;
  std::string_view core = strip_trailing(word, ".");
  if (core.empty() || code_point_count(core) > 2) return false;
  if (!is_reference_upper(first_code_point(core))) return false;
  std::size_t i = 0;
  while (i < core.size())
    if (!is_reference_letter(next_code_point(core, i))) return false;
  return true;
}

std::optional<std::string_view> lookup_pair_text(const ReferenceFields& fields, std::string_view name) {
  for (const ReferenceField& field : fields)
    if (field.name == name) return std::string_view(field.value);
  return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> copy_field_pairs(const ReferenceFields& fields) {
  std::vector<std::pair<std::string, std::string>> out;
  out.reserve(fields.size());
  for (const ReferenceField& field : fields) out.emplace_back(std::string(field.name), field.value);
  return out;
}

std::optional<std::size_t> find_year_segment(const std::vector<std::string_view>& segments) {
  for (std::size_t i = 0; i < segments.size(); ++i) {
    std::string_view s = segments[i];
    if (contains(s, "(") && s.ends_with(')') && find_first_year(s)) return i;
  }
  return std::nullopt;
}

}  // namespace tolvo
