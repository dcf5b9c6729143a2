// Rules of WordprocessingML that both Word readers follow: on/off
// properties, the outline levels of Word's built-in heading styles, the
// alternatives of markup compatibility and the notes that are no notes.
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

// One mc:AlternateContent: of its alternatives a reader takes the first
// mc:Choice whose Requires it understands, else the mc:Fallback, never two,
// so that a text box written both ways is read once. Both Word readers
// understand the drawing shapes and shape groups that hold text boxes
// ("wps", "wpg"), whose text they read.
class AlternateContent {
public:
    // At the start of an alternative ("mc:Choice" with its Requires, or
    // "mc:Fallback"): whether the reader takes it.
    bool takes(std::string_view name, std::optional<std::string_view> required);

private:
    bool taken_ = false;
};

// Whether a w:footnote or w:endnote of this w:type is a note of the text:
// the separators and the continuation notice are the page's furniture.
bool is_text_note(std::optional<std::string_view> type);

}  // namespace tolvo::ooxml
