// Opening lusp documents: the canonical stream made from the file, then one pass over its
// directives and one over its data point lines into the node arena.
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "core/text/white_space.h"
#include "core/time/instant.h"
#include "core/value/quantity.h"
#include "formats/lusp/adapter.h"
#include "libs/lusp/compiler.h"
#include "libs/lusp/config.h"
#include "libs/lusp/denormalize.h"
#include "libs/lusp/numbers.h"
#include "libs/lusp/resolver.h"
#include "libs/lusp/stream.h"
#include "libs/lusp/text.h"

namespace tolvo {
namespace {

using lusp::LuspError;

Duration duration_of(double seconds) {
  Duration d;
  if (std::isnan(seconds)) return d;
  const double whole = std::floor(seconds);
  if (whole >= 9223372036854775807.0) d.secs = std::numeric_limits<std::int64_t>::max();
  else if (whole < -9223372036854775808.0) d.secs = std::numeric_limits<std::int64_t>::min();
  else d.secs = static_cast<std::int64_t>(whole);
  double nanos = (seconds - whole) * 1e9;
  if (!(nanos > 0)) nanos = 0;
  if (nanos > 999999999.0) nanos = 999999999.0;
  d.nanos = static_cast<std::uint32_t>(nanos);
  return d;
}

// The first span of a standard library's type: how its values read.
std::optional<std::string_view> standard_span(std::string_view type) {
  const std::size_t slash = type.rfind('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const lusp::TypeLibrary* library = lusp::embedded_std_schema(type.substr(0, slash));
  if (library == nullptr) return std::nullopt;
  const auto found = library->types.find(type.substr(slash + 1));
  if (found == library->types.end()) return std::nullopt;
  for (const lusp::ConstraintItem& item : found->second.constraints)
    if (item.kind == lusp::ItemKind::Plain && item.constraint.form == lusp::ConstraintForm::Span)
      return std::string_view(item.constraint.text);
  return std::nullopt;
}

// Fills the point's value and type from the value text.
void convert(LuspPoint& point, std::string_view type, std::string_view text, const lusp::UnitTable& units) {
  const std::string_view trimmed = trim_white_space(text);
  if (point.unit) {
    std::optional<double> number = lusp::read_float_text(trimmed);
    std::optional<lusp::ResolvedUnit> unit = lusp::parse_lusp_unit(*point.unit, units);
    if (number && unit && unit->base != "1") {
      if (unit->base == "s") {
        point.value = Value::make_duration(duration_of(*number * unit->scale));
      } else {
        Quantity q;
        q.magnitude = *number * unit->scale;
        q.unit = unit->base;
        q.written = QuantityWritten{*number, *point.unit};
        point.value = Value::make_quantity(std::move(q));
      }
      return;
    }
  }
  if (type == "float") {
    std::optional<double> f = lusp::read_float_text(trimmed);
    point.value = f ? Value::make_float(*f) : Value::make_text(text);
  } else if (type == "int") {
    std::optional<std::int64_t> i = lusp::read_int_text(trimmed);
    point.value = i ? Value::make_int(*i) : Value::make_text(text);
  } else if (type == "bool") {
    // Only the two words are booleans; any other text stays as written.
    if (trimmed == "true") point.value = Value::make_bool(true);
    else if (trimmed == "false") point.value = Value::make_bool(false);
    else point.value = Value::make_text(text);
  } else if (type == "null") {
    point.value = Value::null();
  } else if (type == "str") {
    point.value = Value::make_text(text);
  } else {
    point.type = std::string(type);
    std::optional<std::string_view> span = standard_span(type);
    if (span == "..time") {
      std::optional<Instant> instant = parse_iso_instant(trimmed);
      point.value = instant ? Value::make_instant(*instant) : Value::make_text(text);
    } else if (span == "..num") {
      if (std::optional<std::int64_t> i = lusp::read_int_text(trimmed)) point.value = Value::make_int(*i);
      else if (std::optional<double> f = lusp::read_float_text(trimmed)) point.value = Value::make_float(*f);
      else point.value = Value::make_text(text);
    } else {
      point.value = Value::make_text(text);
    }
  }
}

// The end of a constraint group that starts at `open`, past patterns, ranges and enumerations.
std::size_t group_end(std::string_view a, std::size_t open) {
  for (std::size_t i = open + 1; i < a.size(); ++i) {
    const char c = a[i];
    if (c == ')') return i + 1;
    if (c == '/') {
      for (++i; i < a.size() && a[i] != '/'; ++i)
        if (a[i] == '\\') ++i;
    } else if (c == '[' || c == '{') {
      const std::size_t close = a.find(c == '[' ? ']' : '}', i);
      if (close == std::string_view::npos) return a.size();
      i = close;
    }
  }
  return a.size();
}

std::uint32_t elided_count(std::string_view digits) {
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty()) return 0;
  return value;
}

struct ParsedAnnotation {
  std::string_view type;
  std::optional<std::string_view> unit;
  std::vector<LuspProvenance> provenance;
  std::uint32_t elided = 0;
};

ParsedAnnotation parse_point_annotation(std::string_view a) {
  ParsedAnnotation out;
  std::size_t end = a.find_first_of(":?#(");
  out.type = a.substr(0, end);
  if (end != std::string_view::npos && a[end] == '(') end = group_end(a, end);
  if (end >= a.size()) return out;
  std::string_view rest = a.substr(end);
  if (rest.starts_with(':')) {
    const std::size_t unit_end = rest.find_first_of("?#", 1);
    out.unit = rest.substr(1, unit_end == std::string_view::npos ? std::string_view::npos : unit_end - 1);
    rest = unit_end == std::string_view::npos ? std::string_view() : rest.substr(unit_end);
  }
  if (rest.starts_with('?')) {
    rest.remove_prefix(1);
    for (;;) {
      const std::size_t semi = rest.find(';');
      const std::string_view item = rest.substr(0, semi);
      if (item.starts_with('+')) {
        out.elided = elided_count(item.substr(1));
      } else if (!item.empty()) {
        LuspProvenance entry;
        std::string_view head = item;
        if (const std::size_t hash = item.rfind('#'); hash != std::string_view::npos) {
          entry.dpid = std::string(item.substr(hash + 1));
          head = item.substr(0, hash);
        }
        if (const std::size_t at = head.find('@'); at != std::string_view::npos) {
          entry.timestamp = std::string(head.substr(at + 1));
          head = head.substr(0, at);
        }
        entry.source = std::string(head);
        out.provenance.push_back(std::move(entry));
      }
      if (semi == std::string_view::npos) break;
      rest.remove_prefix(semi + 1);
    }
  } else if (rest.starts_with('#')) {
    out.provenance.push_back(LuspProvenance{{}, std::nullopt, std::string(rest.substr(1))});
  }
  return out;
}

std::string unquote(std::string_view text) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return std::string(text);
  std::string out;
  const std::string_view inner = text.substr(1, text.size() - 2);
  for (std::size_t i = 0; i < inner.size(); ++i) {
    out += inner[i];
    if (inner[i] == '"' && i + 1 < inner.size() && inner[i + 1] == '"') ++i;
  }
  return out;
}

std::string_view trim_ascii(std::string_view text) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

std::optional<std::string> read_config_file(const std::optional<std::string>& directory) {
  if (!directory) return std::nullopt;
  std::ifstream in(std::filesystem::path(*directory) / "lusp.lusp", std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(content).str();
}

lusp::LuspResolver make_resolver(const std::optional<std::string>& directory) {
  std::optional<std::string> cache_dir;
  std::map<std::string, std::string, std::less<>> registries;
  if (std::optional<std::string> text = read_config_file(directory)) {
    if (std::expected<lusp::LuspConfig, LuspError> loaded = lusp::load_lusp_source(*text, directory)) {
      cache_dir = std::move(loaded->cache_dir);
      registries = std::move(loaded->registries);
    }
  }
  return lusp::new_lusp_resolver(lusp::LuspConfig{directory, std::move(cache_dir), std::move(registries)});
}

// Finds namespace children by name without scanning: consecutive lines mostly share their
// namespace, and a new segment is found through one index over (parent, name).
class NamespaceIndex {
 public:
  std::uint32_t child(std::vector<LuspNode>& nodes, std::uint32_t parent, std::string name) {
    key_.assign(reinterpret_cast<const char*>(&parent), sizeof parent);
    key_ += name;
    const auto found = index_.find(key_);
    if (found != index_.end()) return found->second;
    const auto id = static_cast<std::uint32_t>(nodes.size());
    LuspNode node;
    node.parent = parent;
    node.name = std::move(name);
    nodes.push_back(std::move(node));
    nodes[parent].children.push_back(id);
    index_.emplace(key_, id);
    return id;
  }

 private:
  std::string key_;
  std::unordered_map<std::string, std::uint32_t> index_;
};

}  // namespace

std::expected<LuspAdapter, LuspError> LuspAdapter::build(std::string_view canonical,
                                                        const std::optional<std::string>& directory,
                                                        std::optional<lusp::LuspResolver>& resolver) {
  std::expected<std::vector<lusp::LuspLine>, lusp::LexErrorAt> lines =
      lusp::read_lusp_stream(canonical, lusp::LexDialect::Lusp);
  if (!lines) return std::unexpected(LuspError::lex(lines.error()));
  LuspAdapter adapter;
  adapter.nodes_.reserve(lines->size() + 1);
  adapter.points_.reserve(lines->size());
  adapter.nodes_.emplace_back();
  lusp::RegistryPairs registry;
  std::vector<std::string> unit_libraries;
  for (const lusp::LuspLine& line : *lines) {
    if (line.kind != lusp::LineKind::Decl) continue;
    if (line.text.starts_with(".!registry")) {
      const std::string_view rest = trim_ascii(line.text.substr(10));
      const std::size_t eq = rest.find('=');
      if (eq != std::string_view::npos)
        registry.emplace_back(std::string(trim_ascii(rest.substr(0, eq))), std::string(trim_ascii(rest.substr(eq + 1))));
    } else if (line.text.starts_with(".!units")) {
      const std::string_view rest = trim_ascii(line.text.substr(7));
      if (!rest.empty()) unit_libraries.emplace_back(rest);
    }
  }
  if (!unit_libraries.empty()) {
    if (!resolver) resolver = make_resolver(directory);
    for (const std::string& library : unit_libraries)
      if (std::expected<lusp::UnitTable, LuspError> table = resolver->resolve_lusp_type(library, registry))
        for (auto& [name, unit] : *table) adapter.units_[name] = std::move(unit);
  }
  NamespaceIndex index;
  std::vector<std::string> previous_segments;
  std::vector<std::uint32_t> previous_nodes;
  std::vector<std::string> segments;
  for (const lusp::LuspLine& line : *lines) {
    if (line.kind == lusp::LineKind::Decl) {
      if (line.text.size() > 2 && line.text.starts_with(".?")) {
        const std::string_view rest = line.text.substr(2);
        for (std::size_t i = 0; i < rest.size(); ++i) {
          const std::size_t width = white_space_prefix(rest.substr(i));
          if (width == 0) continue;
          adapter.sources_.push_back(
              LuspSource{std::string(rest.substr(0, i)), std::string(trim_white_space(rest.substr(i + width)))});
          break;
        }
      }
      continue;
    }
    if (line.kind != lusp::LineKind::Content || !line.text.starts_with('!')) continue;
    const std::size_t apostrophe = line.text.find('\'');
    if (apostrophe == std::string_view::npos) continue;
    const std::string_view namepath = line.text.substr(apostrophe + 1);
    const std::size_t separator = lusp::last_field_separator(namepath);
    if (separator == std::string_view::npos) continue;
    segments.clear();
    for (std::string_view segment : lusp::split_path_segments(namepath.substr(0, separator)))
      if (!segment.empty()) segments.push_back(unquote(segment));
    std::size_t shared = 0;
    while (shared < segments.size() && shared < previous_segments.size() && segments[shared] == previous_segments[shared])
      ++shared;
    previous_nodes.resize(shared);
    std::uint32_t parent = shared == 0 ? 0 : previous_nodes.back();
    for (std::size_t i = shared; i < segments.size(); ++i) {
      parent = index.child(adapter.nodes_, parent, segments[i]);
      previous_nodes.push_back(parent);
    }
    previous_segments.swap(segments);
    ParsedAnnotation annotation = parse_point_annotation(line.text.substr(1, apostrophe - 1));
    LuspPoint point;
    point.provenance = std::move(annotation.provenance);
    point.elided = annotation.elided;
    if (annotation.unit) point.unit = std::string(*annotation.unit);
    convert(point, annotation.type, line.value, adapter.units_);
    const auto id = static_cast<std::uint32_t>(adapter.nodes_.size());
    LuspNode node;
    node.parent = parent;
    node.point = static_cast<std::uint32_t>(adapter.points_.size());
    node.name = unquote(namepath.substr(separator + 2));
    adapter.points_.push_back(std::move(point));
    adapter.nodes_.push_back(std::move(node));
    adapter.nodes_[parent].children.push_back(id);
  }
  return adapter;
}

std::expected<LuspAdapter, LuspError> LuspAdapter::open_lusp_source(std::string_view text,
                                                                   std::optional<std::string> directory) {
  std::optional<lusp::LuspResolver> resolver = make_resolver(directory);
  std::expected<std::string, LuspError> compiled = lusp::compile_lusp_text(text, *resolver);
  if (!compiled) return std::unexpected(std::move(compiled.error()));
  std::expected<std::string, LuspError> canonical = lusp::denormalize_stream(*compiled);
  compiled->clear();
  compiled->shrink_to_fit();
  if (!canonical) return std::unexpected(std::move(canonical.error()));
  return build(*canonical, directory, resolver);
}

std::expected<LuspAdapter, LuspError> LuspAdapter::open_wusp_stream(std::string_view text,
                                                                   std::optional<std::string> directory) {
  std::expected<std::string, LuspError> canonical = lusp::denormalize_stream(text);
  if (!canonical) return std::unexpected(std::move(canonical.error()));
  std::optional<lusp::LuspResolver> resolver;
  return build(*canonical, directory, resolver);
}

std::expected<LuspAdapter, LuspError> LuspAdapter::open_musp_stream(std::string_view text,
                                                                   std::optional<std::string> directory) {
  std::optional<lusp::LuspResolver> resolver;
  return build(text, directory, resolver);
}

}  // namespace tolvo
