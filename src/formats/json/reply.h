// The one reader of the JSON replies that remote services send: members in
// document order, integers told apart from doubles (a negative integer is
// Int, a non-negative one UInt, every integer beyond 64 bits a Float, and
// "-0" a Float unless the caller reads it as the integer 0), nesting bounded so that no reply can exhaust the stack, and an
// object written back as its compact JSON text.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "formats/json/value_tree.h"

namespace tolvo::json {

// Arrays and objects nested deeper than this are refused.
inline constexpr int kReplyNesting = 128;

// How "-0" reads: as the Float -0.0, keeping its sign, or, for a service
// whose every integer written without fraction or exponent is an integer,
// as the UInt 0.
enum class NegativeZero : std::uint8_t { Float, Int };

// The reply's one JSON value, or what is wrong with it and where (a byte offset).
std::expected<JsonValue, std::string> read_reply(std::string_view text, int max_nesting = kReplyNesting,
                                                 NegativeZero zero = NegativeZero::Float);

// The value as compact JSON: no blanks, members in their order, floats by the one float rule.
std::string compact_json(const JsonValue& value);

// The value a JSON Pointer names ("/results/0/data"), or null when any step is missing.
const JsonValue* at_pointer(const JsonValue& root, std::string_view pointer);
JsonValue* at_pointer(JsonValue& root, std::string_view pointer);

// The member of that name, or null; for an object only.
const JsonValue* member(const JsonValue& object, std::string_view name);
JsonValue* member(JsonValue& object, std::string_view name);

}  // namespace tolvo::json
