// agtype, the text form in which Apache AGE answers: JSON in which any value
// may carry a type annotation ("::vertex", "::edge", "::path", "::numeric").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/adapter/adapter.h"
#include "formats/json/value_tree.h"

namespace tolvo::age {

// The one JSON value of an agtype text, its annotations outside strings
// dropped (a vertex as its object, a path as the array of its vertices and
// edges, a numeric as its number); none for a text that is no agtype.
std::optional<json::JsonValue> parse_agtype(std::string_view text);

// The "id" of a vertex or an edge: an integer that fits 64 bits signed.
std::optional<std::int64_t> agtype_id(const json::JsonValue& entity);

// The "label" of a vertex or an edge, when it is a string.
const std::string* agtype_label(const json::JsonValue& entity);

// The members of its "properties" object, converted; none for anything else.
PropertyList agtype_properties(const json::JsonValue& entity);

}  // namespace tolvo::age
