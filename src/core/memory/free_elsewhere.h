// What a call gives up after Ctrl-C (a sort's millions of entries) goes back to the allocator on
// a thread started for it, so that the caller gets its KeyboardInterrupt without waiting for
// millions of blocks to be freed.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

namespace tolvo {

struct FreedElsewhere {
    virtual ~FreedElsewhere() = default;
};

// Destroys `held` on a thread of its own that ends as soon as it has, and that takes no signal
// (the host's signals go to the host's threads). Where no thread can be started, here.
void free_elsewhere(std::unique_ptr<FreedElsewhere> held) noexcept;

// A container of fewer elements is freed at once where it is given up: a thread would cost more
// than it saves, and a loop that gives up many small ones would start as many threads.
inline constexpr std::size_t kFreedHereBelow = 4096;

// Takes `held` over (it is left empty) and frees it elsewhere; here where it is a container of
// fewer than kFreedHereBelow elements, or memory for the hand-over cannot be had.
template <class T>
void free_elsewhere(T& held) noexcept {
    struct Holding final : FreedElsewhere {
        explicit Holding(T&& taken) noexcept : value(std::move(taken)) {}
        T value;
    };
    if constexpr (requires { held.size(); }) {
        if (held.size() < kFreedHereBelow) {
            T gone = std::move(held);
            return;
        }
    }
    Holding* holding = new (std::nothrow) Holding(std::move(held));
    if (holding == nullptr) {
        T gone = std::move(held);
        return;
    }
    free_elsewhere(std::unique_ptr<FreedElsewhere>(holding));
}

}  // namespace tolvo
