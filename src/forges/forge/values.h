// What the forge adapters read out of their JSON replies: scalars as values,
// lists of names, integer members, numbers written as node names, and file
// contents sent as base64.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/value/value.h"
#include "formats/json/value_tree.h"

namespace tolvo::forge {

// Booleans as Bool; integers as Int (a non-negative one beyond the signed
// range as the nearest Float); other numbers as Float; a string holding a
// "T" that reads whole as an ISO 8601 date and time as an Instant, any
// other string as Text; null, arrays and objects as nothing.
std::optional<Value> json_scalar(const json::JsonValue& value);

// The value at `pointer` (RFC 6901) of `record`, as `json_scalar` reads it.
std::optional<Value> scalar_at(const json::JsonValue* record, std::string_view pointer);

// A List of the Texts of an array's strings, or (with `member`) of its
// objects' string members of that name; other elements are left out. No
// value when `array` is not an array.
std::optional<Value> text_list(const json::JsonValue* array, std::string_view member = {});

// The object member of an object, or null.
const json::JsonValue* object_member(const json::JsonValue* object, std::string_view name);
// The member of an object, whatever it holds, or null.
const json::JsonValue* any_member(const json::JsonValue* object, std::string_view name);
// Appends the strings of an array (nothing when it is no array).
void append_texts(std::vector<std::string>& out, const json::JsonValue* array);
// The string member of an object, or nothing.
const std::string* string_member(const json::JsonValue* object, std::string_view name);
// The member of an object when it is an integer within the signed 64-bit range.
std::optional<std::int64_t> int_member(const json::JsonValue* object, std::string_view name);
// Whether the member is the JSON value true.
bool true_member(const json::JsonValue* object, std::string_view name);

// A name that reads whole as a signed 64-bit decimal: an optional "+" or
// "-", then digits.
std::optional<std::int64_t> parse_decimal(std::string_view text);

// File contents as the forges send them: the standard base64 alphabet, line
// feeds, carriage returns, blanks and "=" skipped wherever they stand, left
// over bits dropped. Any other character (a tab too) gives nothing, and so
// do bytes that are no UTF-8 text.
std::optional<std::string> base64_text(std::string_view encoded);

// The text of a file reply: its "content" string read by `base64_text`,
// unless its "encoding" names another form (a file too large for the
// contents reply comes with none, and an empty content).
std::optional<std::string> file_content_text(const json::JsonValue& reply);

}  // namespace tolvo::forge
