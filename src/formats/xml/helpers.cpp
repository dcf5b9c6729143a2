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

}  // namespace tolvo::xml
