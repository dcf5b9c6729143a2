// The text of an HWP 5 paragraph record: UTF-16 units with the format's
// inline control characters, and the count-prefixed strings of controls.
#include "formats/cfb/little_endian.h"
#include "formats/cfb/utf16.h"
#include "text/readers/hwpx/hwp5.h"

namespace tolvo::hwp {

namespace {

// Units an inline control character takes in the text record.
std::size_t control_width(std::uint32_t unit) {
    switch (unit) {
        case 0: case 10: case 13: case 24: case 25: case 26: case 27: case 28: case 29: case 30: case 31: return 1;
        default: return 8;
    }
}

}  // namespace

void decode_para_text(std::string_view data, std::string& text, std::vector<FieldRange>& field_ranges,
                      std::vector<std::size_t>& note_marks) {
    const std::size_t units = data.size() / 2;
    std::size_t i = 0;
    while (i < units) {
        const std::uint32_t unit = cfb::le_u16(data, 2 * i);
        if (unit >= 32) {
            std::size_t end = i + 1;
            while (end < units && cfb::le_u16(data, 2 * end) >= 32) ++end;
            text += cfb::utf16le_text(data.substr(2 * i, 2 * (end - i)));
            i = end;
            continue;
        }
        const std::size_t width = control_width(unit);
        if (units - i < width) break;
        i += width;
        switch (unit) {
            case 3: field_ranges.push_back(FieldRange{text.size(), std::nullopt}); break;
            case 4:
                for (auto open = field_ranges.rbegin(); open != field_ranges.rend(); ++open) {
                    if (open->end) continue;
                    open->end = text.size();
                    break;
                }
                break;
            case 9: text += '\t'; break;
            case kNoteControl: note_marks.push_back(text.size()); break;
            case 10: case 31: text += ' '; break;
            case 24: text += '-'; break;
            case 30: text += "\xC2\xA0"; break;
            default: break;
        }
    }
}

std::optional<std::string> read_hwp5_string(std::string_view data, std::size_t offset) {
    if (!cfb::fits(data, offset, 2)) return std::nullopt;
    const std::uint64_t count = cfb::le_u16(data, offset);
    if (!cfb::fits(data, offset + 2, 2 * count)) return std::nullopt;
    return cfb::utf16le_text(data.substr(offset + 2, 2 * count));
}

}  // namespace tolvo::hwp
