#include "formats/xml/helpers.h"

#include "unicode/utf8_text.h"

namespace tolvo::xml {

namespace {

std::optional<std::string> unescaped(std::string_view raw) {
    std::string out;
    if (append_attribute_value(out, raw)) return std::nullopt;
    return out;
}

}  // namespace

std::string_view local_name(std::string_view name) {
    const std::size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::optional<std::string> attribute_value(const std::vector<Attribute>& attributes, std::string_view name) {
    for (const Attribute& a : attributes)
        if (a.name == name) return unescaped(a.raw_value);
    return std::nullopt;
}

std::optional<std::string> local_attribute_value(const std::vector<Attribute>& attributes, std::string_view name) {
    for (const Attribute& a : attributes)
        if (local_name(a.name) == name) return unescaped(a.raw_value);
    return std::nullopt;
}

void append_reference(std::string& out, const Event& event) {
    if (event.kind != EventKind::Reference) return;
    if (event.code_point != 0) {
        append_utf8(out, event.code_point);
        return;
    }
    if (const std::optional<char> c = predefined_entity(event.name)) out += *c;
}

std::optional<std::string> attr(const Reader& reader, std::string_view name) {
    return attribute_value(reader.attributes(), name);
}

std::optional<std::uint8_t> small_number(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string_view s = *text;
    if (s.starts_with('+')) s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    unsigned value = 0;
    for (const char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > 255) return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

}  // namespace tolvo::xml
