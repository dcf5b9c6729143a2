// The JSON value tree as compact text, to compare whole readings of the YAML
// and TOML readers at once in case tables.
#pragma once

#include <cmath>
#include <cstdio>
#include <expected>
#include <string>

#include "formats/json/reader.h"
#include "formats/json/value_tree.h"

namespace tolvo::test_trees {

// The tree shown as compact JSON-like text, to compare whole readings at once.
inline std::string show(const json::JsonValue& v) {
    using K = json::JsonValue::Kind;
    switch (v.kind) {
        case K::Null: return "null";
        case K::Bool: return v.boolean ? "true" : "false";
        case K::UInt: return std::to_string(v.uint);
        case K::Int: return std::to_string(v.sint);
        case K::Float: {
            if (std::isnan(v.number)) return "nan";
            if (std::isinf(v.number)) return v.number < 0 ? "-inf" : "inf";
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.17g", v.number);
            return std::string("f") + buf;
        }
        case K::String: return "\"" + v.text + "\"";
        case K::Array: {
            std::string out = "[";
            for (std::size_t i = 0; i < v.items.size(); ++i) out += (i ? "," : "") + show(v.items[i]);
            return out + "]";
        }
        case K::Object: {
            std::string out = "{";
            for (std::size_t i = 0; i < v.members.size(); ++i)
                out += (i ? "," : "") + v.members[i].first + ":" + show(v.members[i].second);
            return out + "}";
        }
    }
    return "?";
}

struct ReadCase {
    std::string text;
    std::string shown;  // the reading, or "error: <message> <line>:<column>"
};

inline std::string outcome(const std::expected<json::JsonValue, json::JsonError>& r) {
    if (r) return show(*r);
    return "error: " + r.error().message + " " + std::to_string(r.error().line) + ":" + std::to_string(r.error().column);
}

}  // namespace tolvo::test_trees
