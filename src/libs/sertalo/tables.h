#pragma once

// The two read-only tables of the collation library: base.bin, the root collation (every code
// point's collation elements and the script reorder groups), and fold.bin, simple case
// folding. Both are embedded, validated once on first use and read in place.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "libs/sertalo/errors.h"

namespace tolvo::sertalo {

// Primary in bits 63..32, secondary in 31..16, tertiary in 15..8 (its top two bits the case),
// bits 7..0 zero. The all-zero element is completely ignorable.
using CollationElement = std::uint64_t;

constexpr std::uint32_t primary_of(CollationElement e) { return static_cast<std::uint32_t>(e >> 32); }
constexpr std::uint16_t secondary_of(CollationElement e) { return static_cast<std::uint16_t>(e >> 16); }
constexpr std::uint8_t tertiary_of(CollationElement e) { return static_cast<std::uint8_t>(e >> 8); }
constexpr CollationElement make_element(std::uint32_t primary, std::uint16_t secondary, std::uint8_t tertiary) {
    return (CollationElement{primary} << 32) | (CollationElement{secondary} << 16) | (CollationElement{tertiary} << 8);
}
constexpr CollationElement with_tertiary(CollationElement e, std::uint8_t tertiary) {
    return (e & ~CollationElement{0xFF00}) | (CollationElement{tertiary} << 8);
}

// The number of significant bytes of a primary (0 for 0), and its byte k (1-based, most
// significant first).
int significant_bytes(std::uint32_t primary);
constexpr std::uint8_t primary_byte(std::uint32_t primary, int k) {
    return static_cast<std::uint8_t>(primary >> (32 - 8 * k));
}

// The elements of one code point, read from the table bytes.
struct ElementRun {
    const unsigned char* bytes = nullptr;
    std::uint32_t count = 0;
    CollationElement operator[](std::size_t i) const;
    std::uint32_t size() const { return count; }
};

struct ReorderGroup {
    std::string name;
    std::uint32_t first_primary = 0;
    bool starts_lead_byte = false;
};

struct BaseTable {
    std::vector<ReorderGroup> groups;
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    std::size_t element_offset = 0;
    std::size_t supplement_offset = 0;
    std::uint32_t element_count = 0;
    std::uint32_t supplement_count = 0;
    std::uint32_t implicit_base = 0;

    // The code point's elements, or an empty run when it has no entry.
    bool lookup(std::uint32_t cp, ElementRun& run) const;
};

struct FoldTable {
    static constexpr std::uint32_t kDirect = 0x300;

    const unsigned char* pairs = nullptr;
    std::size_t byte_length = 0;
    std::uint32_t count = 0;
    // The folds of the code points below kDirect, read once at load: the texts compared are
    // mostly made of them, and a search per code point would dominate a comparison.
    std::array<std::uint32_t, kDirect> direct{};

    std::uint32_t fold(std::uint32_t cp) const { return cp < kDirect ? direct[cp] : search(cp); }
    std::uint32_t search(std::uint32_t cp) const;
};

using ReorderMap = std::array<std::uint8_t, 256>;

std::expected<BaseTable, CollatorError> parse_base_table(std::span<const unsigned char> bytes);
std::expected<FoldTable, CollatorError> parse_fold_table(std::span<const unsigned char> bytes);

// The process-wide tables, loaded on first call; invalid embedded data stops with
// "embedded base.bin is invalid: Data(…)" (or fold.bin), raised as an internal failure.
const BaseTable& base_table();
const FoldTable& fold_table();

// The element of a code point the base table does not list, above every listed primary below
// lead byte E0: the Han ideographs of the core blocks first, then those of the extensions, then
// every other code point, each group rising with the code point.
CollationElement implicit_element(std::uint32_t cp);

// A lead-byte permutation that moves the named script blocks to the front, in the order named.
std::expected<ReorderMap, TailoringError> build_reorder_map(const BaseTable& base, const std::vector<std::string>& codes);

// The lead byte of a non-zero primary replaced by its image.
constexpr CollationElement reorder_element(CollationElement e, const ReorderMap& map) {
    if (primary_of(e) == 0) return e;
    const auto lead = static_cast<std::uint8_t>(e >> 56);
    return (e & ~(CollationElement{0xFF} << 56)) | (CollationElement{map[lead]} << 56);
}

}  // namespace tolvo::sertalo
