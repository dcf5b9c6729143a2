#include "libs/lusp/annotation.h"

#include <algorithm>

#include "libs/lusp/units.h"

namespace tolvo::lusp {
namespace {

constexpr std::string_view kBuiltinNames[] = {"int", "b64", "str", "map", "bool", "null", "text", "float"};

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ident_char(char c) { return is_ascii_letter(c) || is_digit(c) || c == '_' || c == '-'; }
bool is_unit_char(char c) {
  return is_ascii_letter(c) || is_digit(c) || c == '*' || c == '-' || c == '/' || c == '^' || c == '~' ||
         static_cast<unsigned char>(c) >= 0x80;
}

bool is_builtin(std::string_view name) {
  for (std::string_view b : kBuiltinNames)
    if (b == name) return true;
  return false;
}

// A reader over the text with one shared position.
struct Cursor {
  std::string_view text;
  std::size_t pos = 0;

  bool at_end() const { return pos >= text.size(); }
  char peek(std::size_t ahead = 0) const { return pos + ahead < text.size() ? text[pos + ahead] : '\0'; }
  bool has(std::size_t ahead = 0) const { return pos + ahead < text.size(); }

  template <typename Pred>
  std::string_view run(Pred pred) {
    const std::size_t start = pos;
    while (pos < text.size() && pred(text[pos])) ++pos;
    return text.substr(start, pos - start);
  }
};

// After '[': the text up to the first ']'.
std::optional<Constraint> read_range(Cursor& c) {
  ++c.pos;
  const std::size_t close = c.text.find(']', c.pos);
  if (close == std::string_view::npos) return std::nullopt;
  const std::string_view inner = c.text.substr(c.pos, close - c.pos);
  c.pos = close + 1;
  const std::size_t comma = inner.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const std::string_view lo = inner.substr(0, comma), hi = inner.substr(comma + 1);
  for (std::string_view part : {lo, hi})
    if (part.find_first_of(" \t',") != std::string_view::npos) return std::nullopt;
  return Constraint::range(lo.empty() ? std::nullopt : std::optional<std::string>(lo),
                           hi.empty() ? std::nullopt : std::optional<std::string>(hi));
}

std::optional<Constraint> read_enumeration(Cursor& c) {
  ++c.pos;
  const std::size_t close = c.text.find('}', c.pos);
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view inner = c.text.substr(c.pos, close - c.pos);
  c.pos = close + 1;
  if (inner.empty() || inner.find_first_of(" \t'") != std::string_view::npos) return std::nullopt;
  std::vector<std::string> members;
  for (;;) {
    const std::size_t comma = inner.find(',');
    members.emplace_back(inner.substr(0, comma));
    if (comma == std::string_view::npos) break;
    inner.remove_prefix(comma + 1);
  }
  return Constraint::enumeration(std::move(members));
}

std::optional<Constraint> read_slash_pattern(Cursor& c) {
  ++c.pos;
  std::string body;
  while (!c.at_end()) {
    const char ch = c.text[c.pos];
    if (ch == '\'') return std::nullopt;
    if (ch == '/') {
      ++c.pos;
      return Constraint::pattern(std::move(body));
    }
    if (ch == '\\') {
      if (!c.has(1)) return std::nullopt;
      if (c.text[c.pos + 1] == '\'') return std::nullopt;
      body += ch;
      body += c.text[c.pos + 1];
      c.pos += 2;
      continue;
    }
    body += ch;
    ++c.pos;
  }
  return std::nullopt;
}

bool is_re_delimiter(char c) { return c == '#' || c == '%' || c == ':' || c == ';' || c == '@' || c == '~'; }

// "re", a delimiter, the body and the same delimiter.
std::optional<Constraint> read_re_pattern(Cursor& c) {
  if (c.peek() != 'r' || c.peek(1) != 'e' || !is_re_delimiter(c.peek(2))) return std::nullopt;
  const char delimiter = c.peek(2);
  c.pos += 3;
  std::string body;
  while (!c.at_end()) {
    const char ch = c.text[c.pos];
    if (ch == delimiter) {
      ++c.pos;
      return Constraint::pattern(std::move(body));
    }
    if (ch == '\'') return std::nullopt;
    if (ch == '\\') {
      body += ch;
      ++c.pos;
      if (c.has() && c.text[c.pos] != delimiter) {
        if (c.text[c.pos] == '\'') return std::nullopt;
        body += c.text[c.pos];
        ++c.pos;
      }
      continue;
    }
    if (ch == '/') body += '\\';
    body += ch;
    ++c.pos;
  }
  return std::nullopt;
}

std::optional<Constraint> read_length(Cursor& c) {
  ++c.pos;
  std::optional<Constraint> inner;
  if (c.peek() == '[') inner = read_range(c);
  else if (c.peek() == '{') inner = read_enumeration(c);
  if (!inner) return std::nullopt;
  return Constraint::length(std::move(*inner));
}

// A library path: identifier runs joined by '/' (a '/' not followed by an identifier
// character ends it).
std::string read_path_tail(Cursor& c, std::string name) {
  while (c.peek() == '/' && c.has(1) && is_ident_char(c.text[c.pos + 1])) {
    ++c.pos;
    name += '/';
    name += c.run(is_ident_char);
  }
  return name;
}

void push_constraint(Annotation& a, Constraint constraint) {
  if (!a.alternatives.empty()) a.alternatives.back().constraints.push_back(std::move(constraint));
  else a.constraints.push_back(std::move(constraint));
}

bool read_group(Cursor& c, Annotation& a) {
  ++c.pos;
  for (;;) {
    if (c.at_end()) return false;
    const char ch = c.peek();
    std::optional<Constraint> item;
    if (ch == ')') {
      ++c.pos;
      return true;
    } else if (ch == '#') {
      item = read_length(c);
    } else if (ch == '.' && c.peek(1) == '.') {
      const std::size_t start = c.pos;
      c.pos += 2;
      c.run(is_ascii_letter);
      if (c.text.substr(start, c.pos - start) == "..lex" && c.peek() == '[') {
        const std::size_t close = c.text.find(']', c.pos);
        if (close == std::string_view::npos) return false;
        c.pos = close + 1;
      }
      const std::string_view span = c.text.substr(start, c.pos - start);
      if (span.find('\'') != std::string_view::npos) return false;
      item = Constraint::span(std::string(span));
    } else if (ch == '/') {
      item = read_slash_pattern(c);
    } else if (ch == '[') {
      item = read_range(c);
    } else if (ch == '{') {
      item = read_enumeration(c);
    }
    if (!item) return false;
    push_constraint(a, std::move(*item));
  }
}

std::string_view provenance_run(Cursor& c) {
  return c.run([](char ch) { return !is_blank(ch) && ch != '\''; });
}

bool is_source_name(std::string_view text) {
  if (text.empty()) return false;
  if (!(is_ascii_letter(text[0]) || is_digit(text[0]) || text[0] == '_')) return false;
  for (char ch : text)
    if (!is_ident_char(ch)) return false;
  return true;
}

bool is_source_item(std::string_view item) {
  std::string_view head = item;
  if (const std::size_t hash = item.rfind('#'); hash != std::string_view::npos) {
    if (!is_source_name(item.substr(hash + 1))) return false;
    head = item.substr(0, hash);
  }
  if (const std::size_t at = head.find('@'); at != std::string_view::npos) {
    if (!is_utc_timestamp(head.substr(at + 1))) return false;
    head = head.substr(0, at);
  }
  return is_source_name(head);
}

}  // namespace

Constraint Constraint::pattern(std::string body) {
  Constraint c;
  c.form = ConstraintForm::Pattern;
  c.text = std::move(body);
  return c;
}

Constraint Constraint::span(std::string text) {
  Constraint c;
  c.form = ConstraintForm::Span;
  c.text = std::move(text);
  return c;
}

Constraint Constraint::range(std::optional<std::string> lo, std::optional<std::string> hi) {
  Constraint c;
  c.form = ConstraintForm::Range;
  c.lo = std::move(lo);
  c.hi = std::move(hi);
  return c;
}

Constraint Constraint::enumeration(std::vector<std::string> members) {
  Constraint c;
  c.form = ConstraintForm::Enum;
  c.members = std::move(members);
  return c;
}

Constraint Constraint::length(Constraint inner) {
  Constraint c;
  c.form = ConstraintForm::Length;
  c.inner.push_back(std::move(inner));
  return c;
}

ConstraintItem ConstraintItem::plain(Constraint c) {
  ConstraintItem item;
  item.constraint = std::move(c);
  return item;
}

ConstraintItem ConstraintItem::type(Annotation a) {
  ConstraintItem item;
  item.kind = ItemKind::Type;
  item.annotation.push_back(std::move(a));
  return item;
}

ConstraintItem ConstraintItem::ref(std::string name) {
  ConstraintItem item;
  item.kind = ItemKind::Ref;
  item.name = std::move(name);
  return item;
}

std::optional<Annotation> parse_annotation(std::string_view text) {
  if (!text.starts_with('!')) return std::nullopt;
  Cursor c{text.substr(1)};
  if (c.at_end()) return std::nullopt;
  Annotation a;
  if (c.peek() == ':') {
    ++c.pos;
    const std::string_view unit = c.run(is_unit_char);
    if (unit.empty() || !canonical_unit_text(unit)) return std::nullopt;
    a.unit = std::string(unit);
    if (c.peek() == '?') {
      ++c.pos;
      a.provenance = std::string(provenance_run(c));
    }
    if (!c.at_end()) return std::nullopt;
    return a;
  }
  const std::string_view name = c.run(is_ident_char);
  if (name.empty()) return std::nullopt;
  if (name == "map" && c.peek() == '<') {
    ++c.pos;
    const std::string_view key = c.run(is_ident_char);
    if (key.empty() || c.peek() != '>') return std::nullopt;
    ++c.pos;
    a.type_name = "map";
    a.map_key = std::string(key);
  } else if (is_builtin(name)) {
    a.type_name = std::string(name);
  } else {
    a.type_name = read_path_tail(c, std::string(name));
  }
  while (!c.at_end()) {
    const char ch = c.peek();
    if (is_blank(ch)) {
      bool any = false;
      for (;;) {
        const std::size_t before = c.pos;
        c.run(is_blank);
        if (c.at_end()) break;
        if (c.pos == before) return std::nullopt;
        std::optional<Constraint> pattern = read_re_pattern(c);
        if (!pattern) return std::nullopt;
        if (!c.at_end() && !is_blank(c.peek())) return std::nullopt;
        push_constraint(a, std::move(*pattern));
        any = true;
      }
      if (!any) return std::nullopt;
      break;
    }
    std::optional<Constraint> item;
    if (ch == '#') {
      item = read_length(c);
      if (!item) return std::nullopt;
    } else if (ch == '(') {
      if (!read_group(c, a)) return std::nullopt;
      continue;
    } else if (ch == '/') {
      item = read_slash_pattern(c);
      if (!item) return std::nullopt;
    } else if (ch == ':') {
      ++c.pos;
      const std::string_view unit = c.run(is_unit_char);
      if (unit.empty() || !canonical_unit_text(unit)) return std::nullopt;
      (a.alternatives.empty() ? a.unit : a.alternatives.back().unit) = std::string(unit);
      continue;
    } else if (ch == '?') {
      ++c.pos;
      a.provenance = std::string(provenance_run(c));
      continue;
    } else if (ch == '[') {
      item = read_range(c);
      if (!item) return std::nullopt;
    } else if (ch == '{') {
      item = read_enumeration(c);
      if (!item) return std::nullopt;
    } else if (ch == '|') {
      ++c.pos;
      const std::string_view first = c.run(is_ident_char);
      if (first.empty()) return std::nullopt;
      a.alternatives.push_back(UnionAlternative{read_path_tail(c, std::string(first)), {}, std::nullopt});
      continue;
    } else {
      return std::nullopt;
    }
    push_constraint(a, std::move(*item));
  }
  return a;
}

std::optional<std::vector<ConstraintItem>> parse_constraint_items(std::string_view text) {
  std::vector<ConstraintItem> items;
  Cursor c{text};
  for (;;) {
    c.run(is_blank);
    if (c.at_end()) return items;
    const bool after_blank = c.pos == 0 || is_blank(c.text[c.pos - 1]);
    const char ch = c.peek();
    if (ch == '!') {
      const std::size_t start = c.pos;
      int depth = 0;
      while (!c.at_end()) {
        const char t = c.text[c.pos];
        if (depth == 0 && is_blank(t)) break;
        if (t == '(') {
          ++depth;
        } else if (t == ')') {
          if (depth > 0) --depth;
        } else if (depth > 0 && (t == '/' || t == '[' || t == '{')) {
          const char close = t == '/' ? '/' : (t == '[' ? ']' : '}');
          std::size_t i = c.pos + 1;
          while (i < c.text.size() && c.text[i] != close) i += (t == '/' && c.text[i] == '\\') ? 2 : 1;
          c.pos = std::min(i, c.text.size());
          if (c.at_end()) break;
        }
        ++c.pos;
      }
      std::optional<Annotation> a = parse_annotation(c.text.substr(start, c.pos - start));
      if (!a || a->provenance) return std::nullopt;
      items.push_back(ConstraintItem::type(std::move(*a)));
      continue;
    }
    std::optional<Constraint> item;
    if (ch == '#') {
      item = read_length(c);
    } else if (ch == '&') {
      ++c.pos;
      const std::string_view name = c.run(is_ident_char);
      if (name.empty()) return std::nullopt;
      items.push_back(ConstraintItem::ref(std::string(name)));
      continue;
    } else if (ch == '.' && c.peek(1) == '.') {
      const std::string_view token = c.run([](char t) { return !is_blank(t); });
      if (token.find('\'') != std::string_view::npos) return std::nullopt;
      item = Constraint::span(std::string(token));
    } else if (ch == '/') {
      item = read_slash_pattern(c);
    } else if (ch == '[') {
      item = read_range(c);
    } else if (ch == '{') {
      item = read_enumeration(c);
    } else if (ch == 'r' && after_blank) {
      item = read_re_pattern(c);
      if (item && !c.at_end() && !is_blank(c.peek())) return std::nullopt;
    }
    if (!item) return std::nullopt;
    items.push_back(ConstraintItem::plain(std::move(*item)));
  }
}

bool is_utc_timestamp(std::string_view text) {
  auto digits = [&](std::size_t from, std::size_t count) {
    for (std::size_t i = from; i < from + count; ++i)
      if (!is_digit(text[i])) return false;
    return true;
  };
  if (text.size() == 16)
    return digits(0, 8) && text[8] == 'T' && digits(9, 6) && text[15] == 'Z';
  if (text.size() == 20)
    return digits(0, 4) && text[4] == '-' && digits(5, 2) && text[7] == '-' && digits(8, 2) && text[10] == 'T' &&
           digits(11, 2) && text[13] == ':' && digits(14, 2) && text[16] == ':' && digits(17, 2) && text[19] == 'Z';
  return false;
}

std::string normalize_utc_timestamp(std::string_view text) {
  if (text.size() != 16 || !is_utc_timestamp(text)) return std::string(text);
  std::string out;
  out.reserve(20);
  out.append(text.substr(0, 4)).append("-").append(text.substr(4, 2)).append("-").append(text.substr(6, 2));
  out.append("T").append(text.substr(9, 2)).append(":").append(text.substr(11, 2)).append(":");
  out.append(text.substr(13, 2)).append("Z");
  return out;
}

bool is_provenance_text(std::string_view text) {
  std::vector<std::string_view> items;
  for (;;) {
    const std::size_t semi = text.find(';');
    items.push_back(text.substr(0, semi));
    if (semi == std::string_view::npos) break;
    text.remove_prefix(semi + 1);
  }
  if (items.back().starts_with('+')) {
    const std::string_view count = items.back().substr(1);
    if (count.empty()) return false;
    for (char ch : count)
      if (!is_digit(ch)) return false;
    items.pop_back();
    if (items.empty()) return false;
  }
  for (std::string_view item : items)
    if (!is_source_item(item)) return false;
  return true;
}

}  // namespace tolvo::lusp
