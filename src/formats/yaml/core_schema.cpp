#include "formats/yaml/core_schema.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace tolvo::yaml {

using json::JsonValue;

namespace {

bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// [-+]?[0-9]+ as an integer (a float when it does not fit 64 bits), or
// [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)? as a float.
std::optional<JsonValue> yaml_number(std::string_view s) {
    std::string_view body = s;
    bool negative = false;
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
        negative = body[0] == '-';
        body.remove_prefix(1);
    }
    if (all_digits(body)) {
        std::uint64_t n = 0;
        auto r = std::from_chars(body.data(), body.data() + body.size(), n);
        if (r.ec == std::errc()) {
            if (!negative) {
                JsonValue v;
                v.kind = JsonValue::Kind::UInt;
                v.uint = n;
                return v;
            }
            if (n <= (std::uint64_t{1} << 63)) return JsonValue::of_int(static_cast<std::int64_t>(0 - n));
        }
    } else {
        std::string_view mantissa = body.substr(0, body.find_first_of("eE"));
        std::string_view exponent = mantissa.size() < body.size() ? body.substr(mantissa.size() + 1) : "";
        std::size_t dot = mantissa.find('.');
        std::string_view whole = mantissa.substr(0, dot);
        std::string_view fraction = dot == std::string_view::npos ? "" : mantissa.substr(dot + 1);
        bool ok = dot == std::string_view::npos ? all_digits(whole) : (all_digits(whole) || whole.empty());
        if (dot != std::string_view::npos && whole.empty() && !all_digits(fraction)) ok = false;
        if (!fraction.empty() && !all_digits(fraction)) ok = false;
        if (mantissa.size() < body.size()) {
            if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) exponent.remove_prefix(1);
            if (!all_digits(exponent)) ok = false;
        } else if (dot == std::string_view::npos) {
            ok = false;
        }
        if (!ok) return std::nullopt;
    }
    // Floats, and integers too large for 64 bits.
    std::string text(s[0] == '+' ? s.substr(1) : s);
    if (text.size() > 1 && text[0] == '-' && text[1] == '.') text.insert(1, "0");
    if (!text.empty() && text[0] == '.') text.insert(0, "0");
    if (std::size_t dot = text.find('.'); dot != std::string::npos &&
                                          (dot + 1 == text.size() || text[dot + 1] == 'e' || text[dot + 1] == 'E'))
        text.insert(dot + 1, "0");
    double d = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), d);
    if (r.ptr != text.data() + text.size()) return std::nullopt;
    if (r.ec == std::errc::result_out_of_range) return JsonValue::of_text(std::string(s));
    return JsonValue::of_float(d);
}

}  // namespace

JsonValue resolve_plain(std::string_view s) {
    if (s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL") return JsonValue::null();
    if (s == "true" || s == "True" || s == "TRUE") return JsonValue::of_bool(true);
    if (s == "false" || s == "False" || s == "FALSE") return JsonValue::of_bool(false);
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'o' || s[1] == 'x')) {
        std::uint64_t n = 0;
        auto r = std::from_chars(s.data() + 2, s.data() + s.size(), n, s[1] == 'o' ? 8 : 16);
        if (r.ec == std::errc() && r.ptr == s.data() + s.size()) {
            JsonValue v;
            v.kind = JsonValue::Kind::UInt;
            v.uint = n;
            return v;
        }
        if (r.ec == std::errc::result_out_of_range) return JsonValue::of_text(std::string(s));
    }
    if (auto number = yaml_number(s)) return *number;
    std::string_view body = s;
    bool negative = false;
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
        negative = body[0] == '-';
        body.remove_prefix(1);
    }
    if (body == ".inf" || body == ".Inf" || body == ".INF")
        return JsonValue::of_float(negative ? -std::numeric_limits<double>::infinity()
                                            : std::numeric_limits<double>::infinity());
    if (s == ".nan" || s == ".NaN" || s == ".NAN") return JsonValue::of_float(std::numeric_limits<double>::quiet_NaN());
    return JsonValue::of_text(std::string(s));
}

}  // namespace tolvo::yaml
