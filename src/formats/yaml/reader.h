// YAML 1.2 read into the JSON value tree, through libfyaml's events.
//
// Plain scalars follow the core schema (see core_schema.h); quoted and block
// scalars, those tagged "!!str" or with the non-specific tag "!", and dates
// are strings. Anchors are copied where they are aliased, within a bound on
// the nodes that aliases add. A merge key `<<` brings in the members of the
// mapping (or of each mapping of the sequence) it holds. A repeated key keeps
// its first place and takes the later value. A stream of several documents
// reads as an array of them; an empty stream as null.
#pragma once

#include <expected>
#include <string_view>

#include "formats/json/adapter.h"
#include "formats/json/reader.h"
#include "formats/json/value_tree.h"

namespace tolvo {

namespace yaml {

std::expected<json::JsonValue, json::JsonError> read_yaml(std::string_view text);

}  // namespace yaml

// A YAML text read into the same tree as JSON.
std::expected<JsonAdapter, json::JsonError> parse_yaml(std::string_view text, bool json2 = false);

}  // namespace tolvo
