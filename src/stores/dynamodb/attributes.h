// DynamoDB's typed attribute values ({"S": "x"}, {"N": "42"}, {"M": {...}})
// as scalar values, maps and lists; the key text that sorts and names items;
// and the typed value a key lookup sends. Pure: a value that fits no rule
// falls back to a fixed answer.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/value/value.h"
#include "formats/json/value_tree.h"

namespace tolvo::dynamodb {

struct AttributeValue;
struct NamedAttribute;
// Ascending by the bytes of the names. Its members are a struct rather than a
// pair: a pair needs its parts complete where the vector is named.
using AttributeMap = std::vector<NamedAttribute>;
using AttributeList = std::vector<AttributeValue>;

struct AttributeValue {
    // A scalar is Null, Bool, Int, Float or Text.
    std::variant<Value, AttributeMap, AttributeList> content;

    const Value* scalar() const { return std::get_if<Value>(&content); }
    const AttributeMap* map() const { return std::get_if<AttributeMap>(&content); }
    const AttributeList* list() const { return std::get_if<AttributeList>(&content); }
};

struct NamedAttribute {
    std::string name;
    AttributeValue value;
};

// The first member of the object decides the type; anything else is Null.
AttributeValue convert_attribute(const json::JsonValue& value);

// An object's members converted and sorted by name; empty for anything else.
AttributeMap convert_attribute_map(const json::JsonValue& value);

// An Int for an optionally signed digit string of 64 bits, else a Float for a
// decimal number (beyond the range an infinity) or inf, infinity or nan in
// any case, else the text unchanged.
Value parse_number_attribute(std::string_view text);

// The display text of a scalar attribute; empty for a map or a list.
std::string attribute_text(const json::JsonValue& value);

// The typed value that looks an item up by this key value: BOOL, N (floats in
// positional digits, "NaN", "inf", "-inf", "-0") or S with the display text.
json::JsonValue key_attribute_for(const Value& value);

}  // namespace tolvo::dynamodb
