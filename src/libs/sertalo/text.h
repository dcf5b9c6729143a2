#pragma once

// Reading UTF-8 one code point at a time, from either end; an invalid byte reads as U+FFFD and
// counts as one byte.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvo::sertalo {

inline std::uint32_t next_forward(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    const std::size_t left = s.size() - i;
    auto cont = [&](std::size_t k) { return (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80; };
    std::uint32_t cp = 0;
    std::size_t len = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF && left >= 2 && cont(1)) {
        cp = ((b0 & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
        len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF && left >= 3 && cont(1) && cont(2)) {
        cp = ((b0 & 0x0Fu) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 6) |
             (static_cast<unsigned char>(s[i + 2]) & 0x3Fu);
        len = (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) ? 3 : 0;
    } else if (b0 >= 0xF0 && b0 <= 0xF4 && left >= 4 && cont(1) && cont(2) && cont(3)) {
        cp = ((b0 & 0x07u) << 18) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 12) |
             ((static_cast<unsigned char>(s[i + 2]) & 0x3Fu) << 6) | (static_cast<unsigned char>(s[i + 3]) & 0x3Fu);
        len = (cp >= 0x10000 && cp <= 0x10FFFF) ? 4 : 0;
    }
    if (len == 0) {
        ++i;
        return 0xFFFD;
    }
    i += len;
    return cp;
}

// The code point that ends at `end`, moving `end` to its start.
inline std::uint32_t next_backward(std::string_view s, std::size_t& end) {
    std::size_t start = end - 1;
    std::size_t steps = 0;
    while (start > 0 && steps < 3 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) {
        --start;
        ++steps;
    }
    std::size_t probe = start;
    const std::uint32_t cp = next_forward(s, probe);
    if (probe != end) {
        // The bytes before `end` are no whole sequence: the last byte alone is the invalid one.
        --end;
        return 0xFFFD;
    }
    end = start;
    return cp;
}

inline std::u32string code_points(std::string_view s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) out.push_back(next_forward(s, i));
    return out;
}

// Whether `s` is exactly one code point; the code point in `cp`.
inline bool single_code_point(std::string_view s, std::uint32_t& cp) {
    if (s.empty()) return false;
    std::size_t i = 0;
    cp = next_forward(s, i);
    return i == s.size();
}

}  // namespace tolvo::sertalo
