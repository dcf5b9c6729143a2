// JSON values of graph database answers as values, and values as JSON
// statement parameters, by the one rule the JSON-speaking adapters share.
#pragma once

#include "core/adapter/adapter.h"
#include "core/value/value.h"
#include "formats/json/value_tree.h"

namespace tolvo::cypher {

// null, booleans, 64-bit integers (an unsigned one above the signed range
// becomes the nearest Float), doubles, texts and arrays as themselves; an
// object as the Text of its compact JSON.
Value json_result_value(const json::JsonValue& value);

// The members of an object, converted; none for anything else.
PropertyList json_result_properties(const json::JsonValue& value);

// A value as a statement parameter: non-finite floats as null, lists as
// arrays, kinds JSON has no form for as their display text.
json::JsonValue json_parameter_value(const Value& value);

}  // namespace tolvo::cypher
