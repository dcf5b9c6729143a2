#pragma once

// The hash of a sort key, for the maps and sets that group, count or drop repeats by sort key.
// Keys that compare equal feed the hasher the same bytes; each kind starts with its own byte, so
// keys of different kinds never feed the same bytes.

#include <cstddef>

#include "core/value/hash_keys.h"
#include "core/value/siphash.h"
#include "core/value/order.h"

namespace tolvo {

void hash_sort_key(const SortKey& key, SipHasher13& hasher);

// SipHash-1-3 of a sort key under keys drawn for each map.
class SortKeyHash {
public:
    SortKeyHash() : keys_(next_map_hash_keys()) {}
    std::size_t operator()(const SortKey& key) const noexcept;

private:
    HashKeys keys_;
};

// The equality that goes with SortKeyHash: keys that compare equal under the value order.
struct SortKeyEqual {
    bool operator()(const SortKey& a, const SortKey& b) const { return compare_sort_keys(a, b) == 0; }
};

}  // namespace tolvo
