// What a call was doing when it ran out of memory, and how much it asked for then, for the
// message of the MemoryError it ends with: under an address-space limit (ulimit -v, a container)
// the allocation that fails says more than "MemoryError" alone.
#pragma once

#include <cstddef>
#include <new>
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

// For the tests of what a failed read leaves behind: the `n`th allocation of this thread from
// now on, counted within calls only (`AllocationFailureWindow`), fails as if memory ran out
// (0 disarms). Only where this copy's own operator new is in use (under a sanitizer, the
// module's alone), which `allocation_failure_injectable` tells.
void fail_nth_allocation(std::size_t n);
// Whether the armed failure has not happened yet.
bool allocation_failure_pending();
bool allocation_failure_injectable();
// The span of a call, where the armed failure may happen.
struct AllocationFailureWindow {
    AllocationFailureWindow();
    ~AllocationFailureWindow();
    AllocationFailureWindow(const AllocationFailureWindow&) = delete;
    AllocationFailureWindow& operator=(const AllocationFailureWindow&) = delete;
};

// The allocation functions of one copy of this code and the failure state they note into. A
// library beside the module holds a copy of its own; the module hands it its functions when it
// opens it, so that the library's allocations come from the same functions, and their failures
// are told in the module's message.
struct MemoryPlaces;
struct AllocationFunctions {
    MemoryPlaces& (*places)();
    void* (*single)(std::size_t);
    void* (*array)(std::size_t);
    void* (*aligned_single)(std::size_t, std::align_val_t);
    void* (*aligned_array)(std::size_t, std::align_val_t);
};

const AllocationFunctions& own_allocation_functions();

// From now on this copy's allocations and places go through `module`'s functions.
void use_allocation_functions(const AllocationFunctions& module);

}  // namespace tolvo
