// A JSON value tree as the YAML and TOML readers produce it: objects keep
// their members in document order. Readers bound its nesting (see
// `kMaxTreeNesting`), so walking and destroying it stays shallow.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tolvo::json {

inline constexpr int kMaxTreeNesting = 127;

struct JsonValue {
    enum class Kind : std::uint8_t { Null, Bool, UInt, Int, Float, String, Array, Object };

    Kind kind = Kind::Null;
    bool boolean = false;
    std::uint64_t uint = 0;  // UInt: a non-negative integer
    std::int64_t sint = 0;   // Int: a negative integer
    double number = 0;       // Float
    std::string text;        // String
    std::vector<JsonValue> items;
    std::vector<std::pair<std::string, JsonValue>> members;

    // Declared here and defined below the type: a default constructor the
    // compiler defines in place would need the member vectors' element
    // types complete while they still are not.
    JsonValue();

    static JsonValue null();
    static JsonValue of_bool(bool b);
    // Non-negative integers become UInt, negative ones Int.
    static JsonValue of_int(std::int64_t n);
    static JsonValue of_float(double d);
    static JsonValue of_text(std::string s);
    static JsonValue array();
    static JsonValue object();
};

// Defined once the type is complete: each body builds a value whose member
// vectors hold this same type.
inline JsonValue::JsonValue() = default;
inline JsonValue JsonValue::null() { return {}; }
inline JsonValue JsonValue::of_bool(bool b) {
    JsonValue v;
    v.kind = Kind::Bool;
    v.boolean = b;
    return v;
}
inline JsonValue JsonValue::of_int(std::int64_t n) {
    JsonValue v;
    if (n >= 0) {
        v.kind = Kind::UInt;
        v.uint = static_cast<std::uint64_t>(n);
    } else {
        v.kind = Kind::Int;
        v.sint = n;
    }
    return v;
}
inline JsonValue JsonValue::of_float(double d) {
    JsonValue v;
    v.kind = Kind::Float;
    v.number = d;
    return v;
}
inline JsonValue JsonValue::of_text(std::string s) {
    JsonValue v;
    v.kind = Kind::String;
    v.text = std::move(s);
    return v;
}
inline JsonValue JsonValue::array() {
    JsonValue v;
    v.kind = Kind::Array;
    return v;
}
inline JsonValue JsonValue::object() {
    JsonValue v;
    v.kind = Kind::Object;
    return v;
}

}  // namespace tolvo::json
