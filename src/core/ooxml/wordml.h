// Rules of WordprocessingML that both Word readers follow: on/off
// properties and the outline levels of Word's built-in heading styles.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tolvo::ooxml {

// An on/off property's "w:val": absent means on; "0", "false" and "off" mean off.
bool on_off_value(std::optional<std::string_view> value);

// The outline level (0 to 8) of Word's built-in styles "heading 1" to "heading 9", by the
// style's name (compared without regard to ASCII case); none for any other name.
std::optional<std::uint8_t> builtin_heading_level(std::string_view style_name);

}  // namespace tolvo::ooxml
