#include "graph/sparql/terms.h"

#include <array>

#include "core/time/duration.h"
#include "core/time/instant.h"
#include "core/value/number.h"
#include "formats/json/reply.h"

namespace tolvo::sparql {

namespace {

using json::JsonValue;

std::string_view text_member(const JsonValue& term, std::string_view name) {
    const JsonValue* member = json::member(term, name);
    return member != nullptr && member->kind == JsonValue::Kind::String ? std::string_view(member->text)
                                                                        : std::string_view();
}

template <std::size_t N>
bool is_one_of(std::string_view name, const std::array<std::string_view, N>& names) {
    for (const std::string_view candidate : names)
        if (candidate == name) return true;
    return false;
}

constexpr std::array<std::string_view, 9> kIntegers{"int",         "long",          "byte",
                                                     "short",       "integer",       "unsignedInt",
                                                     "unsignedLong", "positiveInteger", "nonNegativeInteger"};
constexpr std::array<std::string_view, 3> kFloats{"float", "double", "decimal"};
constexpr std::array<std::string_view, 3> kDurations{"duration", "dayTimeDuration", "yearMonthDuration"};

}  // namespace

std::string local_name(std::string_view iri) {
    if (const std::size_t hash = iri.rfind('#'); hash != std::string_view::npos && hash + 1 < iri.size())
        return std::string(iri.substr(hash + 1));
    std::string_view trimmed = iri;
    while (trimmed.ends_with('/')) trimmed.remove_suffix(1);
    const std::size_t slash = trimmed.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
    return std::string(name.empty() ? iri : name);
}

Value term_value(const JsonValue& term) {
    const std::string_view text = text_member(term, "value");
    const std::string kind = local_name(text_member(term, "datatype"));
    if (is_one_of(kind, kIntegers)) {
        if (const std::optional<std::int64_t> n = signed_digits_value(text)) return Value::make_int(*n);
    } else if (is_one_of(kind, kFloats)) {
        if (const std::optional<double> d = nearest_double(text)) return Value::make_float(*d);
        if (const std::optional<double> d = float_word_value(text)) return Value::make_float(*d);
    } else if (kind == "boolean") {
        // Both lexical forms of true that XML Schema defines.
        return Value::make_bool(text == "true" || text == "1");
    } else if (kind == "date" || kind == "dateTime") {
        if (const std::optional<Instant> instant = parse_iso_instant(text)) return Value::make_instant(*instant);
    } else if (is_one_of(kind, kDurations)) {
        if (const std::optional<Duration> duration = parse_period(text)) return Value::make_duration(*duration);
    }
    return Value::make_text(std::string(text));
}

bool is_writable_iri(std::string_view iri) {
    for (const char c : iri) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || std::string_view("<>\"{}|^`\\").find(c) != std::string_view::npos) return false;
    }
    return true;
}

bool is_language_range(std::string_view lang) {
    for (const char c : lang)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-')) return false;
    return true;
}

std::string string_literal(std::string_view text) {
    std::string out = "'";
    for (const char c : text) {
        switch (c) {
            case '\'': out += "\\'"; break;
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default: out += c;
        }
    }
    return out + "'";
}

}  // namespace tolvo::sparql
