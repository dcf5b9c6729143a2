#pragma once

// Keys of the hash maps: each map draws its own pair from the thread's random pair, whose first
// key is raised by one for every new map. Output never depends on them.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/value/siphash.h"

namespace tolvo {

struct HashKeys {
    std::uint64_t k0 = 0;
    std::uint64_t k1 = 0;
};

HashKeys next_map_hash_keys();

// Hashes 64-bit numbers (node ids) under the keys of one map.
class KeyedU64Hash {
public:
    KeyedU64Hash() : keys_(next_map_hash_keys()) {}
    std::size_t operator()(std::uint64_t value) const noexcept {
        SipHasher13 hasher(keys_.k0, keys_.k1);
        hasher.write_u64(value);
        return static_cast<std::size_t>(hasher.finish());
    }

private:
    HashKeys keys_;
};

// Hashes texts under the keys of one map; it finds std::string keys by a string_view too.
class KeyedTextHash {
public:
    using is_transparent = void;
    KeyedTextHash() : keys_(next_map_hash_keys()) {}
    std::size_t operator()(std::string_view text) const noexcept {
        return static_cast<std::size_t>(siphash13(keys_.k0, keys_.k1, text));
    }

private:
    HashKeys keys_;
};

}  // namespace tolvo
