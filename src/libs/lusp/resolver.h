// Finding, reading and keeping type and unit libraries by their library paths ("std/time",
// "acme/geo"), and answering what they define. Six standard type libraries are built in; every
// other library is a file below the location a registry names for its namespace.
#pragma once

#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "libs/lusp/error.h"
#include "libs/lusp/library.h"

namespace tolvo::lusp {

// The configuration of a source directory (its "lusp.lusp").
struct LuspConfig {
  std::optional<std::string> base_dir;
  std::optional<std::string> cache_dir;
  std::map<std::string, std::string, std::less<>> registries;
};

// (namespace, location) pairs that a text's own ".!registry" lines give.
using RegistryPairs = std::vector<std::pair<std::string, std::string>>;

// The location of the name, else that of "default", else none.
std::optional<std::string> registry_location(const LuspConfig& config, std::string_view name);

// The parsed standard library of exactly that path, valid for the whole process; else null.
const TypeLibrary* embedded_std_schema(std::string_view path);
// Its pusp text; empty for any other path.
std::string_view embedded_std_text(std::string_view path);

// "int", "float", "bool", "null", "text", "b64", "str", "map".
bool is_builtin_type_name(std::string_view name);

// Loads libraries at most once and keeps them for its life; for one thread at a time.
class LuspResolver {
 public:
  LuspResolver() = default;
  explicit LuspResolver(LuspConfig config) : config_(std::move(config)) {}

  const LuspConfig& config() const { return config_; }

  std::expected<void, LuspError> load_type_library(std::string_view path, const RegistryPairs& registry);
  std::expected<bool, LuspError> library_defines(std::string_view path, std::string_view name,
                                                 const RegistryPairs& registry);
  std::expected<TypeDefinition, LuspError> lookup_type(std::string_view path, std::string_view name,
                                                       const RegistryPairs& registry);
  // A built-in name unchanged, else "LIBRARY/name" for the one listed library that defines it.
  std::expected<std::string, LuspError> qualify_type_name(std::string_view name,
                                                          const std::vector<std::string>& libraries,
                                                          const RegistryPairs& registry);
  // The names of the units the library defines.
  std::expected<std::set<std::string, std::less<>>, LuspError> load_unit_library(std::string_view path,
                                                                                const RegistryPairs& registry);
  // Each aliased unit to the end of its alias chain (at most eight steps).
  std::expected<std::map<std::string, std::string, std::less<>>, LuspError> resolve_unit_aliases(
      std::string_view path, const RegistryPairs& registry);
  // A copy of the library's unit definitions.
  std::expected<UnitTable, LuspError> resolve_lusp_type(std::string_view path, const RegistryPairs& registry);

 private:
  std::expected<std::string, LuspError> read_definition_text(std::string_view path, const RegistryPairs& registry,
                                                             std::string_view extension) const;
  std::expected<const UnitLibrary*, LuspError> unit_library(std::string_view path, const RegistryPairs& registry);
  const TypeLibrary* type_library(std::string_view path) const;

  LuspConfig config_;
  std::map<std::string, TypeLibrary, std::less<>> type_libraries_;
  std::map<std::string, UnitLibrary, std::less<>> unit_libraries_;
};

inline LuspResolver new_lusp_resolver(LuspConfig config) { return LuspResolver(std::move(config)); }

}  // namespace tolvo::lusp
