#include "stores/dynamodb/attributes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "core/text/ascii_case.h"
#include "core/value/number.h"
#include "core/value/text.h"

namespace tolvo::dynamodb {

namespace {

using json::JsonValue;
using AttributesKind = JsonValue::Kind;

const std::string* text_of(const JsonValue& value) { return value.kind == AttributesKind::String ? &value.text : nullptr; }

AttributeValue attributes_scalar(Value value) { return {std::move(value)}; }

Value text_or_empty(const JsonValue& payload) {
    const std::string* text = text_of(payload);
    return Value::make_text(text != nullptr ? *text : std::string());
}

// One Text (or number) per element of a set; an element of the wrong type reads as "".
AttributeValue set_of(const JsonValue& payload, bool numbers) {
    AttributeList items;
    if (payload.kind != AttributesKind::Array) return {std::move(items)};
    items.reserve(payload.items.size());
    for (const JsonValue& element : payload.items) {
        const std::string* text = text_of(element);
        const std::string_view raw = text != nullptr ? std::string_view(*text) : std::string_view();
        items.push_back(attributes_scalar(numbers ? parse_number_attribute(raw) : Value::make_text(raw)));
    }
    return {std::move(items)};
}

}  // namespace

AttributeValue convert_attribute(const JsonValue& value) {
    if (value.kind != AttributesKind::Object || value.members.empty()) return attributes_scalar(Value::null());
    const auto& [type, payload] = value.members.front();
    if (type == "S" || type == "B") return attributes_scalar(text_or_empty(payload));
    if (type == "N") {
        const std::string* text = text_of(payload);
        return attributes_scalar(parse_number_attribute(text != nullptr ? std::string_view(*text) : std::string_view()));
    }
    if (type == "BOOL") return attributes_scalar(Value::make_bool(payload.kind == AttributesKind::Bool && payload.boolean));
    if (type == "M") return {convert_attribute_map(payload)};
    if (type == "L") {
        AttributeList items;
        if (payload.kind == AttributesKind::Array) {
            items.reserve(payload.items.size());
            for (const JsonValue& element : payload.items) items.push_back(convert_attribute(element));
        }
        return {std::move(items)};
    }
    if (type == "SS" || type == "BS") return set_of(payload, false);
    if (type == "NS") return set_of(payload, true);
    return attributes_scalar(Value::null());
}

AttributeMap convert_attribute_map(const JsonValue& value) {
    AttributeMap pairs;
    if (value.kind != AttributesKind::Object) return pairs;
    pairs.reserve(value.members.size());
    for (const auto& [name, member] : value.members) pairs.push_back(NamedAttribute{name, convert_attribute(member)});
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return pairs;
}

Value parse_number_attribute(std::string_view text) {
    if (const std::optional<std::int64_t> n = signed_digits_value(text)) return Value::make_int(*n);
    if (const std::optional<double> d = nearest_double(text)) return Value::make_float(*d);
    if (const std::optional<double> d = float_word_value(text)) return Value::make_float(*d);
    return Value::make_text(text);
}

std::string attribute_text(const JsonValue& value) {
    const AttributeValue attribute = convert_attribute(value);
    const Value* v = attribute.scalar();
    return v != nullptr ? value_display(*v) : std::string();
}

JsonValue key_attribute_for(const Value& value) {
    JsonValue out = JsonValue::object();
    if (value.is_bool()) {
        out.members.emplace_back("BOOL", JsonValue::of_bool(value.as_bool()));
    } else if (value.is_int()) {
        out.members.emplace_back("N", JsonValue::of_text(std::to_string(value.as_int())));
    } else if (value.is_float()) {
        const double f = value.as_float();
        const std::string text = std::isnan(f) ? "NaN" : std::isinf(f) ? (f < 0 ? "-inf" : "inf") : format_float_plain(f);
        out.members.emplace_back("N", JsonValue::of_text(text));
    } else {
        out.members.emplace_back("S", JsonValue::of_text(value_display(value)));
    }
    return out;
}

}  // namespace tolvo::dynamodb
