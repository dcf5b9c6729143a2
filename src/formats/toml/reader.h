// TOML 1.0 read into the JSON value tree, keeping document order: a table's
// members come in the order in which their keys first appear, wherever the
// table is continued. Dates and times are checked and kept as their text.
#pragma once

#include <expected>
#include <string_view>

#include "formats/json/adapter.h"
#include "formats/json/reader.h"
#include "formats/json/value_tree.h"

namespace tolvo {

namespace toml {

std::expected<json::JsonValue, json::JsonError> read_toml(std::string_view text);

}  // namespace toml

// A TOML text read into the same tree as JSON.
std::expected<JsonAdapter, json::JsonError> parse_toml(std::string_view text, bool json2 = false);

}  // namespace tolvo
