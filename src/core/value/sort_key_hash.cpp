#include "core/value/sort_key_hash.h"

#include <bit>
#include <cstdint>

namespace tolvo {

void hash_sort_key(const SortKey& key, SipHasher13& hasher) {
    hasher.write_u8(static_cast<std::uint8_t>(key.kind));
    switch (key.kind) {
    case SortKeyKind::Null:
        return;
    case SortKeyKind::Boolean:
        hasher.write_u8(key.boolean ? 1 : 0);
        return;
    case SortKeyKind::Number: {
        // Both zeros compare equal, so both feed the bits of positive zero; NaNs keep their bits.
        const double number = key.number == 0.0 ? 0.0 : key.number;
        hasher.write_u64(std::bit_cast<std::uint64_t>(number));
        hasher.write_u64(static_cast<std::uint64_t>(key.exact));
        return;
    }
    case SortKeyKind::Period:
        hasher.write_u64(static_cast<std::uint64_t>(key.period_start));
        hasher.write_u8(static_cast<std::uint8_t>(key.grain));
        return;
    case SortKeyKind::Text:
    case SortKeyKind::List:
    case SortKeyKind::Other:
        // The terminator keeps the key lists (ab, c) and (a, bc) apart.
        hasher.write(key.text);
        hasher.write_u8(0xFF);
        return;
    }
}

std::size_t SortKeyHash::operator()(const SortKey& key) const noexcept {
    SipHasher13 hasher(keys_.k0, keys_.k1);
    hash_sort_key(key, hasher);
    return static_cast<std::size_t>(hasher.finish());
}

}  // namespace tolvo
