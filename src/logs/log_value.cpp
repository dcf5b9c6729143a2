#include "logs/log_value.h"

#include <limits>
#include <utility>

#include "core/time/instant.h"

namespace tolvo::logs {

Value log_text_value(std::string_view text) {
    if (text.find('T') != std::string_view::npos)
        if (const std::optional<Instant> instant = parse_iso_instant(text)) return Value::make_instant(*instant);
    return Value::make_text(text);
}

// Replies are read with their nesting bounded, so the recursion is too.
LogValue log_json_to_value(const json::JsonValue& value) {
    using Kind = json::JsonValue::Kind;
    switch (value.kind) {
        case Kind::Null: return {Value::null()};
        case Kind::Bool: return {Value::make_bool(value.boolean)};
        case Kind::UInt:
            if (value.uint <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                return {Value::make_int(static_cast<std::int64_t>(value.uint))};
            return {Value::make_float(static_cast<double>(value.uint))};
        case Kind::Int: return {Value::make_int(value.sint)};
        case Kind::Float: return {Value::make_float(value.number)};
        case Kind::String: return {log_text_value(value.text)};
        case Kind::Array: {
            LogItems items;
            items.reserve(value.items.size());
            for (const json::JsonValue& item : value.items) items.push_back(log_json_to_value(item));
            return {std::move(items)};
        }
        case Kind::Object: {
            LogFields fields;
            fields.reserve(value.members.size());
            for (const auto& [name, member] : value.members) fields.push_back(LogField{name, log_json_to_value(member)});
            return {std::move(fields)};
        }
    }
    return {Value::null()};
}

std::optional<Value> log_value_scalar(const LogValue& value) {
    if (const Value* scalar = value.scalar()) return *scalar;
    return std::nullopt;
}

}  // namespace tolvo::logs
