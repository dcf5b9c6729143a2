// CBOR items written by hand for the tests: a header with the shortest
// argument, and the common items built from it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvo::test_cbor {

inline std::string head(int major, std::uint64_t n) {
    std::string out;
    const auto first = static_cast<char>(major << 5);
    auto big_endian = [&](int width) {
        for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
    };
    if (n < 24) {
        out.push_back(static_cast<char>(first | n));
    } else if (n <= 0xFF) {
        out.push_back(static_cast<char>(first | 24));
        big_endian(1);
    } else if (n <= 0xFFFF) {
        out.push_back(static_cast<char>(first | 25));
        big_endian(2);
    } else if (n <= 0xFFFFFFFF) {
        out.push_back(static_cast<char>(first | 26));
        big_endian(4);
    } else {
        out.push_back(static_cast<char>(first | 27));
        big_endian(8);
    }
    return out;
}

inline std::string uint(std::uint64_t n) { return head(0, n); }
inline std::string negative(std::uint64_t n) { return head(1, n); }  // -1 - n
inline std::string bytes(std::string_view b) { return head(2, b.size()) + std::string(b); }
inline std::string text(std::string_view t) { return head(3, t.size()) + std::string(t); }
inline std::string array(std::uint64_t n) { return head(4, n); }
inline std::string map(std::uint64_t n) { return head(5, n); }
inline std::string tag(std::uint64_t n) { return head(6, n); }
inline std::string raw(std::initializer_list<int> b) {
    std::string out;
    for (int c : b) out.push_back(static_cast<char>(c));
    return out;
}
inline const std::string kFalse = raw({0xF4});
inline const std::string kTrue = raw({0xF5});
inline const std::string kNull = raw({0xF6});
inline const std::string kUndefined = raw({0xF7});
inline const std::string kBreak = raw({0xFF});

inline std::string repeat(std::string_view part, std::size_t times) {
    std::string out;
    out.reserve(part.size() * times);
    for (std::size_t i = 0; i < times; ++i) out.append(part);
    return out;
}

}  // namespace tolvo::test_cbor
