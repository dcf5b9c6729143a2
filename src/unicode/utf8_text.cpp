#include "unicode/utf8_text.h"

namespace tolvo {
namespace {

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

char32_t next_code_point(std::string_view text, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    std::size_t size = 0;
    char32_t cp = 0;
    char32_t least = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        size = 2, cp = b0 & 0x1F, least = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        size = 3, cp = b0 & 0x0F, least = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        size = 4, cp = b0 & 0x07, least = 0x10000;
    } else {
        ++i;
        return 0xFFFD;
    }
    if (i + size > text.size()) {
        ++i;
        return 0xFFFD;
    }
    for (std::size_t k = 1; k < size; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if (!is_continuation(b)) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are no scalar values.
    if (cp < least || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
        ++i;
        return 0xFFFD;
    }
    i += size;
    return cp;
}

std::u32string code_points(std::string_view text) {
    // No text has more code points than bytes: the room is made once and written in place,
    // ASCII bytes without a call each.
    std::u32string out;
    out.resize_and_overwrite(text.size(), [text](char32_t* at, std::size_t) {
        std::size_t n = 0;
        for (std::size_t i = 0; i < text.size();) {
            const auto b = static_cast<unsigned char>(text[i]);
            if (b < 0x80) {
                at[n++] = b;
                ++i;
            } else {
                at[n++] = next_code_point(text, i);
            }
        }
        return n;
    });
    return out;
}

std::string utf8_text(std::u32string_view code_points) {
    std::string out;
    append_utf8_text(out, code_points);
    return out;
}

void append_utf8_text(std::string& out, std::u32string_view code_points) {
    std::size_t ascii = 0;
    while (ascii < code_points.size() && code_points[ascii] < 0x80) ++ascii;
    const std::size_t from = out.size();
    // The length is returned as counted, not taken from the second argument.
    out.resize_and_overwrite(from + ascii, [&](char* at, std::size_t) {
        for (std::size_t k = 0; k < ascii; ++k) at[from + k] = static_cast<char>(code_points[k]);
        return from + ascii;
    });
    if (ascii == code_points.size()) return;
    out.reserve(out.size() + (code_points.size() - ascii));
    for (char32_t c : code_points.substr(ascii)) append_utf8(out, c);
}

std::size_t code_point_count(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++n) next_code_point(text, i);
    return n;
}

}  // namespace tolvo
