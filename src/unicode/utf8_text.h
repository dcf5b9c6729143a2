// UTF-8 walks: writing a Unicode scalar value as UTF-8, and reading the code
// points of a UTF-8 text. This folder is the lowest unit: every other unit may
// include it, and it includes nothing of ours. Named apart from ICU's
// unicode/utf8.h, which this folder on the include path would otherwise hide.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvo {

// Appends the UTF-8 form of `cp` to `out` (any container of char with
// push_back); `cp` is a scalar value.
template <class Out>
void append_utf8(Out& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// The code point that starts at byte `i`, moving `i` past it. Bytes that
// start no well-formed sequence read as U+FFFD, one byte each, so every
// byte is consumed and a walk always ends. `i` must be below text.size().
char32_t next_code_point(std::string_view text, std::size_t& i);

// The code points of the text, each ill-formed byte as U+FFFD.
std::u32string code_points(std::string_view text);

// The UTF-8 form of the code points.
std::string utf8_text(std::u32string_view code_points);
// The same, appended to `out`.
void append_utf8_text(std::string& out, std::u32string_view code_points);

// The number of code points, each ill-formed byte counting as one.
std::size_t code_point_count(std::string_view text);

}  // namespace tolvo
