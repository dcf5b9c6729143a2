// On/off values and Word's built-in heading styles.
#include "core/ooxml/wordml.h"

#include "core/text/ascii_case.h"

namespace tolvo::ooxml {

bool on_off_value(std::optional<std::string_view> value) {
    return !value || (*value != "0" && *value != "false" && *value != "off");
}

std::optional<std::uint8_t> builtin_heading_level(std::string_view style_name) {
    constexpr std::string_view kPrefix = "heading ";
    if (style_name.size() != kPrefix.size() + 1 || !ascii_equal_ignoring_case(style_name.substr(0, kPrefix.size()), kPrefix))
        return std::nullopt;
    const char digit = style_name.back();
    if (digit < '1' || digit > '9') return std::nullopt;
    return static_cast<std::uint8_t>(digit - '1');
}

bool AlternateContent::takes(std::string_view name, std::optional<std::string_view> required) {
    if (taken_) return false;
    if (name != "mc:Choice") return taken_ = true;
    // Every prefix the choice requires must be understood.
    std::string_view rest = required.value_or("");
    bool any = false;
    while (!rest.empty()) {
        const std::size_t start = rest.find_first_not_of(" \t\r\n");
        if (start == std::string_view::npos) break;
        rest.remove_prefix(start);
        const std::string_view prefix = rest.substr(0, rest.find_first_of(" \t\r\n"));
        rest.remove_prefix(prefix.size());
        if (prefix != "wps" && prefix != "wpg") return false;
        any = true;
    }
    return taken_ = any;
}

bool is_text_note(std::optional<std::string_view> type) { return !type || type->empty() || *type == "normal"; }

}  // namespace tolvo::ooxml
