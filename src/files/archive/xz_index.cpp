// The sizes an xz file declares, read backwards from its stream footers
// through their indexes, so that an oversized stream is refused before any
// of it is decompressed.
#include "files/archive/readers.h"

namespace tolvo {

namespace {

// A multibyte integer of at most 9 bytes lying before `end`.
std::optional<std::uint64_t> read_vli(std::string_view b, std::size_t& at, std::size_t end) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < 9; ++i) {
        if (at >= end) return std::nullopt;
        const auto byte = static_cast<unsigned char>(b[at++]);
        value |= static_cast<std::uint64_t>(byte & 0x7F) << (7 * i);
        if ((byte & 0x80) == 0) return value;
    }
    return std::nullopt;
}

bool add(std::uint64_t& sum, std::uint64_t more) {
    if (more > UINT64_MAX - sum) return false;
    sum += more;
    return true;
}

}  // namespace

std::pair<bool, std::uint64_t> xz_uncompressed_size(std::string_view bytes) {
    std::size_t end = bytes.size();
    std::uint64_t streams = 0;
    std::uint64_t total = 0;
    if (end < 12) return {false, 0};
    for (;;) {
        while (end >= 4 && little_endian(bytes, end - 4, 4) == 0) {
            end -= 4;
            if (end < 12) return {streams > 0, total};
        }
        if (end < 12 || bytes[end - 2] != 'Y' || bytes[end - 1] != 'Z') return {streams > 0, total};
        const std::size_t footer = end - 12;
        const std::uint64_t index_size = (little_endian(bytes, footer + 4, 4) + 1) * 4;
        if (index_size > footer) return {false, total};
        const std::size_t index = footer - static_cast<std::size_t>(index_size);
        if (bytes[index] != 0) return {false, total};
        std::size_t at = index + 1;
        const std::optional<std::uint64_t> records = read_vli(bytes, at, footer);
        if (!records) return {false, total};
        std::uint64_t blocks = 0;
        for (std::uint64_t r = 0; r < *records; ++r) {
            const std::optional<std::uint64_t> unpadded = read_vli(bytes, at, footer);
            const std::optional<std::uint64_t> uncompressed = read_vli(bytes, at, footer);
            if (!unpadded || !uncompressed) return {false, total};
            if (!add(total, *uncompressed)) return {false, total};
            if (*unpadded > UINT64_MAX - 3 || !add(blocks, (*unpadded + 3) & ~std::uint64_t{3})) return {false, total};
        }
        if (blocks > index || index - blocks < 12) return {false, total};
        ++streams;
        end = index - static_cast<std::size_t>(blocks) - 12;
        if (end <= 11) return {true, total};
    }
}

}  // namespace tolvo
