// Little-endian integers read out of a byte buffer with their bounds
// checked in 64 bits: a value that does not lie wholly inside the buffer
// reads as 0, the binary document formats' own rule for short records.
#pragma once

#include <cstdint>
#include <string_view>

namespace tolvo::cfb {

inline bool fits(std::string_view bytes, std::uint64_t at, std::uint64_t width) {
    return at <= bytes.size() && width <= bytes.size() - at;
}

inline std::uint32_t le_u8(std::string_view bytes, std::uint64_t at) {
    return fits(bytes, at, 1) ? static_cast<unsigned char>(bytes[at]) : 0U;
}

inline std::uint32_t le_u16(std::string_view bytes, std::uint64_t at) {
    if (!fits(bytes, at, 2)) return 0;
    return le_u8(bytes, at) | (le_u8(bytes, at + 1) << 8);
}

inline std::uint32_t le_u32(std::string_view bytes, std::uint64_t at) {
    if (!fits(bytes, at, 4)) return 0;
    return le_u16(bytes, at) | (le_u16(bytes, at + 2) << 16);
}

inline std::uint64_t le_u64(std::string_view bytes, std::uint64_t at) {
    if (!fits(bytes, at, 8)) return 0;
    return le_u32(bytes, at) | (std::uint64_t{le_u32(bytes, at + 4)} << 32);
}

// The bytes from `at` for at most `count`, cut at the end of the buffer.
inline std::string_view cut(std::string_view bytes, std::uint64_t at, std::uint64_t count) {
    if (at >= bytes.size()) return {};
    const std::uint64_t room = bytes.size() - at;
    return bytes.substr(at, count < room ? count : room);
}

}  // namespace tolvo::cfb
