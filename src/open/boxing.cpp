#include "open/boxing.h"

#include <deque>

namespace tolvo {

namespace {

// The unit part of a qualified name: from its last "tolvo" to the first "::"
// after it.
std::string_view unit_part(std::string_view qualified) {
    const std::size_t last = qualified.rfind("tolvo");
    const std::string_view tail = last == std::string_view::npos ? qualified : qualified.substr(last);
    return tail.substr(0, tail.find("::"));
}

// Kind names made from a unit name, one per distinct name, kept for the
// program's life as the kinds they stand for are.
std::string_view interned(std::string name) {
    // Reached only with the interpreter lock held.
    static std::deque<std::string> names;
    for (const std::string& known : names)
        if (known == name) return known;
    return names.emplace_back(std::move(name));
}

}  // namespace

std::string adapter_unit_name(std::string_view qualified) {
    std::string_view unit = unit_part(qualified);
    if (unit.starts_with("tolvo_")) unit.remove_prefix(6);
    std::string name(unit);
    for (char& c : name)
        if (c == '_') c = '-';
    return name;
}

std::string_view adapter_kind_name(std::string_view qualified) {
    const std::string_view unit = unit_part(qualified);
    if (unit == "tolvo") return "tolvo";
    if (unit == "tolvo_yaml" || unit == "tolvo_toml" || unit == "tolvo_cbor") return "json";
    if (unit == "tolvo_text_pdf" || unit == "tolvo_text_ofd" || unit == "tolvo_text_djvu" || unit == "tolvo_text_koine")
        return "text";
    return interned(adapter_unit_name(qualified));
}

OpenedSource box_adapter(BoxedAdapter adapter, Locator locator, std::string_view qualified) {
    return OpenedSource{std::move(adapter), std::move(locator), adapter_kind_name(qualified)};
}

}  // namespace tolvo
