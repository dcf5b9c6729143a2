// PackStream, the value encoding of Bolt messages: null, booleans, 64-bit
// integers, doubles, byte arrays, texts, lists, maps with text keys and
// tagged structures (nodes, relationships, times, messages themselves).
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvo::bolt {

// Lists, maps and structures nested deeper than this are refused, so no
// message can exhaust the stack.
inline constexpr int kPackNesting = 128;

struct PackValue {
    enum class Kind : std::uint8_t { Null, Bool, Int, Float, Bytes, String, List, Map, Struct };
    Kind kind = Kind::Null;
    bool boolean = false;
    std::int64_t integer = 0;
    double number = 0;
    std::uint8_t tag = 0;  // Struct
    std::string text;      // String; Bytes: the bytes
    std::vector<PackValue> items;  // List; Struct: the fields
    std::vector<std::pair<std::string, PackValue>> entries;  // Map, in the order sent

    PackValue();
    static PackValue of_bool(bool b);
    static PackValue of_int(std::int64_t n);
    static PackValue of_float(double d);
    static PackValue of_text(std::string s);
    static PackValue list();
    static PackValue map();
    static PackValue structure(std::uint8_t tag);
};

inline PackValue::PackValue() = default;

// The entry of that key in a map, or null.
const PackValue* map_entry(const PackValue& map, std::string_view key);

// Appends the value's encoding, each size in its shortest form.
void pack(const PackValue& value, std::string& out);

// One value that fills `bytes` exactly, or what is wrong and at which byte.
std::expected<PackValue, std::string> unpack(std::string_view bytes);

// The value as messages show it: texts quoted, maps as {key: value}, a
// structure as its tag and fields.
std::string debug_text(const PackValue& value);

}  // namespace tolvo::bolt
