#include "libs/lusp/stream.h"

#include <charconv>
#include <span>

#include "core/encoding/encoding.h"
#include "libs/lusp/annotation.h"
#include "libs/lusp/tables.h"
#include "libs/lusp/units.h"

namespace tolvo::lusp {
namespace {

bool stream_is_blank(char c) { return c == ' ' || c == '\t'; }
bool stream_is_digit(char c) { return c >= '0' && c <= '9'; }

std::unexpected<LexErrorAt> fail(LexError error, std::size_t line) { return std::unexpected(LexErrorAt{error, line}); }

constexpr std::string_view kStrictHeaders[] = {"lusp", "wusp", "musp", "husp"};
constexpr std::string_view kLenientHeaders[] = {"gusp", "pusp", "busp", "zdusp", "hqusp"};
constexpr std::string_view kPlainDirectives[] = {"ref",    "via",    "drop",   "bind",     "fk",
                                                 "types",  "units",  "schema", "source",   "target",
                                                 "unique", "compose", "verbatim", "registry", "provenance"};

bool listed(std::string_view word, std::span<const std::string_view> words) {
  for (std::string_view w : words)
    if (w == word) return true;
  return false;
}

std::expected<void, LexError> check_directive(std::string_view line) {
  std::size_t end = 2;
  while (end < line.size() && is_ascii_alnum(line[end])) ++end;
  const std::string_view word = line.substr(2, end - 2);
  const bool strict = listed(word, kStrictHeaders);
  const bool lenient = listed(word, kLenientHeaders);
  if (!strict && !lenient) {
    if (listed(word, kPlainDirectives)) return {};
    return std::unexpected(LexError::InvalidDirective);
  }
  std::string_view rest = line.substr(end);
  while (!rest.empty() && stream_is_blank(rest[0])) rest.remove_prefix(1);
  std::size_t token_end = 0;
  while (token_end < rest.size() && !stream_is_blank(rest[token_end])) ++token_end;
  const std::string_view token = rest.substr(0, token_end);
  if (token.empty()) return {};
  if (lenient && !stream_is_digit(token[0])) return {};
  std::vector<std::string_view> components;
  std::string_view scan = token;
  for (;;) {
    const std::size_t dot = scan.find('.');
    components.push_back(scan.substr(0, dot));
    if (dot == std::string_view::npos) break;
    scan.remove_prefix(dot + 1);
  }
  if (components.size() > 3) return std::unexpected(LexError::InvalidVersion);
  for (std::string_view component : components) {
    if (component.empty()) return std::unexpected(LexError::InvalidVersion);
    for (char c : component)
      if (!stream_is_digit(c)) return std::unexpected(LexError::InvalidVersion);
  }
  std::uint64_t major = 0;
  auto [ptr, ec] = std::from_chars(components[0].data(), components[0].data() + components[0].size(), major);
  if (ec != std::errc() || major != 1) return std::unexpected(LexError::UnsupportedVersion);
  if (strict) {
    for (char c : rest.substr(token_end))
      if (!stream_is_blank(c)) return std::unexpected(LexError::InvalidVersion);
  }
  return {};
}

std::expected<void, LexError> check_section(std::string_view inner) {
  const std::vector<std::string_view> words = split_words(inner);
  if (words.empty()) return std::unexpected(LexError::InvalidKey);
  std::string_view path = words[0];
  if (path.starts_with('/')) path.remove_prefix(1);
  const std::vector<std::string_view> segments = split_path_segments(path);
  if (!segments.back().starts_with('@')) return std::unexpected(LexError::InvalidKey);
  for (std::string_view segment : segments)
    if (!is_path_segment(segment)) return std::unexpected(LexError::InvalidKey);
  if (words.size() > 1 && !parse_table_spec(std::span(words).subspan(1)))
    return std::unexpected(LexError::InvalidConstraint);
  return {};
}

std::expected<void, LexError> check_namespace(std::string_view inner) {
  const std::vector<std::string_view> words = split_words(inner);
  if (words.empty() || !words[0].starts_with('/')) return std::unexpected(LexError::InvalidKey);
  for (std::string_view segment : split_path_segments(words[0].substr(1)))
    if (segment.empty() || !is_path_segment(segment)) return std::unexpected(LexError::InvalidKey);
  for (std::size_t i = 1; i < words.size(); ++i)
    if (words[i].size() < 7 || !words[i].starts_with("schema:")) return std::unexpected(LexError::InvalidKey);
  return {};
}

bool is_definition_line(std::string_view line) {
  std::size_t end = 1;
  while (end < line.size() && !stream_is_blank(line[end])) ++end;
  if (!is_identifier(line.substr(1, end - 1))) return false;
  const std::string_view rest = line.substr(end);
  bool blanks_only = true;
  for (char c : rest) blanks_only = blanks_only && stream_is_blank(c);
  return blanks_only || parse_constraint_items(rest).has_value();
}

bool passes_unit_check(std::string_view line, bool units_declared) {
  if (units_declared || !line.starts_with('!')) return true;
  std::optional<Annotation> a = parse_annotation(line);
  if (!a || !a->unit) return true;
  return is_known_unit_expr(*a->unit, {});
}

bool begins_re_pattern(std::string_view line) {
  if (line.size() < 3 || line[0] != 'r' || line[1] != 'e') return false;
  const char d = line[2];
  return d == '#' || d == '%' || d == ':' || d == ';' || d == '@' || d == '~';
}

bool starts_busp_meta(char c) {
  return is_ascii_alnum(c) || c == '$' || static_cast<unsigned char>(c) >= 0x80;
}

std::expected<LuspLine, LexErrorAt> content_rules(std::string_view line, std::size_t number, LexDialect dialect,
                                                  bool units_declared) {
  const std::size_t eq = find_unquoted_assignment(line);
  if (eq != std::string_view::npos) {
    std::string_view key = line.substr(0, eq);
    while (!key.empty() && stream_is_blank(key.back())) key.remove_suffix(1);
    if (key.empty()) return fail(LexError::EmptyKey, number);
    if (!check_content_key(key, dialect)) return fail(LexError::InvalidKey, number);
    return LuspLine{LineKind::Content, key, line.substr(eq + 1), number};
  }
  const char c = line[0];
  const LuspLine meta{LineKind::Meta, line, {}, number};
  switch (dialect) {
    case LexDialect::Lusp:
      if (line.size() > 3 && line.starts_with("$/.") && is_identifier(line.substr(3)))
        return LuspLine{LineKind::VarSplat, line.substr(3), {}, number};
      if (c == '!' || c == '&') {
        if (!parse_annotation(line)) return fail(LexError::InvalidConstraint, number);
        return meta;
      }
      if (c == '?') return meta;
      return fail(LexError::MissingOperator, number);
    case LexDialect::Pusp:
      if (c == '!' || c == '&') {
        if (!parse_annotation(line) || !passes_unit_check(line, units_declared))
          return fail(LexError::InvalidConstraint, number);
        return meta;
      }
      if (c == '.' || c == '?') {
        if (line.size() > 1 && line.starts_with("..")) return fail(LexError::InvalidConstraint, number);
        return meta;
      }
      if (c == '/' || c == '[' || c == '{') return fail(LexError::InvalidConstraint, number);
      return fail(LexError::MissingOperator, number);
    case LexDialect::Busp:
      if (starts_busp_meta(c)) return meta;
      return fail(LexError::MissingOperator, number);
  }
  return fail(LexError::MissingOperator, number);
}

std::expected<LuspLine, LexErrorAt> classify(std::string_view raw, std::size_t number, LexDialect dialect,
                                             bool units_declared) {
  std::string_view line = raw;
  if (line.ends_with('\r')) line.remove_suffix(1);
  while (!line.empty() && stream_is_blank(line[0])) line.remove_prefix(1);
  if (line.empty() || (number == 1 && line.size() >= 2 && line.starts_with("#!")))
    return LuspLine{LineKind::Blank, {}, {}, number};
  if (line[0] == '#') return LuspLine{LineKind::Comment, line.substr(1), {}, number};
  if (line.size() > 1) {
    if (line.starts_with("//")) return LuspLine{LineKind::Doc, line.substr(2), {}, number};
    if (line.starts_with(".?")) return LuspLine{LineKind::Decl, line, {}, number};
    if (line.starts_with(".!")) {
      if (std::expected<void, LexError> ok = check_directive(line); !ok) return fail(ok.error(), number);
      return LuspLine{LineKind::Decl, line, {}, number};
    }
    if (line == "[]") return LuspLine{LineKind::SectionClose, {}, {}, number};
    if (line == "()") return LuspLine{LineKind::NsClose, {}, {}, number};
    if (line.front() == '(' && line.back() == ')') {
      const std::string_view inner = line.substr(1, line.size() - 2);
      if (std::expected<void, LexError> ok = check_namespace(inner); !ok) return fail(ok.error(), number);
      return LuspLine{LineKind::NsOpen, inner, {}, number};
    }
    if (line.front() == '[' && line.back() == ']') {
      const std::string_view inner = line.substr(1, line.size() - 2);
      if (std::expected<void, LexError> ok = check_section(inner); !ok) return fail(ok.error(), number);
      return LuspLine{LineKind::SectionOpen, inner, {}, number};
    }
  }
  const char c = line[0];
  const LuspLine meta{LineKind::Meta, line, {}, number};
  switch (dialect) {
    case LexDialect::Lusp:
      if (c == '!' && parse_annotation(line)) return meta;
      if (c == '&' && is_definition_line(line)) return meta;
      break;
    case LexDialect::Pusp: {
      if (c == '!' && parse_annotation(line)) {
        if (!passes_unit_check(line, units_declared)) return fail(LexError::InvalidConstraint, number);
        return meta;
      }
      if (c == '&' && is_definition_line(line)) return meta;
      const bool looks_like_constraint =
          c == '/' || c == '[' || c == '{' || line.starts_with("..") || begins_re_pattern(line);
      if (looks_like_constraint && parse_constraint_items(line)) return meta;
      if (begins_re_pattern(line)) return fail(LexError::InvalidConstraint, number);
      break;
    }
    case LexDialect::Busp:
      if (starts_busp_meta(c) && parse_dimension_line(line)) return meta;
      break;
  }
  return content_rules(line, number, dialect, units_declared);
}

void append_quoted(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  out += '"';
}

}  // namespace

std::expected<std::vector<LuspLine>, LexErrorAt> read_lusp_stream(std::string_view text, LexDialect dialect) {
  if (text.size() >= 3 && text.starts_with("\xEF\xBB\xBF")) return fail(LexError::Bom, 0);
  if (!is_utf8(text)) return fail(LexError::InvalidUtf8, 0);
  std::size_t number = 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') ++number;
    else if (c == '\0' || (c == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
      return fail(LexError::InvalidCharacter, number);
  }
  if (!text.empty() && text.back() != '\n') return fail(LexError::MissingFinalEol, 0);
  std::vector<std::string_view> raw;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    raw.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  bool units_declared = false;
  for (std::string_view line : raw) {
    while (!line.empty() && stream_is_blank(line[0])) line.remove_prefix(1);
    if (line.starts_with(".!units")) {
      units_declared = true;
      break;
    }
  }
  std::vector<LuspLine> lines;
  lines.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    std::expected<LuspLine, LexErrorAt> line = classify(raw[i], i + 1, dialect, units_declared);
    if (!line) return std::unexpected(line.error());
    lines.push_back(*line);
  }
  return lines;
}

std::string line_debug(const LuspLine& line) {
  static constexpr std::string_view kNames[] = {"Blank",  "Comment", "Doc",     "Decl", "SectionOpen", "SectionClose",
                                                "NsOpen", "NsClose", "Content", "Meta", "VarSplat"};
  std::string out(kNames[static_cast<std::size_t>(line.kind)]);
  switch (line.kind) {
    case LineKind::Blank:
    case LineKind::SectionClose:
    case LineKind::NsClose: return out;
    case LineKind::Content:
      out += " { left: ";
      append_quoted(out, line.text);
      out += ", value: ";
      append_quoted(out, line.value);
      out += " }";
      return out;
    default:
      out += '(';
      append_quoted(out, line.text);
      out += ')';
      return out;
  }
}

}  // namespace tolvo::lusp
