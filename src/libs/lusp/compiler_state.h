// The state of one compilation, shared by the compiler's directive and metadata handling, its
// content lines and its data point lines. Internal to the compiler.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "libs/lusp/annotation.h"
#include "libs/lusp/error.h"
#include "libs/lusp/resolver.h"
#include "libs/lusp/stream.h"

namespace tolvo::lusp {

struct Scope {
  bool section = false;
  std::string name;                // sections: the joined path
  std::vector<std::string> parts;  // a section's last part is its index
};

struct CompilerState {
  explicit CompilerState(LuspResolver& r) : resolver(r) {}

  std::optional<std::set<std::string, std::less<>>> unit_names;
  std::optional<std::map<std::string, std::string, std::less<>>> unit_aliases;
  std::vector<std::string> types;
  std::vector<std::string> units;
  RegistryPairs registry;
  std::vector<std::string> lines;
  std::vector<std::string> schema_lines;
  std::vector<Scope> scopes;
  std::optional<Annotation> pending_annotation;
  std::optional<std::string> pending_provenance;
  LuspResolver& resolver;
  std::unordered_map<std::string, std::string> variables;
  std::unordered_map<std::string, std::vector<std::string>> lists;
  std::unordered_map<std::string, std::vector<std::pair<std::string, std::string>>> templates;
  std::unordered_map<std::string, std::uint64_t> counters;
  std::size_t line = 0;
  bool verbatim = false;
  bool content_seen = false;
  std::size_t made = 0;  // bytes made so far, against kExpansionLimit
  std::unordered_map<std::string, Annotation> annotations;  // annotation lines read so far

  // Counts bytes the compilation makes; an error once the limit is passed.
  std::expected<void, LuspError> charge(std::size_t bytes);
  std::expected<void, LuspError> add_line(std::string text);
  // Whether `bytes` more would stay within the limit.
  bool fits(std::size_t bytes) const;

  const std::vector<std::string>& current_parts() const;
  std::uint64_t next_index(const std::string& path);
  void clear_pending() {
    pending_annotation.reset();
    pending_provenance.reset();
  }
};

// "/" and the parts joined with "/"; empty for no parts.
std::string join_parts(const std::vector<std::string>& parts);
std::string canonical_field_name(std::string_view s);
std::string canonical_key(std::string_view s);
std::expected<std::vector<std::string>, LuspError> parse_scope_path(std::string_view text);
std::pair<std::vector<std::string>, std::string> parse_key_path(std::string_view text);

// Content lines and splat lines.
std::expected<void, LuspError> compile_content(CompilerState& state, std::string_view left, std::string_view value);
std::expected<void, LuspError> compile_splat(CompilerState& state, std::string_view name);

// One data point line under the pending metadata.
std::expected<void, LuspError> emit_data_point(CompilerState& state, const std::vector<std::string>& parts,
                                               std::string_view field, std::string value);
std::string render_annotation(const Annotation& annotation, const std::optional<std::string>& provenance);

}  // namespace tolvo::lusp
