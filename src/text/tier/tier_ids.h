// Node ids of sentences and tokens. Bit 55 marks them (a clear bit 55 is a
// block index); bits 53 and 54 give the class: 0 a tier sentence, 2 (bit 54)
// a tier token, each with the block in bits 20 to 52 and the item in bits 0
// to 19; 1 (bit 53) an annotated token, its index in bits 0 to 31.
#pragma once

#include <cstdint>
#include <optional>

namespace tolvo {

inline constexpr std::uint64_t kSubBlockBit = 1ULL << 55;
inline constexpr std::uint64_t kAnnotatedBit = 1ULL << 53;
inline constexpr std::uint64_t kTierTokenBit = 1ULL << 54;
inline constexpr std::uint64_t kItemMask = 0xFFFFF;
inline constexpr std::uint64_t kBlockMask = (1ULL << 33) - 1;  // bits 20 to 52

enum class TierItemKind : std::uint8_t { Sentence, Token };

struct TierItem {
    TierItemKind kind;
    std::uint64_t block;
    std::uint32_t item;
};

inline std::uint64_t tier_sentence_id(std::uint64_t block, std::uint32_t sentence) {
    return kSubBlockBit | ((block & kBlockMask) << 20) | (sentence & kItemMask);
}

inline std::uint64_t tier_token_id(std::uint64_t block, std::uint32_t token) {
    return kSubBlockBit | kTierTokenBit | ((block & kBlockMask) << 20) | (token & kItemMask);
}

inline std::uint64_t annotated_token_id(std::uint32_t index) { return kSubBlockBit | kAnnotatedBit | index; }

inline bool is_block_id(std::uint64_t id) { return (id & kSubBlockBit) == 0; }

// An annotated token: bits 55 and 53 set, bit 54 clear.
inline std::optional<std::uint32_t> annotated_token_index(std::uint64_t id) {
    if ((id & (kSubBlockBit | kAnnotatedBit | kTierTokenBit)) != (kSubBlockBit | kAnnotatedBit)) return std::nullopt;
    return static_cast<std::uint32_t>(id & 0xFFFFFFFFULL);
}

// A tier sentence or token: bit 55 set, bit 53 clear.
inline std::optional<TierItem> tier_item(std::uint64_t id) {
    if ((id & kSubBlockBit) == 0 || (id & kAnnotatedBit) != 0) return std::nullopt;
    return TierItem{(id & kTierTokenBit) ? TierItemKind::Token : TierItemKind::Sentence, (id >> 20) & kBlockMask,
                    static_cast<std::uint32_t>(id & kItemMask)};
}

}  // namespace tolvo
