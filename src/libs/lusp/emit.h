// Result values written as one lusp document: result i is a group under "/@results/i", every
// record field a point or a nested group, every scalar a typed point.
#pragma once

#include <expected>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "core/value/value.h"
#include "libs/lusp/builder.h"

namespace tolvo::lusp {

// The names used in one record, with the next suffix to try for each base name.
struct LuspNameSet {
  std::set<std::string, std::less<>> used;
  std::map<std::string, unsigned long long, std::less<>> next_suffix;
};

// ASCII letters, digits and "_" kept; any other run of characters becomes one "-" (dropped at
// the start and at the end); an empty result is "value".
std::string lusp_name(std::string_view text);

// lusp_name, with "-2", "-3", ... added while the name is taken; the answer is added to the set.
std::string unique_lusp_name(std::string_view text, LuspNameSet& names);

// The name as one namepath segment: bare when it is an identifier or a number without a leading
// zero, else in double quotes with every double quote inside doubled ("first-name", "2nd").
std::string lusp_path_segment(std::string_view name);

// One scalar point at the namepath by the type table; when the builder refuses it, the value's
// display text and then its JSON text as "str".
std::expected<void, std::string> write_lusp_cell(LuspBuilder& builder, std::string_view namepath,
                                                 const Value& value);

// The value's points under the parent path with the field name (made unique in the names).
std::expected<void, std::string> emit_lusp_value(LuspBuilder& builder, std::string_view parent,
                                                 std::string_view field, const Value& value, LuspNameSet& names);

// The document of the values, or the failure text ("emitting lusp: " and the builder's message).
std::expected<std::string, std::string> emit_lusp(std::span<const Value> values);

}  // namespace tolvo::lusp
