#include "graph/cypher/json_values.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/value/text.h"
#include "formats/json/reply.h"

namespace tolvo::cypher {

Value json_result_value(const json::JsonValue& value) {
    using Kind = json::JsonValue::Kind;
    switch (value.kind) {
        case Kind::Null: return Value::null();
        case Kind::Bool: return Value::make_bool(value.boolean);
        case Kind::Int: return Value::make_int(value.sint);
        case Kind::UInt:
            if (value.uint <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                return Value::make_int(static_cast<std::int64_t>(value.uint));
            return Value::make_float(static_cast<double>(value.uint));
        case Kind::Float: return Value::make_float(value.number);
        case Kind::String: return Value::make_text(value.text);
        case Kind::Array: {
            ValueList items;
            items.reserve(value.items.size());
            for (const json::JsonValue& item : value.items) items.push_back(json_result_value(item));
            return make_list_value(std::move(items));
        }
        case Kind::Object: return Value::make_text(json::compact_json(value));
    }
    return Value::null();
}

PropertyList json_result_properties(const json::JsonValue& value) {
    PropertyList out;
    if (value.kind != json::JsonValue::Kind::Object) return out;
    out.reserve(value.members.size());
    for (const auto& [name, member] : value.members) out.emplace_back(name, json_result_value(member));
    return out;
}

json::JsonValue json_parameter_value(const Value& value) {
    if (value.is_null()) return json::JsonValue::null();
    if (value.is_bool()) return json::JsonValue::of_bool(value.as_bool());
    if (value.is_int()) return json::JsonValue::of_int(value.as_int());
    if (value.is_float())
        return std::isfinite(value.as_float()) ? json::JsonValue::of_float(value.as_float()) : json::JsonValue::null();
    if (const std::string* text = value.if_text()) return json::JsonValue::of_text(*text);
    if (const ValueList* items = value.if_list()) {
        json::JsonValue array = json::JsonValue::array();
        for (const Value& item : *items) array.items.push_back(json_parameter_value(item));
        return array;
    }
    return json::JsonValue::of_text(value_display(value));
}

}  // namespace tolvo::cypher
