#include "libs/lusp/text.h"

#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

namespace tolvo::lusp {
namespace {

bool text_is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool text_is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool is_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!text_is_ascii_digit(c)) return false;
  return true;
}

// Passes a double quote at i: it opens or closes a quoted stretch, except that a doubled quote
// inside one is one escaped quote (i then moves past both). Says whether key[i] was a quote.
bool pass_quote(std::string_view key, std::size_t& i, bool& quoted) {
  if (key[i] != '"') return false;
  if (quoted && i + 1 < key.size() && key[i + 1] == '"') ++i;
  else quoted = !quoted;
  return true;
}

// Calls `part` with each piece between "/" and "::" that stand outside double quotes, and its
// index; stops at the first piece it refuses. Answers whether every piece was accepted.
template <typename Part>
bool each_key_part(std::string_view key, Part part) {
  bool quoted = false;
  std::size_t start = 0, index = 0;
  for (std::size_t i = 0; i < key.size(); ++i) {
    if (pass_quote(key, i, quoted)) continue;
    const char c = key[i];
    if (!quoted && c == '/') {
      if (!part(key.substr(start, i - start), index++)) return false;
      start = i + 1;
    } else if (!quoted && c == ':' && i + 1 < key.size() && key[i + 1] == ':') {
      if (!part(key.substr(start, i - start), index++)) return false;
      start = i + 2;
      ++i;
    }
  }
  return part(key.substr(start), index);
}

}  // namespace

bool is_identifier(std::string_view text) {
  if (text.empty() || !(text_is_ascii_letter(text[0]) || text[0] == '_')) return false;
  for (char c : text)
    if (!text_is_ascii_letter(c) && !text_is_ascii_digit(c) && c != '_') return false;
  return true;
}

bool is_path_segment(std::string_view text) {
  if (text.starts_with('@')) text.remove_prefix(1);
  if (text.starts_with('.')) text.remove_prefix(1);
  if (text.size() >= 3 && text.front() == '"' && text.back() == '"') return true;
  if (is_digits(text)) return text.size() == 1 || text[0] != '0';
  return is_identifier(text);
}

std::vector<std::string_view> split_path_segments(std::string_view text) {
  std::vector<std::string_view> pieces;
  bool quoted = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (pass_quote(text, i, quoted)) continue;
    if (!quoted && text[i] == '/') {
      pieces.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

std::expected<void, LexError> check_content_key(std::string_view key, LexDialect dialect) {
  const auto invalid = std::unexpected(LexError::InvalidKey);
  bool quoted = false;
  std::size_t apostrophe = std::string_view::npos;
  for (std::size_t i = 0; i < key.size(); ++i) {
    if (pass_quote(key, i, quoted)) continue;
    const char c = key[i];
    if (!quoted && (c == ' ' || c == '\t')) {
      return invalid;
    } else if (!quoted && c == '\'' && apostrophe == std::string_view::npos) {
      apostrophe = i;
    }
  }
  if (quoted) return invalid;
  std::string_view proper = key;
  if (apostrophe != std::string_view::npos) {
    if (!key.starts_with('!')) return invalid;
    proper = key.substr(apostrophe + 1);
    if (proper.empty()) return {};
  }
  bool ampersand = false;
  if (dialect != LexDialect::Lusp) {
    if (proper.ends_with('?')) proper.remove_suffix(1);
    if (proper.starts_with('&')) {
      proper.remove_prefix(1);
      ampersand = true;
    }
  }
  if (dialect == LexDialect::Busp) {
    if (proper.starts_with('~')) {
      if (proper.size() != 4) return invalid;
      for (char c : proper.substr(1))
        if (c < 'A' || c > 'Z') return invalid;
      return {};
    }
    if (ampersand) {
      bool ascii = true;
      for (char c : proper) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
      if (!ascii) {
        bool unit_name = !proper.empty();
        for (char c : proper) {
          const unsigned char u = static_cast<unsigned char>(c);
          unit_name = unit_name && ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u >= 0x80);
        }
        if (!unit_name) return invalid;
        return {};
      }
    }
  }
  std::string_view sigil;
  for (std::string_view s : {"+:", ":", "+", ";"})
    if (proper.ends_with(s)) {
      sigil = s;
      break;
    }
  if (dialect == LexDialect::Lusp && sigil == ":" && !proper.starts_with('/')) return invalid;
  std::string_view first, last;
  const bool parts_valid =
      each_key_part(proper.substr(0, proper.size() - sigil.size()), [&](std::string_view part, std::size_t index) {
        if (index == 0) first = part;
        last = part;
        return (index == 0 && part.empty()) || is_path_segment(part);
      });
  if (!parts_valid) return invalid;
  if (!sigil.empty() && sigil != ":" && !last.starts_with('@')) return invalid;
  if (dialect == LexDialect::Pusp && !ampersand && first == "re") return invalid;
  return {};
}

std::size_t find_unquoted_assignment(std::string_view line, std::size_t from) {
  bool quoted = false;
  for (std::size_t i = from; i < line.size(); ++i) {
    if (line[i] == '"') {
      if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
        ++i;
        continue;
      }
      quoted = !quoted;
    } else if (!quoted && line[i] == '=') {
      return i;
    }
  }
  return std::string_view::npos;
}

std::string_view skip_version_token(std::string_view text) {
  auto skip_blanks = [&] {
    while (!text.empty() && (text[0] == ' ' || text[0] == '\t')) text.remove_prefix(1);
  };
  skip_blanks();
  if (!text.empty() && text_is_ascii_digit(text[0])) {
    while (!text.empty() && text[0] != ' ' && text[0] != '\t') text.remove_prefix(1);
    skip_blanks();
  }
  return text;
}

bool is_version_one(std::string_view token) {
  std::size_t component = 0;
  for (;;) {
    const std::size_t dot = token.find('.');
    const std::string_view digits = token.substr(0, dot);
    if (!is_digits(digits)) return false;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size()) return false;
    if (value != (component == 0 ? 1u : 0u)) return false;
    if (++component > 3) return false;
    if (dot == std::string_view::npos) return true;
    token.remove_prefix(dot + 1);
  }
}

std::expected<std::size_t, LexErrorAt> check_stream_header(std::string_view text, std::string_view word) {
  std::size_t number = 1;
  std::string_view line = text.substr(0, text.find('\n'));
  if (line.size() >= 2 && line.starts_with("#!")) {
    number = 2;
    const std::size_t end = text.find('\n');
    const std::string_view rest = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    line = rest.substr(0, rest.find('\n'));
  }
  if (line.ends_with('\r')) line.remove_suffix(1);
  while (!line.empty() && (line[0] == ' ' || line[0] == '\t')) line.remove_prefix(1);
  if (line.starts_with(".!") && line.substr(2).starts_with(word)) {
    const std::string_view after = line.substr(2 + word.size());
    if (after.empty() || after[0] == ' ' || after[0] == '\t') return number;
  }
  return std::unexpected(LexErrorAt{LexError::FormatKind, number});
}

std::size_t last_field_separator(std::string_view text) {
  std::size_t found = std::string_view::npos;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') {
      if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
        ++i;
        continue;
      }
      quoted = !quoted;
    } else if (!quoted && text[i] == ':' && i + 1 < text.size() && text[i + 1] == ':') {
      found = i;
      ++i;
    }
  }
  return found;
}

std::size_t field_reference_length(std::string_view text) {
  auto alnum = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (alnum(c) || c == '/' || c == '_') {
      ++i;
    } else if (c == ':' && i + 1 < text.size() && text[i + 1] == ':') {
      i += 2;
    } else if (c == '@' && (i == 0 || text[i - 1] == '/')) {
      ++i;
    } else {
      break;
    }
  }
  while (i > 0 && (text[i - 1] == '/' || text[i - 1] == ':' || text[i - 1] == '@')) --i;
  return i;
}

}  // namespace tolvo::lusp
