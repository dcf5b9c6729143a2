#include "core/bibref/markers.h"

#include <cstdint>

#include "core/bibref/reference.h"
#include "unicode/case.h"

namespace tolvo {

using namespace bibref_text;

namespace {

std::optional<std::uint32_t> read_u32(std::string_view digits) {
  if (!all_ascii_digits(digits)) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// Keys of a range piece «4–6», or none when it is no range of at most 50 numbers.
std::optional<std::vector<std::string>> range_keys(std::string_view piece) {
  std::size_t hyphen = piece.find('-');
  std::size_t dash = piece.find(kEnDash);
  std::size_t at = std::min(hyphen, dash);
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t width = at == hyphen ? 1 : kEnDash.size();
  std::optional<std::uint32_t> lo = read_u32(piece.substr(0, at));
  std::optional<std::uint32_t> hi = read_u32(piece.substr(at + width));
  if (!lo || !hi || *hi < *lo || *hi - *lo > 49) return std::nullopt;
  std::vector<std::string> keys;
  for (std::uint64_t k = *lo; k <= *hi; ++k) keys.push_back(std::to_string(k));
  return keys;
}

void read_numeric(std::string_view c, std::size_t start, std::size_t end, std::vector<CitationMarker>& out) {
  if (c.empty() || c.front() < '0' || c.front() > '9') return;
  std::vector<std::string> keys;
  std::optional<std::string> locator;
  std::size_t from = 0;
  for (std::size_t i = 0; i <= c.size(); ++i) {
    if (i < c.size() && c[i] != ';' && c[i] != ',') continue;
    std::string_view piece = trim(c.substr(from, i - from));
    from = i + 1;
    if (all_ascii_digits(piece)) {
      keys.emplace_back(piece);
    } else if (std::optional<std::vector<std::string>> range = range_keys(piece)) {
      keys.insert(keys.end(), range->begin(), range->end());
    } else if (!keys.empty()) {
      locator = std::string(piece);
    } else {
      return;
    }
  }
  for (std::string& key : keys) {
    CitationMarker marker;
    marker.key = std::move(key);
    marker.locator = locator;
    marker.start = start;
    marker.end = end;
    out.push_back(std::move(marker));
  }
}

void read_author_year(std::string_view c, std::size_t start, std::size_t end, std::vector<CitationMarker>& out) {
  std::size_t at = std::string_view::npos;
  for (std::size_t i = 0; i + 4 <= c.size(); ++i)
    if (all_ascii_digits(c.substr(i, 4))) {
      at = i;
      break;
    }
  if (at == std::string_view::npos || !find_last_year(c.substr(at, 4))) return;
  std::string_view author = trim(strip_trailing(trim(c.substr(0, at)), ", "));
  if (author.empty() || !is_reference_letter(first_code_point(author))) return;
  for (char ch : author)
    if (ch >= '0' && ch <= '9') return;
  CitationMarker marker;
  marker.author = std::string(author);
  marker.year = std::string(c.substr(at, 4));
  std::string_view after = trim(c.substr(at + 4));
  if (after.starts_with(':') || after.starts_with(','))
    if (std::string_view locator = trim(after.substr(1)); !locator.empty()) marker.locator = std::string(locator);
  marker.start = start;
  marker.end = end;
  out.push_back(std::move(marker));
}

}  // namespace

std::vector<CitationMarker> find_citation_markers(std::string_view text) {
  std::vector<CitationMarker> out;
  // Once a closing mark is missing after some position it is missing after
  // every later one, so an unclosed opener costs one search, not one each.
  bool paren_closes = true;
  bool bracket_closes = true;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t open = text.find_first_of("([", i);
    if (open == std::string_view::npos) break;
    const char closing = text[open] == '(' ? ')' : ']';
    bool& closes = closing == ')' ? paren_closes : bracket_closes;
    std::size_t close = closes ? text.find(closing, open + 1) : std::string_view::npos;
    if (close == std::string_view::npos) {
      closes = false;
      i = open + 1;
      continue;
    }
    std::string_view c = trim(text.substr(open + 1, close - open - 1));
    if (closing == ']')
      read_numeric(c, open, close + 1, out);
    else
      read_author_year(c, open, close + 1, out);
    i = close + 1;
  }
  return out;
}

std::optional<std::string> match_citation(std::string_view author, std::string_view year,
                                          const std::vector<CitationEntry>& entries) {
  std::string_view word = author.substr(0, author.find_first_of(", "));
  static constexpr std::string_view kAndOthers = "等";
  while (word.ends_with(kAndOthers)) word.remove_suffix(kAndOthers.size());
  const std::string wanted = lower_text(word);
  for (const CitationEntry& entry : entries) {
    if (!entry.year || *entry.year != year || !entry.author) continue;
    if (lower_text(*entry.author).starts_with(wanted)) return entry.id;
  }
  return std::nullopt;
}

}  // namespace tolvo
