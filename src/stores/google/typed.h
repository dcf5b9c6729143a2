// The scalar forms the Google stores' typed values share: 64-bit integers
// written as decimal texts and doubles that may be written as the texts of
// the non-finite numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "formats/json/value_tree.h"

namespace tolvo::google {

// An optional "+" or "-", then one or more ASCII digits and nothing else,
// within the signed 64-bit range.
std::optional<std::int64_t> read_integer_text(std::string_view text);

// A JSON number (integers converted to the nearest double), or "NaN",
// "Infinity" or "-Infinity", the services' texts for doubles JSON cannot
// write; none for anything else.
std::optional<double> read_double_value(const json::JsonValue& value);

}  // namespace tolvo::google
