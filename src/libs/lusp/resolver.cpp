#include "libs/lusp/resolver.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "core/encoding/encoding.h"

namespace tolvo::lusp {
namespace {

namespace fs = std::filesystem;

// The family's own namespaces; remote, so a library that falls back to one is never read.
constexpr std::string_view kSchemaNamespace = "https://schemas.lusp.org";
constexpr std::string_view kFormatNamespace = "https://formats.lusp.org";
constexpr std::string_view kTypeNamespace = "https://types.lusp.org";

std::unexpected<LuspError> resolution_error() { return std::unexpected(LuspError::app(AppError::SchemaResolution)); }

bool resolver_is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool is_library_path(std::string_view path) {
  bool first = true;
  for (;;) {
    const std::size_t slash = path.find('/');
    const std::string_view segment = path.substr(0, slash);
    if (segment.empty()) return false;
    if (!(resolver_is_ascii_letter(segment[0]) || (!first && is_ascii_digit(segment[0])))) return false;
    for (char c : segment)
      if (!resolver_is_ascii_letter(c) && !is_ascii_digit(c) && c != '-' && c != '_') return false;
    if (slash == std::string_view::npos) return true;
    path.remove_prefix(slash + 1);
    first = false;
  }
}

std::optional<std::string_view> family_location(std::string_view extension) {
  if (extension == "pusp") return kTypeNamespace;
  if (extension == "busp") return kFormatNamespace;
  if (extension == "gusp" || extension == "husp" || extension == "zdusp") return kSchemaNamespace;
  return std::nullopt;
}

// A location a text names for itself must stay inside the directory the text belongs to:
// relative, without "..", and inside it once links are resolved.
bool is_contained_location(std::string_view location) {
  if (location.empty() || location.starts_with('/')) return false;
  for (const fs::path& part : fs::path(std::string(location)))
    if (part == "..") return false;
  return true;
}

bool lies_within(const fs::path& file, const fs::path& root) {
  std::error_code ec;
  const fs::path real_root = fs::weakly_canonical(root, ec);
  if (ec) return false;
  const fs::path real_file = fs::weakly_canonical(file, ec);
  if (ec) return false;
  auto r = real_root.begin();
  auto f = real_file.begin();
  for (; r != real_root.end(); ++r, ++f) {
    if (r->empty()) continue;
    if (f == real_file.end() || *r != *f) return false;
  }
  return true;
}

std::optional<std::string> read_whole_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(content).str();
}

}  // namespace

bool is_builtin_type_name(std::string_view name) {
  for (std::string_view b : {"int", "float", "bool", "null", "text", "b64", "str", "map"})
    if (b == name) return true;
  return false;
}

std::optional<std::string> registry_location(const LuspConfig& config, std::string_view name) {
  if (const auto found = config.registries.find(name); found != config.registries.end()) return found->second;
  if (const auto fallback = config.registries.find("default"); fallback != config.registries.end())
    return fallback->second;
  return std::nullopt;
}

std::expected<std::string, LuspError> LuspResolver::read_definition_text(std::string_view path,
                                                                         const RegistryPairs& registry,
                                                                         std::string_view extension) const {
  if (!is_library_path(path)) return resolution_error();
  const std::string_view ns = path.substr(0, path.find('/'));
  std::optional<std::string> location;
  bool from_text = false;
  for (const auto& [name, where] : registry)
    if (name == ns) {
      location = where;
      from_text = true;
      break;
    }
  if (!location) location = registry_location(config_, ns);
  if (!location) {
    std::optional<std::string_view> family = family_location(extension);
    if (!family) return resolution_error();
    location = std::string(*family);
  }
  if (location->starts_with("http://") || location->starts_with("https://")) return resolution_error();
  if (from_text && !is_contained_location(*location)) return resolution_error();
  fs::path dir(*location);
  const fs::path base = config_.base_dir ? fs::path(*config_.base_dir) : fs::path(".");
  if (dir.is_relative() && config_.base_dir) dir = base / dir;
  const fs::path file = dir / (std::string(path) + "." + std::string(extension));
  if (from_text && !lies_within(file, base)) return resolution_error();
  std::optional<std::string> text = read_whole_file(file);
  if (!text || !is_utf8(*text)) return resolution_error();
  return std::move(*text);
}

const TypeLibrary* LuspResolver::type_library(std::string_view path) const {
  if (const TypeLibrary* embedded = embedded_std_schema(path)) return embedded;
  const auto found = type_libraries_.find(path);
  return found == type_libraries_.end() ? nullptr : &found->second;
}

std::expected<void, LuspError> LuspResolver::load_type_library(std::string_view path, const RegistryPairs& registry) {
  if (type_library(path) != nullptr) return {};
  std::expected<std::string, LuspError> text = read_definition_text(path, registry, "pusp");
  if (!text) return std::unexpected(std::move(text.error()));
  std::expected<TypeLibrary, LuspError> library = parse_type_library(*text);
  if (!library) return std::unexpected(std::move(library.error()));
  if (library->name != path) return resolution_error();
  type_libraries_.emplace(std::string(path), std::move(*library));
  return {};
}

std::expected<bool, LuspError> LuspResolver::library_defines(std::string_view path, std::string_view name,
                                                             const RegistryPairs& registry) {
  if (std::expected<void, LuspError> loaded = load_type_library(path, registry); !loaded)
    return std::unexpected(std::move(loaded.error()));
  return type_library(path)->types.contains(name);
}

std::expected<TypeDefinition, LuspError> LuspResolver::lookup_type(std::string_view path, std::string_view name,
                                                                   const RegistryPairs& registry) {
  if (std::expected<void, LuspError> loaded = load_type_library(path, registry); !loaded)
    return std::unexpected(std::move(loaded.error()));
  const TypeLibrary* library = type_library(path);
  const auto found = library->types.find(name);
  if (found == library->types.end()) return resolution_error();
  return found->second;
}

std::expected<std::string, LuspError> LuspResolver::qualify_type_name(std::string_view name,
                                                                      const std::vector<std::string>& libraries,
                                                                      const RegistryPairs& registry) {
  if (is_builtin_type_name(name)) return std::string(name);
  const std::string* found = nullptr;
  for (const std::string& library : libraries) {
    std::expected<bool, LuspError> defines = library_defines(library, name, registry);
    if (!defines) return std::unexpected(std::move(defines.error()));
    if (!*defines) continue;
    if (found != nullptr)
      return std::unexpected(LuspError::other("ambiguous named type &" + std::string(name) + ": defined in " +
                                              *found + " and " + library));
    found = &library;
  }
  if (found == nullptr) return resolution_error();
  return *found + "/" + std::string(name);
}

std::expected<const UnitLibrary*, LuspError> LuspResolver::unit_library(std::string_view path,
                                                                       const RegistryPairs& registry) {
  if (const auto found = unit_libraries_.find(path); found != unit_libraries_.end()) return &found->second;
  std::expected<std::string, LuspError> text = read_definition_text(path, registry, "busp");
  if (!text) return std::unexpected(std::move(text.error()));
  std::expected<UnitLibrary, LuspError> library = parse_unit_library(*text);
  if (!library) return std::unexpected(std::move(library.error()));
  if (library->name != path) return resolution_error();
  return &unit_libraries_.emplace(std::string(path), std::move(*library)).first->second;
}

std::expected<std::set<std::string, std::less<>>, LuspError> LuspResolver::load_unit_library(
    std::string_view path, const RegistryPairs& registry) {
  std::expected<const UnitLibrary*, LuspError> library = unit_library(path, registry);
  if (!library) return std::unexpected(std::move(library.error()));
  std::set<std::string, std::less<>> names;
  for (const auto& [name, unit] : (*library)->units) names.insert(name);
  return names;
}

std::expected<std::map<std::string, std::string, std::less<>>, LuspError> LuspResolver::resolve_unit_aliases(
    std::string_view path, const RegistryPairs& registry) {
  std::expected<const UnitLibrary*, LuspError> library = unit_library(path, registry);
  if (!library) return std::unexpected(std::move(library.error()));
  const UnitTable& units = (*library)->units;
  std::map<std::string, std::string, std::less<>> aliases;
  for (const auto& [name, unit] : units) {
    if (!unit.alias) continue;
    std::string target = *unit.alias;
    for (int step = 0; step < 8; ++step) {
      const auto next = units.find(target);
      if (next == units.end() || !next->second.alias) break;
      target = *next->second.alias;
    }
    aliases.emplace(name, std::move(target));
  }
  return aliases;
}

std::expected<UnitTable, LuspError> LuspResolver::resolve_lusp_type(std::string_view path,
                                                                   const RegistryPairs& registry) {
  std::expected<const UnitLibrary*, LuspError> library = unit_library(path, registry);
  if (!library) return std::unexpected(std::move(library.error()));
  return (*library)->units;
}

}  // namespace tolvo::lusp
