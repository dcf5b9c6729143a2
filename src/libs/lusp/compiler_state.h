// The state of one compilation, shared by the compiler's directive and metadata handling, its
// content lines and its data point lines. Internal to the compiler.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/value/hash_keys.h"
#include "libs/lusp/annotation.h"
#include "libs/lusp/error.h"
#include "libs/lusp/resolver.h"
#include "libs/lusp/stream.h"

namespace tolvo::lusp {

// An open scope. Its parts are the first `end` of the state's `scope_parts`: it shares those
// of the scopes around it, so deep nesting costs one entry a level.
struct Scope {
  bool section = false;
  std::size_t end = 0;
  std::uint32_t place = 0;  // the place of its parts, a section's index included
};

// A path made of parts one at a time, each a child of the one before: a place deep in the
// scopes costs one part, not its whole path. The root is place 0.
struct PlaceKey {
  std::uint32_t parent;
  std::string part;
  bool operator==(const PlaceKey&) const = default;
};
class PlaceKeyHash {
public:
  PlaceKeyHash() : keys_(next_map_hash_keys()) {}
  std::size_t operator()(const PlaceKey& key) const noexcept {
    SipHasher13 hasher(keys_.k0, keys_.k1);
    hasher.write_u64(key.parent);
    hasher.write(key.part);
    return static_cast<std::size_t>(hasher.finish());
  }

private:
  HashKeys keys_;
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
  std::unordered_set<std::string, KeyedTextHash, std::equal_to<>> schema_seen;
  std::vector<Scope> scopes;
  std::vector<std::string> scope_parts;  // the parts of the innermost scope
  std::optional<Annotation> pending_annotation;
  std::optional<std::string> pending_provenance;
  LuspResolver& resolver;
  std::unordered_map<std::string, std::string> variables;
  std::unordered_map<std::string, std::vector<std::string>> lists;
  std::unordered_map<std::string, std::vector<std::pair<std::string, std::string>>> templates;
  std::unordered_map<PlaceKey, std::uint32_t, PlaceKeyHash> places;  // to each place from its parent
  std::vector<std::uint64_t> counters{0};  // each place's next array index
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

  const std::vector<std::string>& current_parts() const { return scope_parts; }
  std::uint32_t current_place() const { return scopes.empty() ? 0 : scopes.back().place; }
  // The place `parts` lead to from `from`, made (and counted against the limit) on first use.
  std::expected<std::uint32_t, LuspError> place_of(std::uint32_t from, std::span<const std::string> parts);
  // The next index of the array at `parts`, a path from the top.
  std::expected<std::uint64_t, LuspError> next_index(std::span<const std::string> parts);
  std::uint64_t next_index_at(std::uint32_t place) { return counters[place]++; }
  // Opens a scope whose own parts (those below the current scope) are `own`.
  std::expected<void, LuspError> open_scope(bool section, std::vector<std::string> own);
  void close_scope();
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
