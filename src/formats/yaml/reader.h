// YAML read into the JSON value tree, through libyaml's events.
//
// Plain scalars follow the core schema (null, booleans, integers in decimal,
// 0o and 0x, floats with .inf and .nan); quoted and block scalars, "!!str"
// and dates are strings. Anchors are copied where they are aliased. A
// repeated key keeps its first place and takes the later value. A stream of
// several documents reads as an array of them; an empty stream as null.
#pragma once

#include <expected>
#include <string_view>

#include "formats/json/reader.h"
#include "formats/json/value_tree.h"

namespace tolvo::json {

std::expected<JsonValue, JsonError> read_yaml(std::string_view text);

}  // namespace tolvo::json
