// What a call was doing when it ran out of memory, and how much it asked for then, for the
// message of the MemoryError it ends with: under an address-space limit (ulimit -v, a container)
// the allocation that fails says more than "MemoryError" alone.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tolvo {

// Names the work of its lifetime on this thread ("the xml reader", "the stage sort_by"): the
// innermost one that an allocation failed in, or that an exception left, is the one reported.
class MemoryPlace {
public:
    // `what` and `name` written together (no allocation: a place is named in hot loops too).
    explicit MemoryPlace(std::string_view what, std::string_view name = {});
    ~MemoryPlace();
    MemoryPlace(const MemoryPlace&) = delete;
    MemoryPlace& operator=(const MemoryPlace&) = delete;

private:
    MemoryPlace* outer_;
    int unwinding_;
    char what_[80];
    friend struct MemoryPlaces;
};

// Forgets the failure of an earlier call on this thread.
void forget_memory_failure();

// "out of memory in the reader of xml: an allocation of 1,073,741,824 bytes (1.0 GiB) failed", from what this thread
// recorded since the last forget; the parts it did not record are left out.
std::string memory_failure_message();

}  // namespace tolvo
