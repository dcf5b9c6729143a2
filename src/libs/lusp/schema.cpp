#include "libs/lusp/schema.h"

#include <algorithm>
#include <charconv>

#include "core/time/instant.h"
#include "libs/lusp/numbers.h"
#include "libs/lusp/rex.h"
#include "libs/lusp/units.h"

namespace tolvo::lusp {
namespace {

constexpr int kSchemaMaxDepth = 33;

std::unexpected<LuspError> schema_refuse(std::string message) { return std::unexpected(LuspError::other(std::move(message))); }

struct ConstraintSet {
  std::vector<Constraint> patterns;
  std::vector<Constraint> spans;
  std::vector<Constraint> ranges_and_enums;
  std::vector<Constraint> lengths;

  void add(const Constraint& c) {
    switch (c.form) {
      case ConstraintForm::Pattern: patterns.push_back(c); break;
      case ConstraintForm::Span: spans.push_back(c); break;
      case ConstraintForm::Range:
      case ConstraintForm::Enum: ranges_and_enums.push_back(c); break;
      case ConstraintForm::Length: lengths.push_back(c); break;
    }
  }
};

struct ResolveState {
  bool unit_seen = false;
  bool b64 = false;
};

class Resolution {
 public:
  Resolution(LuspResolver& resolver, const RegistryPairs& registry) : resolver_(resolver), registry_(registry) {}

  std::expected<void, LuspError> annotation(const Annotation& a, int depth) {
    if (depth >= kSchemaMaxDepth) return schema_refuse("type-definition recursion too deep (cycle?)");
    if (a.unit && !state.unit_seen) {
      if (!canonical_unit_text(*a.unit)) return schema_refuse("invalid unit expression: " + *a.unit);
      state.unit_seen = true;
    }
    const std::string& name = a.type_name;
    const TypeDefinition* base = nullptr;
    std::string library;
    TypeDefinition looked_up;
    if (name.empty() || name == "str" || name == "map" || name == "text") {
    } else if (const TypeLibrary* core = embedded_std_schema("std/core");
               core != nullptr && core->types.contains(name)) {
      base = &core->types.find(name)->second;
      library = "std/core";
      if (name == "b64") state.b64 = true;
    } else if (const std::size_t slash = name.rfind('/'); slash != std::string::npos) {
      library = name.substr(0, slash);
      std::expected<TypeDefinition, LuspError> found =
          resolver_.lookup_type(library, std::string_view(name).substr(slash + 1), registry_);
      if (!found) return std::unexpected(std::move(found.error()));
      looked_up = std::move(*found);
      base = &looked_up;
    } else {
      return schema_refuse("unresolvable type in schema: !" + name);
    }
    if (base != nullptr)
      if (std::expected<void, LuspError> ok = items(base->constraints, library, depth + 1); !ok) return ok;
    for (const Constraint& c : a.constraints) set.add(c);
    return {};
  }

  std::expected<void, LuspError> items(const std::vector<ConstraintItem>& list, const std::string& library,
                                       int depth) {
    if (depth >= kSchemaMaxDepth) return schema_refuse("type-definition recursion too deep (cycle?)");
    for (const ConstraintItem& item : list) {
      if (item.kind == ItemKind::Type) {
        if (std::expected<void, LuspError> ok = annotation(item.annotation.front(), depth + 1); !ok) return ok;
      } else if (item.kind == ItemKind::Ref) {
        std::expected<TypeDefinition, LuspError> found = resolver_.lookup_type(library, item.name, registry_);
        if (!found) return std::unexpected(std::move(found.error()));
        if (std::expected<void, LuspError> ok = items(found->constraints, library, depth + 1); !ok) return ok;
      } else {
        set.add(item.constraint);
      }
    }
    return {};
  }

  ConstraintSet set;
  ResolveState state;

 private:
  LuspResolver& resolver_;
  const RegistryPairs& registry_;
};

std::optional<std::uint64_t> unsigned_number(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The length of unpadded base64url text for n bytes.
std::string encoded_length(std::uint64_t n) {
  static constexpr std::uint64_t kRemainder[] = {0, 2, 3};
  return std::to_string((n / 3) * 4 + kRemainder[n % 3]);
}

Constraint b64_length(const Constraint& length) {
  const Constraint& inner = length.inner.front();
  if (inner.form == ConstraintForm::Range) {
    auto bound = [](const std::optional<std::string>& b) -> std::optional<std::string> {
      if (!b) return std::nullopt;
      std::optional<std::uint64_t> n = unsigned_number(*b);
      if (!n) return std::nullopt;
      return encoded_length(*n);
    };
    return Constraint::length(Constraint::range(bound(inner.lo), bound(inner.hi)));
  }
  if (inner.form == ConstraintForm::Enum) {
    std::vector<std::string> members;
    for (const std::string& m : inner.members) {
      std::optional<std::uint64_t> n = unsigned_number(m);
      members.push_back(n ? encoded_length(*n) : m);
    }
    return Constraint::length(Constraint::enumeration(std::move(members)));
  }
  return length;
}

bool bytes_le(std::string_view a, std::string_view b) { return a.compare(b) <= 0; }

bool is_integer_text(std::string_view text) {
  if (text.starts_with('-')) text.remove_prefix(1);
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string_view span_of(std::span<const Constraint> constraints) {
  for (const Constraint& c : constraints)
    if (c.form == ConstraintForm::Span) return c.text;
  return "..lex";
}

bool is_collation_span(std::string_view span) {
  return span.size() >= 7 && span.starts_with("..lex[") && span.ends_with(']');
}

bool all_pass(std::span<const Constraint> constraints, std::string_view span, std::string_view value) {
  for (const Constraint& c : constraints)
    if (!check_constraint(c, span, value)) return false;
  return true;
}

std::size_t scalar_count(std::string_view text) {
  std::size_t count = 0;
  for (char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  return count;
}

bool le_under(std::string_view span, std::string_view a, std::string_view b) {
  if (span == "..num") return numeric_le(a, b);
  if (span == "..ver") return version_le(a, b);
  if (span == "..time") {
    const auto ta = parse_span_time(a), tb = parse_span_time(b);
    if (ta && tb) return *ta <= *tb;
  }
  return bytes_le(a, b);
}

int two_digits(std::string_view text, std::size_t at) {
  if (at + 2 > text.size()) return -1;
  const char a = text[at], b = text[at + 1];
  if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
  return (a - '0') * 10 + (b - '0');
}

}  // namespace

std::string render_constraint(const Constraint& c) {
  switch (c.form) {
    case ConstraintForm::Pattern: return "/" + c.text + "/";
    case ConstraintForm::Range: return "[" + c.lo.value_or("") + "," + c.hi.value_or("") + "]";
    case ConstraintForm::Enum: {
      std::string out = "{";
      for (std::size_t i = 0; i < c.members.size(); ++i) {
        if (i) out += ',';
        out += c.members[i];
      }
      return out + "}";
    }
    case ConstraintForm::Length: return "#" + render_constraint(c.inner.front());
    case ConstraintForm::Span: return c.text;
  }
  return {};
}

std::expected<ResolvedType, LuspError> resolve_schema_type_parts(std::string_view name,
                                                                 std::span<const Constraint> constraints,
                                                                 std::optional<std::string_view> unit,
                                                                 LuspResolver& resolver, const RegistryPairs& registry) {
  Annotation a;
  a.type_name = std::string(name);
  a.constraints.assign(constraints.begin(), constraints.end());
  Resolution resolution(resolver, registry);
  if (std::expected<void, LuspError> ok = resolution.annotation(a, 0); !ok) return std::unexpected(std::move(ok.error()));
  ConstraintSet& set = resolution.set;
  std::string base(name);
  if (unit) {
    const bool numeric =
        std::any_of(set.spans.begin(), set.spans.end(), [](const Constraint& c) { return c.text.starts_with("..num"); });
    if (!numeric)
      return schema_refuse("unit annotation on a non-numeric union alternative: " + std::string(name) + ":" + std::string(*unit));
    std::optional<std::string> canonical = canonical_unit_text(*unit);
    if (!canonical) return schema_refuse("invalid unit expression: " + std::string(*unit));
    base += ":" + *canonical;
  }
  ResolvedType out;
  for (const std::vector<Constraint>* list : {&set.patterns, &set.spans, &set.ranges_and_enums})
    for (const Constraint& c : *list) out.constraints.push_back(c);
  for (const Constraint& c : set.lengths) out.constraints.push_back(resolution.state.b64 ? b64_length(c) : c);
  std::string joined;
  for (const Constraint& c : out.constraints) joined += render_constraint(c);
  out.text = joined.empty() ? base : base + "(" + joined + ")";
  return out;
}

std::expected<std::string, LuspError> resolve_schema_type(std::string_view name,
                                                          std::span<const Constraint> constraints,
                                                          std::optional<std::string_view> unit,
                                                          LuspResolver& resolver, const RegistryPairs& registry) {
  std::expected<ResolvedType, LuspError> resolved = resolve_schema_type_parts(name, constraints, unit, resolver, registry);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  return std::move(resolved->text);
}

bool check_constraint_list(std::span<const Constraint> constraints, std::string_view value) {
  return all_pass(constraints, span_of(constraints), value);
}

bool check_constraints(std::span<const ConstraintItem> items, std::string_view value) {
  if (items.empty()) return true;
  std::string_view span = "..lex";
  for (const ConstraintItem& item : items)
    if (item.kind == ItemKind::Plain && item.constraint.form == ConstraintForm::Span) {
      span = item.constraint.text;
      break;
    }
  for (const ConstraintItem& item : items) {
    if (item.kind == ItemKind::Ref) continue;
    if (item.kind == ItemKind::Plain) {
      if (!check_constraint(item.constraint, span, value)) return false;
      continue;
    }
    const Annotation& a = item.annotation.front();
    if (a.alternatives.empty()) {
      if (!all_pass(a.constraints, span, value)) return false;
      continue;
    }
    if (a.constraints.empty() || check_constraint_list(a.constraints, value)) continue;
    bool any = false;
    for (const UnionAlternative& alt : a.alternatives)
      if (check_constraint_list(alt.constraints, value)) {
        any = true;
        break;
      }
    if (!any) return false;
  }
  return true;
}

std::expected<void, AppError> check_constraint(const Constraint& c, std::string_view span, std::string_view value) {
  const auto violation = std::unexpected(AppError::ConstraintViolation);
  if (is_collation_span(span)) return std::unexpected(AppError::CollationUnsupported);
  switch (c.form) {
    case ConstraintForm::Pattern: {
      std::optional<RexProgram> program = compile_rex(c.text);
      if (!program || !rex_is_match(*program, value)) return violation;
      return {};
    }
    case ConstraintForm::Range:
      if (c.lo && !le_under(span, *c.lo, value)) return violation;
      if (c.hi && !le_under(span, value, *c.hi)) return violation;
      return {};
    case ConstraintForm::Enum:
      for (const std::string& m : c.members)
        if (m == value) return {};
      return violation;
    case ConstraintForm::Length:
      return check_constraint(c.inner.front(), "..num", std::to_string(scalar_count(value)));
    case ConstraintForm::Span: return {};
  }
  return {};
}

bool numeric_le(std::string_view a, std::string_view b) {
  if (is_integer_text(a) && is_integer_text(b)) {
    auto split = [](std::string_view t) {
      const bool minus = t.starts_with('-');
      if (minus) t.remove_prefix(1);
      while (t.size() > 1 && t[0] == '0') t.remove_prefix(1);
      return std::pair<bool, std::string_view>(minus && t != "0", t);
    };
    const auto [na, ma] = split(a);
    const auto [nb, mb] = split(b);
    if (na != nb) return na;
    auto magnitude_le = [](std::string_view x, std::string_view y) {
      if (x.size() != y.size()) return x.size() < y.size();
      return x.compare(y) <= 0;
    };
    return na ? magnitude_le(mb, ma) : magnitude_le(ma, mb);
  }
  std::optional<double> x = read_float_text(a), y = read_float_text(b);
  if (!x || !y) return false;
  return *x <= *y;
}

bool version_le(std::string_view a, std::string_view b) {
  auto pieces = [](std::string_view t) {
    std::vector<std::string_view> out;
    for (;;) {
      const std::size_t dot = t.find('.');
      out.push_back(t.substr(0, dot));
      if (dot == std::string_view::npos) return out;
      t.remove_prefix(dot + 1);
    }
  };
  const std::vector<std::string_view> pa = pieces(a), pb = pieces(b);
  for (std::size_t i = 0;; ++i) {
    if (i >= pa.size()) return true;
    if (i >= pb.size()) return false;
    const std::optional<std::uint64_t> na = unsigned_number(pa[i]), nb = unsigned_number(pb[i]);
    if (na && nb) {
      if (*na != *nb) return *na < *nb;
    } else if (const int order = pa[i].compare(pb[i]); order != 0) {
      return order < 0;
    }
  }
}

std::optional<std::pair<std::int64_t, std::uint32_t>> parse_span_time(std::string_view text) {
  std::int64_t seconds = 0;
  std::size_t at = 0;
  bool dated = false;
  if (text.size() >= 10 && text[4] == '-') {
    int year = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      year = year * 10 + (text[i] - '0');
    }
    if (text[7] != '-') return std::nullopt;
    const int month = two_digits(text, 5), day = two_digits(text, 8);
    if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
    seconds = days_from_civil(year, static_cast<std::uint32_t>(month), static_cast<std::uint32_t>(day)) * 86400;
    if (text.size() == 10) return std::pair<std::int64_t, std::uint32_t>(seconds, 0);
    if (!(text[10] == 'T' || text[10] == 't' || text[10] == ' ') || text.size() <= 12) return std::nullopt;
    at = 11;
    dated = true;
  } else if (text.size() < 2) {
    return std::nullopt;
  }
  const int hour = two_digits(text, at), minute = two_digits(text, at + 3), second = two_digits(text, at + 6);
  if (hour < 0 || minute < 0 || second < 0 || at + 8 > text.size() || text[at + 2] != ':' || text[at + 5] != ':')
    return std::nullopt;
  if (hour > 23 || minute > 59 || second > 60) return std::nullopt;
  seconds += hour * 3600 + minute * 60 + second;
  std::size_t pos = at + 8;
  std::uint32_t nanos = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    const std::size_t start = pos;
    std::uint32_t scale = 100000000;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      if (pos - start < 9) {
        nanos += static_cast<std::uint32_t>(text[pos] - '0') * scale;
        scale /= 10;
      }
      ++pos;
    }
    if (pos == start) return std::nullopt;
  }
  const std::string_view suffix = text.substr(pos);
  if (suffix.empty()) return std::pair<std::int64_t, std::uint32_t>(seconds, nanos);
  if (!dated) return std::nullopt;
  if (suffix == "Z" || suffix == "z") return std::pair<std::int64_t, std::uint32_t>(seconds, nanos);
  if (suffix.size() == 6 && (suffix[0] == '+' || suffix[0] == '-') && suffix[3] == ':') {
    const int oh = two_digits(suffix, 1), om = two_digits(suffix, 4);
    if (oh < 0 || om < 0 || oh > 23 || om > 59) return std::nullopt;
    const std::int64_t offset = oh * 3600 + om * 60;
    seconds += suffix[0] == '+' ? -offset : offset;
    return std::pair<std::int64_t, std::uint32_t>(seconds, nanos);
  }
  return std::nullopt;
}

}  // namespace tolvo::lusp
