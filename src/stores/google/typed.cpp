#include "stores/google/typed.h"

#include <charconv>
#include <limits>

namespace tolvo::google {

std::optional<std::int64_t> read_integer_text(std::string_view text) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        // from_chars takes "-" but not "+"; a sign after "+" is no number.
        if (text.starts_with('-')) return std::nullopt;
    }
    const std::string_view digits = text.starts_with('-') ? text.substr(1) : text;
    if (digits.empty()) return std::nullopt;
    for (const char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    std::int64_t out = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return out;
}

std::optional<double> read_double_value(const json::JsonValue& value) {
    using Kind = json::JsonValue::Kind;
    switch (value.kind) {
        case Kind::Float: return value.number;
        case Kind::UInt: return static_cast<double>(value.uint);
        case Kind::Int: return static_cast<double>(value.sint);
        case Kind::String:
            if (value.text == "NaN") return std::numeric_limits<double>::quiet_NaN();
            if (value.text == "Infinity") return std::numeric_limits<double>::infinity();
            if (value.text == "-Infinity") return -std::numeric_limits<double>::infinity();
            return std::nullopt;
        default: return std::nullopt;
    }
}

}  // namespace tolvo::google
