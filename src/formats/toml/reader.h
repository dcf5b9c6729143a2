// TOML read into the JSON value tree, keeping document order: a table's
// members come in the order in which their keys first appear, wherever the
// table is continued. Dates and times are kept as their text.
#pragma once

#include <expected>
#include <string_view>

#include "formats/json/reader.h"
#include "formats/json/value_tree.h"

namespace tolvo::json {

std::expected<JsonValue, JsonError> read_toml(std::string_view text);

}  // namespace tolvo::json
