#include "formats/cfb/utf16.h"

#include "formats/cfb/little_endian.h"
#include "unicode/utf8_text.h"

namespace tolvo::cfb {

void append_utf16le(std::u32string& out, std::string_view bytes) {
    const std::size_t units = bytes.size() / 2;
    for (std::size_t i = 0; i < units; ++i) {
        const std::uint32_t unit = le_u16(bytes, 2 * i);
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
            const std::uint32_t low = le_u16(bytes, 2 * i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                out.push_back(static_cast<char32_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
                ++i;
                continue;
            }
        }
        out.push_back(unit >= 0xD800 && unit <= 0xDFFF ? U'\uFFFD' : static_cast<char32_t>(unit));
    }
}

std::string utf16le_text(std::string_view bytes) {
    std::u32string points;
    append_utf16le(points, bytes);
    return utf8_text(points);
}

std::string_view up_to_zero_unit(std::string_view bytes) {
    std::size_t units = bytes.size() / 2;
    for (std::size_t i = 0; i < units; ++i)
        if (le_u16(bytes, 2 * i) == 0) units = i;
    return bytes.substr(0, 2 * units);
}

}  // namespace tolvo::cfb
