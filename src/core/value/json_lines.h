// JSON written into one growing text: many values (the rows a closing writes)
// with one writer, and a string literal appended in place.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/value/value.h"

namespace tolvo {

// The values as JSON with `separator` between them, written into one text.
std::string json_joined(std::span<const Value> values, std::string_view separator);

// Appends the value as JSON (as `json_joined` writes each) to `out`.
void append_json(const Value& value, std::string& out);

// Appends the text as a JSON string literal (as `json_string` writes it) to `out`.
void append_json_string(std::string_view text, std::string& out);

}  // namespace tolvo
