#include "core/translit/letter_table.h"

#include <algorithm>

#include "unicode/case.h"
#include "unicode/properties.h"
#include "unicode/utf8_text.h"

namespace tolvo::translit {

LetterTable::LetterTable(std::span<const LetterPair> pairs) {
  sorted_.reserve(pairs.size());
  for (const LetterPair& p : pairs) {
    if (p.from < 128) {
      if (!has_ascii_[p.from]) {
        has_ascii_[p.from] = true;
        by_ascii_[p.from] = p.to;
      }
      continue;
    }
    sorted_.emplace_back(p.from, p.to);
  }
  // A stable sort keeps the pairs of one code point in table order, so the
  // first of them survives the removal of repeats.
  std::stable_sort(sorted_.begin(), sorted_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  sorted_.erase(std::unique(sorted_.begin(), sorted_.end(),
                            [](const auto& a, const auto& b) { return a.first == b.first; }),
                sorted_.end());
}

const std::string_view* LetterTable::find(char32_t c) const {
  if (c < 128) return has_ascii_[c] ? &by_ascii_[c] : nullptr;
  auto it = std::lower_bound(sorted_.begin(), sorted_.end(), c,
                             [](const auto& entry, char32_t key) { return entry.first < key; });
  return it != sorted_.end() && it->first == c ? &it->second : nullptr;
}

namespace {

char32_t computed_lower_key(char32_t c) {
  std::string mapping;
  append_lower_mapping(c, mapping);
  if (mapping.empty()) return c;
  std::size_t i = 0;
  return next_code_point(mapping, i);
}

// The keys and capital flags of the Basic Multilingual Plane, worked out
// once: the engine asks for them at every character and its neighbours.
struct PlaneCache {
  std::vector<char32_t> key;
  std::vector<bool> upper;
  PlaneCache() : key(0x10000), upper(0x10000) {
    for (char32_t c = 0; c < 0x10000; ++c) {
      const bool surrogate = c >= 0xD800 && c <= 0xDFFF;
      key[c] = c < 0x80 ? (c >= 'A' && c <= 'Z' ? c + 32 : c) : surrogate ? c : computed_lower_key(c);
      upper[c] = c < 0x80 ? (c >= 'A' && c <= 'Z') : !surrogate && c >= 0xC0 && is_uppercase(c);
    }
  }
};

const PlaneCache& plane_cache() {
  static const PlaneCache cache;
  return cache;
}

}  // namespace

bool is_upper_letter(char32_t c) {
  if (c < 0x10000) return plane_cache().upper[c];
  return is_uppercase(c);
}

char32_t lower_key(char32_t c) {
  if (c < 0x10000) return plane_cache().key[c];
  return computed_lower_key(c);
}

namespace {

bool is_letter(char32_t c) { return is_alphabetic(c); }

// bgn writes е and ё with a leading y at the start of a word and after a
// vowel or a sign.
bool bgn_iotated(std::u32string_view chars, std::size_t i) {
  if (i == 0) return true;
  const char32_t prev = chars[i - 1];
  if (!is_letter(prev)) return true;
  constexpr std::u32string_view kAfter = U"аеёиоуыэюяйъь";
  return kAfter.find(lower_key(prev)) != std::u32string_view::npos;
}

void append_upper(std::string_view text, std::string& out) {
  for (std::size_t i = 0; i < text.size();) append_upper_mapping(next_code_point(text, i), out);
}

}  // namespace

void append_with_case_rule(std::u32string_view chars, const LetterTable& table, ContextRule rule, std::string& out) {
  const std::size_t n = chars.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char32_t c = chars[i];
    const char32_t key = lower_key(c);
    const std::string_view* found = table.find(key);
    if (!found) {
      append_utf8(out, c);
      continue;
    }
    std::string_view r = *found;
    if (rule == ContextRule::Bgn && (key == U'е' || key == U'ё')) {
      if (bgn_iotated(chars, i)) r = key == U'е' ? "ye" : "y\u00EB";
    } else if (rule == ContextRule::Gost && key == U'ц') {
      constexpr std::u32string_view kSoft = U"еийы";
      r = i + 1 < n && kSoft.find(lower_key(chars[i + 1])) != std::u32string_view::npos ? "c" : "cz";
    }
    if (r.empty()) continue;
    if (!is_upper_letter(c)) {
      out += r;
    } else if ((i + 1 < n && is_upper_letter(chars[i + 1])) || (i > 0 && is_upper_letter(chars[i - 1]))) {
      append_upper(r, out);
    } else {
      std::size_t j = 0;
      append_upper_mapping(next_code_point(r, j), out);
      out += r.substr(j);
    }
  }
}

void append_by_lookup(std::u32string_view chars, const LetterTable& table, std::string& out) {
  for (char32_t c : chars) {
    if (const std::string_view* r = table.find(c))
      out += *r;
    else
      append_utf8(out, c);
  }
}

}  // namespace tolvo::translit
