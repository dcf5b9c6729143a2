#include "core/memory/out_of_memory.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

// The allocation functions: the process's own, noting the size asked before a failure leaves
// them. The deallocation functions are not replaced, so every block goes back to the functions
// of the allocator that gave it.
#include "core/memory/own_new.h"

namespace tolvo {

// What a failure recorded: copied at once into fixed room, as there is no memory to take then.
struct MemoryPlaces {
    MemoryPlace* innermost = nullptr;
    char failed_in[80] = {};
    std::size_t asked = 0;
    // The tests' failure injection: allocations counted since it was armed, and the one that is
    // to fail (0: none).
    std::size_t counted = 0;
    std::size_t fail_at = 0;
    // Only allocations of a call count: one outside (the binding's own bookkeeping) has no
    // boundary to turn its failure into an exception.
    int open_windows = 0;

    void note_place(const char* what) {
        if (failed_in[0] == '\0') std::snprintf(failed_in, sizeof failed_in, "%s", what);
    }
    // The last failure is the one that ends the call: a reader that caught an earlier one (a size
    // hint too large to reserve) went on, so that one is forgotten.
    void note_failure(std::size_t size) {
        asked = size;
        failed_in[0] = '\0';
        if (innermost != nullptr) note_place(innermost->what_);
    }
};

namespace {

MemoryPlaces& own_places() {
    thread_local MemoryPlaces state;
    return state;
}

// The allocation functions the process binds, under their mangled names, as the module's calls
// to operator delete bind the deallocation functions: one that a program or a preloaded library
// replaced pairs with its own delete. The lookup from the module finds the process's (its own
// definitions stay local to it); from a program that holds this code itself, where the lookup
// finds these very functions, the next one down is the runtime's.
static_assert(sizeof(std::size_t) == sizeof(unsigned long), "the mangled names take size_t as unsigned long");
using Single = void* (*)(std::size_t);
using Aligned = void* (*)(std::size_t, std::align_val_t);

template <class Function>
Function process_function(const char* name, Function ours) {
    void* found = ::dlsym(RTLD_DEFAULT, name);
    if (found == nullptr || found == reinterpret_cast<void*>(ours)) found = ::dlsym(RTLD_NEXT, name);
    return reinterpret_cast<Function>(found);
}

struct ProcessAllocation {
    Single single;
    Single array;
    Aligned aligned_single;
    Aligned aligned_array;
};

const ProcessAllocation& process_allocation() {
    static const ProcessAllocation functions{
        process_function<Single>("_Znwm", static_cast<Single>(&::operator new)),
        process_function<Single>("_Znam", static_cast<Single>(&::operator new[])),
        process_function<Aligned>("_ZnwmSt11align_val_t", static_cast<Aligned>(&::operator new)),
        process_function<Aligned>("_ZnamSt11align_val_t", static_cast<Aligned>(&::operator new[])),
    };
    return functions;
}

// The process's function, its failure noted first. A process without one (none can load the
// module, which calls the runtime's delete) fails as out of memory.
template <class Function, class... Alignment>
void* noted(Function allocate, std::size_t size, Alignment... alignment) {
    try {
        if (allocate == nullptr) throw std::bad_alloc();
        MemoryPlaces& state = own_places();
        if (state.fail_at != 0 && state.open_windows > 0 && ++state.counted == state.fail_at) {
            state.fail_at = 0;
            throw std::bad_alloc();
        }
        return allocate(size, alignment...);
    } catch (const std::bad_alloc&) {
        own_places().note_failure(size);
        throw;
    }
}

void* allocate_single(std::size_t size) { return noted(process_allocation().single, size); }
void* allocate_array(std::size_t size) { return noted(process_allocation().array, size); }
void* allocate_aligned_single(std::size_t size, std::align_val_t alignment) {
    return noted(process_allocation().aligned_single, size, alignment);
}
void* allocate_aligned_array(std::size_t size, std::align_val_t alignment) {
    return noted(process_allocation().aligned_array, size, alignment);
}

constexpr AllocationFunctions kOwnFunctions{&own_places, &allocate_single, &allocate_array,
                                            &allocate_aligned_single, &allocate_aligned_array};

// This copy's own, until the module hands a library beside it its functions at the opening,
// before any call reaches the library's code.
std::atomic<const AllocationFunctions*> g_functions{&kOwnFunctions};

const AllocationFunctions& functions() { return *g_functions.load(std::memory_order_acquire); }

MemoryPlaces& places() { return functions().places(); }

std::string with_thousands_commas(std::size_t n) {
    std::string digits = std::to_string(n);
    for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}

}  // namespace

MemoryPlace::MemoryPlace(std::string_view what, std::string_view name)
    : outer_(places().innermost), unwinding_(std::uncaught_exceptions()) {
    // An empty view may hold no address at all: copy only what is there.
    const std::size_t n = std::min(what.size(), sizeof what_ - 1);
    if (n != 0) std::memcpy(what_, what.data(), n);
    const std::size_t m = std::min(name.size(), sizeof what_ - 1 - n);
    if (m != 0) std::memcpy(what_ + n, name.data(), m);
    what_[n + m] = '\0';
    places().innermost = this;
}

MemoryPlace::~MemoryPlace() {
    MemoryPlaces& state = places();
    // An exception leaving the place (a failure thrown by a pool of its own) names it.
    if (std::uncaught_exceptions() > unwinding_) state.note_place(what_);
    state.innermost = outer_;
}

void forget_memory_failure() {
    MemoryPlaces& state = places();
    state.failed_in[0] = '\0';
    state.asked = 0;
}

std::string memory_failure_message() {
    const MemoryPlaces& state = places();
    std::string out = "out of memory";
    if (state.failed_in[0] != '\0') out += std::string(" in ") + state.failed_in;
    if (state.asked != 0) {
        char size[32];
        const double gib = static_cast<double>(state.asked) / (1024.0 * 1024.0 * 1024.0);
        if (gib >= 1.0)
            std::snprintf(size, sizeof size, "%.1f GiB", gib);
        else
            std::snprintf(size, sizeof size, "%.1f MiB", gib * 1024.0);
        out += ": an allocation of " + with_thousands_commas(state.asked) + " bytes (" + size + ") failed";
    }
    return out;
}

void fail_nth_allocation(std::size_t n) {
    MemoryPlaces& state = places();
    state.counted = 0;
    state.fail_at = n;
}

bool allocation_failure_pending() { return places().fail_at != 0; }

AllocationFailureWindow::AllocationFailureWindow() { ++places().open_windows; }
AllocationFailureWindow::~AllocationFailureWindow() { --places().open_windows; }

namespace {
std::atomic<bool> g_own_operators{!TOLVO_SANITIZED_ALLOCATOR};
}  // namespace

void note_own_allocation_operators() { g_own_operators.store(true, std::memory_order_release); }

bool allocation_failure_injectable() { return g_own_operators.load(std::memory_order_acquire); }

const AllocationFunctions& current_allocation_functions() { return functions(); }

const AllocationFunctions& own_allocation_functions() { return kOwnFunctions; }

void use_allocation_functions(const AllocationFunctions& module) {
    g_functions.store(&module, std::memory_order_release);
}

}  // namespace tolvo

#if !TOLVO_SANITIZED_ALLOCATOR
namespace {
inline const tolvo::AllocationFunctions& allocation_functions_here() { return tolvo::functions(); }
}  // namespace
#include "core/memory/own_operators.inc"
#endif
