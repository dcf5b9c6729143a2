// The typing of untagged plain scalars by the YAML 1.2 core schema.
#pragma once

#include <string_view>

#include "formats/json/value_tree.h"

namespace tolvo::yaml {

// Null, booleans, integers (decimal, 0o, 0x), floats (with .inf and .nan);
// everything else, dates included, is a string. Integers too large for 64
// bits become floats.
json::JsonValue resolve_plain(std::string_view s);

}  // namespace tolvo::yaml
