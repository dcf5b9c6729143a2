#include "libs/lusp/tables.h"

#include <charconv>

#include "libs/lusp/text.h"

namespace tolvo::lusp {
namespace {

std::optional<std::uint64_t> digits_value(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  for (char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// Splits with the quote rules; `at` says whether a character ends a piece.
template <typename At>
std::vector<std::string_view> split_quoted(std::string_view text, At at, bool keep_empty) {
  std::vector<std::string_view> out;
  bool quoted = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
        ++i;
        continue;
      }
      quoted = !quoted;
    } else if (!quoted && at(c)) {
      if (keep_empty || i > start) out.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  if (keep_empty || text.size() > start) out.push_back(text.substr(start));
  return out;
}

std::optional<TableConstraint> parse_piece(std::string_view piece) {
  if (piece.ends_with("=!")) {
    TableUnique unique;
    for (std::string_view part : split_outside_quotes(piece, ',')) {
      if (part.size() < 2 || !part.ends_with("=!")) return std::nullopt;
      std::optional<std::string> name = parse_column_name(part.substr(0, part.size() - 2), false);
      if (!name) return std::nullopt;
      unique.columns.push_back(std::move(*name));
    }
    return unique;
  }
  const std::vector<std::string_view> sides = split_outside_quotes(piece, '=');
  if (sides.size() != 2) return std::nullopt;
  std::optional<std::string> column = parse_column_name(sides[0], false);
  if (!column) return std::nullopt;
  std::optional<std::pair<std::string, std::string>> target = parse_table_reference(sides[1]);
  if (!target) return std::nullopt;
  return TableReference{std::move(*column), std::move(target->first), std::move(target->second)};
}

}  // namespace

std::vector<std::string_view> split_words(std::string_view text) {
  return split_quoted(text, [](char c) { return c == ' ' || c == '\t'; }, false);
}

std::vector<std::string_view> split_outside_quotes(std::string_view text, char separator) {
  return split_quoted(text, [separator](char c) { return c == separator; }, true);
}

std::optional<std::string> parse_column_name(std::string_view text, bool allow_min_max) {
  if (text.size() >= 3 && text.front() == '"' && text.back() == '"') {
    std::string name;
    const std::string_view inner = text.substr(1, text.size() - 2);
    for (std::size_t i = 0; i < inner.size(); ++i) {
      name += inner[i];
      if (inner[i] == '"' && i + 1 < inner.size() && inner[i + 1] == '"') ++i;
    }
    return name;
  }
  if (!is_identifier(text)) return std::nullopt;
  if (!allow_min_max && (text == "min" || text == "max")) return std::nullopt;
  return std::string(text);
}

std::optional<std::pair<std::string, std::string>> parse_table_reference(std::string_view text) {
  const std::size_t at = text.find("/*::");
  if (at == std::string_view::npos || at == 0) return std::nullopt;
  const std::string_view path = text.substr(0, at);
  if (!path.starts_with('/')) return std::nullopt;
  std::string_view rest = path.substr(1);
  for (;;) {
    const std::size_t slash = rest.find('/');
    const std::string_view segment = rest.substr(0, slash);
    if (slash == std::string_view::npos) {
      if (segment.size() < 2 || segment[0] != '@') return std::nullopt;
      break;
    }
    if (segment.empty() || segment[0] == '@') return std::nullopt;
    rest.remove_prefix(slash + 1);
  }
  std::optional<std::string> column = parse_column_name(text.substr(at + 4), true);
  if (!column) return std::nullopt;
  return std::pair<std::string, std::string>(std::string(path), std::move(*column));
}

std::optional<TableSpec> parse_table_spec(std::span<const std::string_view> words) {
  TableSpec spec;
  for (std::string_view word : words) {
    if (word.size() >= 5 && (word.starts_with("min=") || word.starts_with("max="))) {
      const std::string_view digits = word.substr(4);
      bool all_digits = true;
      for (char c : digits) all_digits = all_digits && c >= '0' && c <= '9';
      if (all_digits) {
        std::optional<std::uint64_t> value = digits_value(digits);
        if (!value) return std::nullopt;
        (word[1] == 'i' ? spec.min_rows : spec.max_rows) = *value;
        continue;
      }
    }
    std::vector<TableConstraint> group;
    for (std::string_view piece : split_outside_quotes(word, '|')) {
      std::optional<TableConstraint> constraint = parse_piece(piece);
      if (!constraint) return std::nullopt;
      group.push_back(std::move(*constraint));
    }
    spec.groups.push_back(std::move(group));
  }
  return spec;
}

}  // namespace tolvo::lusp
