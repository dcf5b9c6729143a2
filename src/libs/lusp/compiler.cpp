#include "libs/lusp/compiler.h"

#include "libs/lusp/compiler_state.h"
#include "libs/lusp/tables.h"
#include "libs/lusp/units.h"

namespace tolvo::lusp {
namespace {

constexpr std::string_view kOtherKinds[] = {"wusp", "musp", "gusp", "zdusp", "pusp", "busp", "husp", "hqusp"};

std::unexpected<LuspError> compiler_app(AppError error) { return std::unexpected(LuspError::app(error)); }
std::unexpected<LuspError> compiler_refuse(std::string message) { return std::unexpected(LuspError::other(std::move(message))); }

bool is_header_of(std::string_view line, std::string_view kind) {
  if (!line.starts_with(".!") || !line.substr(2).starts_with(kind)) return false;
  const std::string_view after = line.substr(2 + kind.size());
  return after.empty() || after[0] == ' ' || after[0] == '\t';
}

bool directive_is(std::string_view line, std::string_view word) { return line.starts_with(word); }

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::expected<void, LuspError> compile_directive(CompilerState& state, std::string_view t) {
  if (is_header_of(t, "lusp")) return {};
  for (std::string_view kind : kOtherKinds)
    if (is_header_of(t, kind)) return std::unexpected(LuspError::lex(LexError::FormatKind, state.line));
  if (directive_is(t, ".!types")) {
    const std::string_view rest = trim_blanks(t.substr(7));
    if (!rest.empty()) state.types.emplace_back(rest);
    return {};
  }
  if (directive_is(t, ".!units")) {
    const std::string_view rest = trim_blanks(t.substr(7));
    if (!rest.empty()) state.units.emplace_back(rest);
    return state.add_line(std::string(t));
  }
  if (directive_is(t, ".!verbatim")) {
    if (!trim_blanks(t.substr(10)).empty() || state.verbatim || state.content_seen)
      return compiler_app(AppError::VerbatimContext);
    state.verbatim = true;
    return state.add_line(std::string(t));
  }
  if (directive_is(t, ".!registry")) {
    const std::string_view rest = trim_blanks(t.substr(10));
    if (const std::size_t eq = rest.find('='); eq != std::string_view::npos)
      state.registry.emplace_back(std::string(rest.substr(0, eq)), std::string(rest.substr(eq + 1)));
    return state.add_line(std::string(t));
  }
  return state.add_line(std::string(t));
}

std::expected<void, LuspError> open_section(CompilerState& state, std::string_view header) {
  if (!state.scopes.empty() && state.scopes.back().section) state.close_scope();
  const std::vector<std::string_view> words = split_words(header);
  std::expected<std::vector<std::string>, LuspError> path = parse_scope_path(words.front());
  if (!path) return std::unexpected(std::move(path.error()));
  std::expected<std::uint32_t, LuspError> place = state.place_of(state.current_place(), *path);
  if (!place) return std::unexpected(std::move(place.error()));
  path->push_back(std::to_string(state.next_index_at(*place)));
  return state.open_scope(true, std::move(*path));
}

std::expected<void, LuspError> open_namespace(CompilerState& state, std::string_view header) {
  const std::vector<std::string_view> words = split_words(header);
  std::expected<std::vector<std::string>, LuspError> path = parse_scope_path(words.front());
  if (!path) return std::unexpected(std::move(path.error()));
  for (std::string_view word : words) {
    if (word.size() < 7 || !word.starts_with("schema:")) continue;
    const std::string_view s = word.substr(7);
    if (s.empty() || s.find('|') != std::string_view::npos || words.size() != 2)
      return compiler_app(AppError::SchemaDelegation);
    std::string line = ".!schema:" + join_parts(state.current_parts()) + join_parts(*path) + " " + std::string(s);
    if (!state.schema_seen.contains(line)) {
      if (auto ok = state.charge(2 * line.size() + 1); !ok) return ok;
      state.schema_seen.insert(line);
      state.schema_lines.push_back(std::move(line));
    }
    break;
  }
  return state.open_scope(false, std::move(*path));
}

std::expected<void, LuspError> check_unit(CompilerState& state, std::string& unit) {
  if (!state.unit_names) {
    std::set<std::string, std::less<>> names;
    for (const std::string& library : state.units) {
      auto loaded = state.resolver.load_unit_library(library, state.registry);
      if (!loaded) return std::unexpected(std::move(loaded.error()));
      names.insert(loaded->begin(), loaded->end());
    }
    state.unit_names = std::move(names);
  }
  if (!is_known_unit_expr(unit, *state.unit_names))
    return compiler_refuse("unknown unit '" + unit + "' (not built-in, not defined by any .!units import)");
  if (!state.unit_aliases) {
    std::map<std::string, std::string, std::less<>> aliases;
    for (const std::string& library : state.units) {
      auto resolved = state.resolver.resolve_unit_aliases(library, state.registry);
      if (!resolved) return std::unexpected(std::move(resolved.error()));
      for (auto& [name, target] : *resolved) aliases[name] = target;
    }
    state.unit_aliases = std::move(aliases);
  }
  if (state.unit_aliases->empty()) return {};
  if (std::optional<std::string> rewritten = rewrite_unit_aliases(unit, *state.unit_aliases)) unit = *rewritten;
  return {};
}

std::expected<void, LuspError> compile_type_line(CompilerState& state, std::string_view t) {
  if (state.pending_annotation) return compiler_app(AppError::MetadataWithoutTarget);
  // Sources repeat their annotation lines; one that was read and checked before is taken as it
  // came out then (its units are checked against the same libraries).
  const std::string key(t);
  if (const auto cached = state.annotations.find(key); cached != state.annotations.end()) {
    if (cached->second.provenance && state.pending_provenance) return compiler_app(AppError::MetadataWithoutTarget);
    state.pending_annotation = cached->second;
    return {};
  }
  std::optional<Annotation> a = parse_annotation(t);
  if (!a) return compiler_refuse("bad annotation: " + std::string(t));
  if (a->provenance && state.pending_provenance) return compiler_app(AppError::MetadataWithoutTarget);
  if (a->unit)
    if (auto ok = check_unit(state, *a->unit); !ok) return ok;
  for (UnionAlternative& alt : a->alternatives)
    if (alt.unit)
      if (auto ok = check_unit(state, *alt.unit); !ok) return ok;
  if (state.annotations.size() >= 256) state.annotations.clear();
  state.annotations.emplace(key, *a);
  state.pending_annotation = std::move(*a);
  return {};
}

std::expected<void, LuspError> compile_data_annotation(CompilerState& state, std::string_view t) {
  if (state.pending_annotation) return compiler_app(AppError::MetadataWithoutTarget);
  std::string_view body = t.substr(1);
  std::size_t end = 0;
  while (end < body.size() && body[end] != ' ' && body[end] != '\t') ++end;
  const std::string name(body.substr(0, end));
  const std::string_view rest = trim_blanks(body.substr(end));
  std::expected<std::string, LuspError> type = state.resolver.qualify_type_name(name, state.types, state.registry);
  if (!type) return std::unexpected(std::move(type.error()));
  Annotation a;
  a.type_name = std::move(*type);
  if (!rest.empty()) {
    std::optional<std::vector<ConstraintItem>> items = parse_constraint_items(rest);
    if (!items) return compiler_refuse("bad annotation items: " + std::string(t));
    for (ConstraintItem& item : *items) {
      if (item.kind != ItemKind::Plain) return compiler_refuse("only constraint items may follow &" + name + ": " + std::string(t));
      if (item.constraint.form == ConstraintForm::Span)
        return compiler_refuse("span constraints are not valid in a data annotation: " + std::string(t));
      a.constraints.push_back(std::move(item.constraint));
    }
  }
  state.pending_annotation = std::move(a);
  return {};
}

std::expected<void, LuspError> compile_provenance(CompilerState& state, std::string_view t) {
  if (state.pending_provenance || (state.pending_annotation && state.pending_annotation->provenance))
    return compiler_app(AppError::MetadataWithoutTarget);
  const std::string_view p = t.substr(1);
  if (!is_provenance_text(p)) return compiler_refuse("invalid provenance annotation: " + std::string(t));
  state.pending_provenance = std::string(p);
  return {};
}

std::expected<void, LuspError> compile_meta(CompilerState& state, std::string_view t) {
  if (t.empty()) return {};
  switch (t[0]) {
    case '!': return compile_type_line(state, t);
    case '&': return compile_data_annotation(state, t);
    case '?': return compile_provenance(state, t);
    default: return {};
  }
}

std::expected<void, LuspError> compile_lusp(CompilerState& state, const LuspLine& line) {
  switch (line.kind) {
    case LineKind::Blank:
    case LineKind::Comment:
    case LineKind::Doc:
      if (state.pending_annotation || state.pending_provenance) return compiler_app(AppError::MetadataWithoutTarget);
      return {};
    case LineKind::Decl: return compile_directive(state, line.text);
    case LineKind::SectionOpen: state.content_seen = true; return open_section(state, line.text);
    case LineKind::SectionClose:
      if (!state.scopes.empty() && state.scopes.back().section) state.close_scope();
      return {};
    case LineKind::NsOpen: state.content_seen = true; return open_namespace(state, line.text);
    case LineKind::NsClose:
      if (!state.scopes.empty() && !state.scopes.back().section) state.close_scope();
      return {};
    case LineKind::Content: state.content_seen = true; return compile_content(state, line.text, line.value);
    case LineKind::Meta: state.content_seen = true; return compile_meta(state, line.text);
    case LineKind::VarSplat: state.content_seen = true; return compile_splat(state, line.text);
  }
  return {};
}

bool is_directive_line(std::string_view line) {
  while (!line.empty() && (line[0] == ' ' || line[0] == '\t')) line.remove_prefix(1);
  return line.size() >= 2 && (line.starts_with(".!") || line.starts_with(".?"));
}

}  // namespace

LuspError expansion_error() { return LuspError::other("expansion exceeds 268435456 bytes"); }

std::expected<void, LuspError> CompilerState::charge(std::size_t bytes) {
  if (bytes > kExpansionLimit - made) return std::unexpected(expansion_error());
  made += bytes;
  return {};
}

bool CompilerState::fits(std::size_t bytes) const { return bytes <= kExpansionLimit - made; }

std::expected<void, LuspError> CompilerState::add_line(std::string text) {
  if (auto ok = charge(text.size() + 1); !ok) return ok;
  lines.push_back(std::move(text));
  return {};
}

std::expected<std::uint32_t, LuspError> CompilerState::place_of(std::uint32_t from,
                                                                std::span<const std::string> parts) {
  for (const std::string& part : parts) {
    PlaceKey key{from, part};
    if (const auto found = places.find(key); found != places.end()) {
      from = found->second;
      continue;
    }
    // The part, its entry in the map and its counter.
    if (auto ok = charge(part.size() + sizeof(PlaceKey) + 48); !ok) return std::unexpected(std::move(ok.error()));
    from = static_cast<std::uint32_t>(counters.size());
    counters.push_back(0);
    places.emplace(std::move(key), from);
  }
  return from;
}

std::expected<std::uint64_t, LuspError> CompilerState::next_index(std::span<const std::string> parts) {
  std::expected<std::uint32_t, LuspError> place = place_of(0, parts);
  if (!place) return std::unexpected(std::move(place.error()));
  return next_index_at(*place);
}

std::expected<void, LuspError> CompilerState::open_scope(bool section, std::vector<std::string> own) {
  std::expected<std::uint32_t, LuspError> place = place_of(current_place(), own);
  if (!place) return std::unexpected(std::move(place.error()));
  for (std::string& part : own) scope_parts.push_back(std::move(part));
  scopes.push_back(Scope{section, scope_parts.size(), *place});
  return {};
}

void CompilerState::close_scope() {
  scopes.pop_back();
  scope_parts.resize(scopes.empty() ? 0 : scopes.back().end);
}

std::expected<std::string, LuspError> compile_lusp_text(std::string_view text, LuspResolver& resolver) {
  std::expected<std::vector<LuspLine>, LexErrorAt> lines = read_lusp_stream(text, LexDialect::Lusp);
  if (!lines) return std::unexpected(LuspError::lex(lines.error()));
  CompilerState state(resolver);
  for (const LuspLine& line : *lines) {
    state.line = line.line;
    if (std::expected<void, LuspError> ok = compile_lusp(state, line); !ok) return std::unexpected(std::move(ok.error()));
  }
  if (state.pending_annotation || state.pending_provenance) return compiler_app(AppError::MetadataWithoutTarget);
  if (!state.schema_lines.empty()) {
    std::size_t k = 0;
    while (k < state.lines.size() && is_directive_line(state.lines[k])) ++k;
    state.lines.insert(state.lines.begin() + static_cast<std::ptrdiff_t>(k), state.schema_lines.begin(),
                       state.schema_lines.end());
  }
  std::size_t size = 7;
  for (const std::string& line : state.lines) size += line.size() + 1;
  std::string out;
  out.reserve(size);
  out += ".!wusp\n";
  for (const std::string& line : state.lines) {
    out += line;
    out += '\n';
  }
  return out;
}

}  // namespace tolvo::lusp
