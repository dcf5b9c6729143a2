// The node ids of the text model. A block is its index (bit 55 clear); with
// bit 55 set, bits 53 and 54 tell a sentence (both clear), a tier token (54)
// or an annotated token (53); sentences and tier tokens carry their block in
// bits 20 to 52 and their item in bits 0 to 19, an annotated token its index
// in bits 0 to 31.
#pragma once

#include <cstdint>

namespace tolvo::text_id {

inline constexpr std::uint64_t kSub = 1ULL << 55;
inline constexpr std::uint64_t kTierToken = 1ULL << 54;
inline constexpr std::uint64_t kAnnotated = 1ULL << 53;
inline constexpr std::uint64_t kItemMask = (1ULL << 20) - 1;
inline constexpr std::uint64_t kBlockMask = (1ULL << 33) - 1;

inline bool is_block(std::uint64_t id) { return (id & kSub) == 0; }
inline bool is_annotated(std::uint64_t id) { return (id & kSub) && (id & kAnnotated); }
inline bool is_sentence(std::uint64_t id) { return (id & kSub) && !(id & (kAnnotated | kTierToken)); }
inline bool is_tier_token(std::uint64_t id) { return (id & kSub) && (id & kTierToken) && !(id & kAnnotated); }
inline std::uint64_t block_of(std::uint64_t id) { return (id >> 20) & kBlockMask; }
inline std::uint64_t item_of(std::uint64_t id) { return id & kItemMask; }
inline std::uint64_t annotated_index(std::uint64_t id) { return id & 0xFFFFFFFFULL; }

inline std::uint64_t sentence(std::uint64_t block, std::uint64_t item) {
    return kSub | ((block & kBlockMask) << 20) | (item & kItemMask);
}
inline std::uint64_t tier_token(std::uint64_t block, std::uint64_t item) {
    return kSub | kTierToken | ((block & kBlockMask) << 20) | (item & kItemMask);
}
inline std::uint64_t annotated(std::uint64_t index) { return kSub | kAnnotated | (index & 0xFFFFFFFFULL); }

}  // namespace tolvo::text_id
