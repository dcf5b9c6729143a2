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

}  // namespace tolvo::ooxml
