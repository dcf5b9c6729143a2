// The one-byte and UTF-16 decoders the importers use on legacy dictionary
// and card files. Their own tables, not the web decoders: in these files
// the byte 0x98 of Windows-1251 is undefined and must read as U+FFFD.
#include <array>
#include <cstdint>

#include "libs/vemra/text/helpers.h"
#include "unicode/utf8_text.h"

namespace tolvo::vemra {
namespace {

constexpr std::array<char16_t, 64> kCp1251High{
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

}  // namespace

std::string decode_utf16_lossy(std::string_view bytes, bool little_endian) {
    std::string out;
    out.reserve(bytes.size() / 2);
    std::size_t units = bytes.size() / 2;
    auto unit = [&](std::size_t k) -> std::uint32_t {
        auto b0 = static_cast<unsigned char>(bytes[2 * k]);
        auto b1 = static_cast<unsigned char>(bytes[2 * k + 1]);
        return little_endian ? (b1 << 8 | b0) : (b0 << 8 | b1);
    };
    for (std::size_t k = 0; k < units; ++k) {
        std::uint32_t u = unit(k);
        if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
            std::uint32_t low = unit(k + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                ++k;
                continue;
            }
        }
        append_utf8(out, u >= 0xD800 && u <= 0xDFFF ? 0xFFFD : u);
    }
    return out;
}

std::string latin1_to_string(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char b : bytes) append_utf8(out, static_cast<unsigned char>(b));
    return out;
}

std::string cp1251_to_string(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char b : bytes) {
        auto u = static_cast<unsigned char>(b);
        if (u < 0x80) {
            out += b;
        } else if (u < 0xC0) {
            append_utf8(out, kCp1251High[u - 0x80]);
        } else {
            append_utf8(out, 0x0410 + (u - 0xC0));
        }
    }
    return out;
}

}  // namespace tolvo::vemra
