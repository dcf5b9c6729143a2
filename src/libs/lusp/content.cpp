// Content lines of the compiler: assignments, arrays, records, maps, variables, lists and
// templates, and the expansion of references in values.
#include <span>

#include "libs/lusp/compiler.h"
#include "libs/lusp/compiler_state.h"
#include "libs/lusp/text.h"

namespace tolvo::lusp {
namespace {

std::unexpected<LuspError> content_app(AppError error) { return std::unexpected(LuspError::app(error)); }
std::unexpected<LuspError> content_refuse(std::string message) { return std::unexpected(LuspError::other(std::move(message))); }

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool is_plain_name(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!is_name_char(c)) return false;
  return true;
}

std::vector<std::string_view> split_all(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  for (;;) {
    const std::size_t at = text.find(separator);
    pieces.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return pieces;
    text.remove_prefix(at + 1);
  }
}

bool has_field_separator_outside_quotes(std::string_view text) {
  return last_field_separator(text) != std::string_view::npos;
}


using ContentRecord = std::vector<std::pair<std::string, std::string>>;

// What keeping items costs: their texts and their own strings.
std::size_t list_bytes(const std::vector<std::string>& items) {
  std::size_t bytes = 0;
  for (const std::string& item : items) bytes += item.size() + sizeof(std::string);
  return bytes;
}

std::size_t record_bytes(const ContentRecord& record) {
  std::size_t bytes = 0;
  for (const auto& [key, value] : record) bytes += key.size() + value.size() + 2 * sizeof(std::string);
  return bytes;
}

std::expected<std::string, LuspError> expand_value(CompilerState& state, std::string_view text) {
  if (state.verbatim) return std::string(text);
  if (text.size() > 2 && (text.starts_with("$@.") || text.starts_with("$/."))) return content_app(AppError::VariableContext);
  std::string out;
  std::string scope;  // the path of the current scope, once a reference needs it
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t dollar = text.find('$', pos);
    if (dollar == std::string_view::npos) {
      out.append(text.substr(pos));
      break;
    }
    out.append(text.substr(pos, dollar - pos));
    const std::string_view rest = text.substr(dollar + 1);
    if (rest.starts_with('$')) {
      out += "$$";
      pos = dollar + 2;
    } else if (rest.starts_with("/.") || rest.starts_with("@.")) {
      return content_app(AppError::VariableContext);
    } else if (rest.starts_with('.')) {
      std::size_t n = 1;
      while (n < rest.size() && is_name_char(rest[n])) ++n;
      if (n == 1) return content_app(AppError::UndefinedReference);
      const auto found = state.variables.find(std::string(rest.substr(1, n - 1)));
      if (found == state.variables.end()) return content_app(AppError::UndefinedReference);
      if (!state.fits(out.size() + 2 * found->second.size())) return std::unexpected(expansion_error());
      for (char c : found->second) {
        out += c;
        if (c == '$') out += '$';
      }
      pos = dollar + 1 + n;
    } else {
      const std::size_t n = field_reference_length(rest);
      if (n == 0) return content_app(AppError::UndefinedReference);
      const std::string_view reference = rest.substr(0, n);
      if (!state.current_parts().empty() && scope.empty()) scope = join_parts(state.current_parts()).substr(1);
      if (!state.fits(out.size() + scope.size() + 2 * reference.size() + 3)) return std::unexpected(expansion_error());
      out += '$';
      if (scope.empty()) {
        out.append(reference);
      } else {
        auto [path, field] = parse_key_path(reference);
        out += scope;
        for (const std::string& part : path) out += "/" + part;
        out += "::" + field;
      }
      pos = dollar + 1 + n;
    }
  }
  return out;
}

std::expected<std::vector<std::string>, LuspError> expand_list_item(CompilerState& state, std::string_view text) {
  if (text.size() > 2 && text.starts_with("$@.")) {
    const std::string name(text.substr(3));
    if (!state.verbatim) {
      const auto found = state.lists.find(name);
      if (found == state.lists.end()) return content_app(AppError::UndefinedReference);
      if (!state.fits(list_bytes(found->second))) return std::unexpected(expansion_error());
      return found->second;
    }
    if (is_plain_name(name)) return content_app(AppError::VerbatimContext);
  }
  std::expected<std::string, LuspError> one = expand_value(state, text);
  if (!one) return std::unexpected(std::move(one.error()));
  return std::vector<std::string>{std::move(*one)};
}


std::expected<ContentRecord, LuspError> parse_record(CompilerState& state, std::string_view text) {
  if (text.size() >= 3 && text.starts_with("$/.")) {
    const std::string name(text.substr(3));
    if (!state.verbatim) {
      const auto found = state.templates.find(name);
      if (found == state.templates.end()) return content_app(AppError::UndefinedReference);
      if (!state.fits(record_bytes(found->second))) return std::unexpected(expansion_error());
      return found->second;
    }
    if (is_plain_name(name)) return content_app(AppError::VerbatimContext);
  }
  ContentRecord record;
  for (std::string_view piece : split_all(text, '|')) {
    const std::size_t eq = piece.find('=');
    if (eq == std::string_view::npos) return content_app(AppError::DelimiterCollision);
    std::expected<std::string, LuspError> value = expand_value(state, piece.substr(eq + 1));
    if (!value) return std::unexpected(std::move(value.error()));
    record.emplace_back(std::string(piece.substr(0, eq)), std::move(*value));
  }
  return record;
}

std::expected<void, LuspError> emit_record_item(CompilerState& state, const std::vector<std::string>& parts,
                                                std::string_view key, const std::string& value) {
  if (!key.starts_with('@')) return emit_data_point(state, parts, canonical_key(key), value);
  std::string_view name = key.substr(1);
  bool splitting = false;
  if (name.ends_with('+')) {
    name.remove_suffix(1);
  } else if (name.ends_with(';')) {
    name.remove_suffix(1);
    splitting = true;
  }
  std::vector<std::string> array = parts;
  array.push_back("@" + canonical_key(name));
  const std::expected<std::uint32_t, LuspError> place = state.place_of(0, array);
  if (!place) return std::unexpected(place.error());
  const std::vector<std::string_view> items =
      splitting ? split_all(value, ';') : std::vector<std::string_view>{std::string_view(value)};
  for (std::string_view item : items)
    if (auto ok = emit_data_point(state, array, std::to_string(state.next_index_at(*place)), std::string(item)); !ok)
      return ok;
  return {};
}

std::expected<void, LuspError> emit_record(CompilerState& state, const std::vector<std::string>& parts,
                                           std::string_view text) {
  std::expected<ContentRecord, LuspError> record = parse_record(state, text);
  if (!record) return std::unexpected(std::move(record.error()));
  for (const auto& [key, value] : *record)
    if (auto ok = emit_record_item(state, parts, key, value); !ok) return ok;
  state.clear_pending();
  return {};
}

std::expected<void, LuspError> emit_map_entries(CompilerState& state, std::string_view left, std::string_view value) {
  Annotation m = std::move(*state.pending_annotation);
  state.pending_annotation.reset();
  if (m.unit || !m.constraints.empty()) return content_refuse("a map annotation admits neither a unit nor inline constraints");
  const std::string entry_type = m.map_key.value_or("str");
  std::optional<std::string> provenance = std::move(state.pending_provenance);
  state.pending_provenance.reset();
  if (!provenance) provenance = m.provenance;
  const std::string provenance_text = provenance ? "?" + *provenance : "";
  std::expected<std::vector<std::string>, LuspError> path = parse_scope_path(left);
  if (!path) return std::unexpected(std::move(path.error()));
  std::vector<std::string> parts = state.current_parts();
  for (std::string& part : *path) parts.push_back(std::move(part));
  const std::string ns = join_parts(parts);
  if (value == "{}") return {};
  for (std::string_view piece : split_all(value, ';')) {
    const std::size_t colon = piece.find(':');
    if (colon == std::string_view::npos) return content_app(AppError::DelimiterCollision);
    if (colon == 0) return std::unexpected(LuspError::lex(LexError::InvalidKey, state.line));
    std::expected<std::string, LuspError> expanded = expand_value(state, piece.substr(colon + 1));
    if (!expanded) return std::unexpected(std::move(expanded.error()));
    std::string line = "!" + entry_type + provenance_text + "'" + ns + "::" + canonical_key(piece.substr(0, colon)) +
                       "=" + *expanded;
    if (auto ok = state.add_line(std::move(line)); !ok) return ok;
  }
  return {};
}

// A variable definition's value: "$$" and "$.name" only.
std::expected<std::string, LuspError> expand_definition(CompilerState& state, std::string_view value) {
  std::string out;
  for (std::size_t pos = 0; pos < value.size();) {
    const std::size_t dollar = value.find('$', pos);
    if (dollar == std::string_view::npos) {
      out.append(value.substr(pos));
      break;
    }
    out.append(value.substr(pos, dollar - pos));
    const std::string_view rest = value.substr(dollar + 1);
    if (rest.starts_with('$')) {
      out += '$';
      pos = dollar + 2;
    } else if (rest.starts_with('.')) {
      std::size_t n = 1;
      while (n < rest.size() && is_name_char(rest[n])) ++n;
      if (n == 1) return content_app(AppError::UndefinedReference);
      const auto found = state.variables.find(std::string(rest.substr(1, n - 1)));
      if (found == state.variables.end()) return content_app(AppError::UndefinedReference);
      if (!state.fits(out.size() + found->second.size())) return std::unexpected(expansion_error());
      out += found->second;
      pos = dollar + 1 + n;
    } else {
      return content_refuse("field references are not allowed in a variable definition: " + std::string(value));
    }
  }
  if (auto ok = state.charge(out.size()); !ok) return std::unexpected(std::move(ok.error()));
  return out;
}

std::expected<std::vector<std::string>, LuspError> array_parts(CompilerState& state, std::string_view left,
                                                               std::size_t sigil) {
  std::expected<std::vector<std::string>, LuspError> path = parse_scope_path(left.substr(0, left.size() - sigil));
  if (!path) return std::unexpected(std::move(path.error()));
  std::vector<std::string> parts = state.current_parts();
  for (std::string& part : *path) parts.push_back(std::move(part));
  return parts;
}

std::expected<void, LuspError> append_items(CompilerState& state, const std::vector<std::string>& parts,
                                            std::span<const std::string_view> pieces) {
  const std::expected<std::uint32_t, LuspError> place = state.place_of(0, parts);
  if (!place) return std::unexpected(place.error());
  for (std::string_view piece : pieces) {
    std::expected<std::vector<std::string>, LuspError> items = expand_list_item(state, piece);
    if (!items) return std::unexpected(std::move(items.error()));
    for (std::string& item : *items)
      if (auto ok = emit_data_point(state, parts, std::to_string(state.next_index_at(*place)), std::move(item)); !ok)
        return ok;
  }
  state.clear_pending();
  return {};
}

}  // namespace

std::string join_parts(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) {
    out += '/';
    out += part;
  }
  return out;
}

std::string canonical_field_name(std::string_view s) {
  std::string prefix;
  std::string_view rest = s;
  if (rest.starts_with('@')) {
    if (rest.size() == 1) return std::string(s);
    prefix += '@';
    rest.remove_prefix(1);
  }
  if (rest.starts_with('.')) {
    if (rest.size() == 1) return std::string(s);
    prefix += '.';
    rest.remove_prefix(1);
  }
  if (rest.size() >= 3 && rest.front() == '"' && rest.back() == '"' && is_identifier(rest.substr(1, rest.size() - 2)))
    return prefix + std::string(rest.substr(1, rest.size() - 2));
  return std::string(s);
}

std::string canonical_key(std::string_view s) {
  if (s.size() > 2 && s.front() == '"' && s.back() == '"') {
    const std::string_view inner = s.substr(1, s.size() - 2);
    bool paired = true;
    for (std::size_t i = 0; i < inner.size(); ++i) {
      if (inner[i] != '"') continue;
      if (i + 1 < inner.size() && inner[i + 1] == '"') ++i;
      else paired = false;
    }
    if (paired) return canonical_field_name(s);
  }
  if (is_identifier(s)) return std::string(s);
  std::string out = "\"";
  for (char c : s) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

std::expected<std::vector<std::string>, LuspError> parse_scope_path(std::string_view text) {
  while (text.starts_with('/')) text.remove_prefix(1);
  if (has_field_separator_outside_quotes(text))
    return content_refuse("'::' is not allowed in a path (namespace/array/map-assign) position");
  std::vector<std::string> parts;
  for (std::string_view piece : split_path_segments(text))
    if (!piece.empty()) parts.push_back(canonical_field_name(piece));
  return parts;
}

std::pair<std::vector<std::string>, std::string> parse_key_path(std::string_view text) {
  std::string_view path, field = text;
  if (const std::size_t at = last_field_separator(text); at != std::string_view::npos) {
    path = text.substr(0, at);
    field = text.substr(at + 2);
  }
  if (path.starts_with('/')) path.remove_prefix(1);
  std::vector<std::string> parts;
  for (std::string_view piece : split_path_segments(path))
    if (!piece.empty()) parts.push_back(canonical_field_name(piece));
  return {std::move(parts), canonical_field_name(field)};
}

std::expected<void, LuspError> compile_content(CompilerState& state, std::string_view left, std::string_view value) {
  {
    bool quoted = false;
    for (std::size_t i = 0; i < left.size(); ++i) {
      if (left[i] == '"') {
        if (quoted && i + 1 < left.size() && left[i + 1] == '"') {
          ++i;
          continue;
        }
        quoted = !quoted;
      } else if (!quoted && left[i] == '\'') {
        return std::unexpected(LuspError::lex(LexError::InvalidKey, state.line));
      }
    }
  }
  const std::size_t n = left.size();
  if (n > 1) {
    if (n > 3 && left.starts_with("@.") && (left.ends_with('+') || left.ends_with(';'))) {
      if (state.verbatim) return content_app(AppError::VerbatimContext);
      const std::string name(left.substr(2, n - 3));
      std::vector<std::string> added;
      std::size_t added_bytes = 0;
      const std::vector<std::string_view> pieces =
          left.ends_with(';') ? split_all(value, ';') : std::vector<std::string_view>{value};
      for (std::string_view piece : pieces) {
        std::expected<std::vector<std::string>, LuspError> items = expand_list_item(state, piece);
        if (!items) return std::unexpected(std::move(items.error()));
        for (std::string& item : *items) {
          added_bytes += item.size() + sizeof(std::string);
          added.push_back(std::move(item));
        }
        if (!state.fits(added_bytes)) return std::unexpected(expansion_error());
      }
      if (auto ok = state.charge(added_bytes); !ok) return ok;
      std::vector<std::string>& list = state.lists[name];
      for (std::string& item : added) list.push_back(std::move(item));
      state.clear_pending();
      return {};
    }
    if (left.starts_with('.') && left[1] != '.') {
      if (state.verbatim) return content_app(AppError::VerbatimContext);
      std::expected<std::string, LuspError> expanded = expand_definition(state, value);
      if (!expanded) return std::unexpected(std::move(expanded.error()));
      state.variables[std::string(left.substr(1))] = std::move(*expanded);
      state.clear_pending();
      return {};
    }
    if (n > 2 && left.starts_with("/.") && left.ends_with(':')) {
      if (state.verbatim) return content_app(AppError::VerbatimContext);
      std::expected<ContentRecord, LuspError> record = parse_record(state, value);
      if (!record) return std::unexpected(std::move(record.error()));
      if (auto ok = state.charge(record_bytes(*record)); !ok) return ok;
      state.templates[std::string(left.substr(2, n - 3))] = std::move(*record);
      state.clear_pending();
      return {};
    }
  }
  if (left.ends_with("+:")) {
    std::expected<std::vector<std::string>, LuspError> parts = array_parts(state, left, 2);
    if (!parts) return std::unexpected(std::move(parts.error()));
    std::expected<std::uint64_t, LuspError> index = state.next_index(*parts);
    if (!index) return std::unexpected(std::move(index.error()));
    parts->push_back(std::to_string(*index));
    return emit_record(state, *parts, value);
  }
  if (left.ends_with('+')) {
    std::expected<std::vector<std::string>, LuspError> parts = array_parts(state, left, 1);
    if (!parts) return std::unexpected(std::move(parts.error()));
    const std::string_view one[] = {value};
    return append_items(state, *parts, one);
  }
  if (left.ends_with(':')) {
    std::expected<std::vector<std::string>, LuspError> parts = array_parts(state, left, 1);
    if (!parts) return std::unexpected(std::move(parts.error()));
    return emit_record(state, *parts, value);
  }
  if (left.ends_with(';')) {
    std::expected<std::vector<std::string>, LuspError> parts = array_parts(state, left, 1);
    if (!parts) return std::unexpected(std::move(parts.error()));
    const std::vector<std::string_view> pieces = split_all(value, ';');
    return append_items(state, *parts, pieces);
  }
  if (state.pending_annotation && state.pending_annotation->type_name == "map")
    return emit_map_entries(state, left, value);
  auto [path, field] = parse_key_path(left);
  std::vector<std::string> parts = state.current_parts();
  for (std::string& part : path) parts.push_back(std::move(part));
  std::expected<std::string, LuspError> expanded = expand_value(state, value);
  if (!expanded) return std::unexpected(std::move(expanded.error()));
  if (auto ok = emit_data_point(state, parts, field, std::move(*expanded)); !ok) return ok;
  state.clear_pending();
  return {};
}

std::expected<void, LuspError> compile_splat(CompilerState& state, std::string_view name) {
  if (state.verbatim) return content_app(AppError::VerbatimContext);
  if (state.scopes.empty()) return content_app(AppError::VariableContext);
  const auto found = state.templates.find(std::string(name));
  if (found == state.templates.end()) return content_app(AppError::UndefinedReference);
  const ContentRecord record = found->second;
  for (const auto& [key, value] : record)
    if (auto ok = emit_record_item(state, state.current_parts(), key, value); !ok) return ok;
  state.clear_pending();
  return {};
}

}  // namespace tolvo::lusp
