#include "core/value/hash_keys.h"

#include <optional>
#include <random>

namespace tolvo {

HashKeys next_map_hash_keys() {
    thread_local std::optional<HashKeys> thread_keys;
    if (!thread_keys) {
        std::random_device device;
        auto draw = [&device] {
            return (static_cast<std::uint64_t>(device()) << 32) | static_cast<std::uint64_t>(device());
        };
        thread_keys = HashKeys{draw(), draw()};
    }
    HashKeys keys = *thread_keys;
    thread_keys->k0 += 1;
    return keys;
}

}  // namespace tolvo
