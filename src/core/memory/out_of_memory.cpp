#include "core/memory/out_of_memory.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

namespace tolvo {

// What a failure recorded: copied at once into fixed room, as there is no memory to take then.
struct MemoryPlaces {
    MemoryPlace* innermost = nullptr;
    char failed_in[80] = {};
    std::size_t asked = 0;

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

MemoryPlaces& places() {
    thread_local MemoryPlaces state;
    return state;
}

std::string grouped(std::size_t n) {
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
        out += ": an allocation of " + grouped(state.asked) + " bytes (" + size + ") failed";
    }
    return out;
}

}  // namespace tolvo

// The allocation functions, as the C++ runtime's own (malloc, the new handler, then bad_alloc),
// noting the size asked before they fail. The deallocation functions stay the runtime's: both
// take memory from malloc. Under a sanitizer its own allocator keeps them all.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TOLVO_OWN_NEW 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TOLVO_OWN_NEW 0
#endif
#endif
#ifndef TOLVO_OWN_NEW
#define TOLVO_OWN_NEW 1
#endif

#if TOLVO_OWN_NEW
namespace {

void* allocate(std::size_t size) {
    if (size == 0) size = 1;
    for (;;) {
        if (void* p = std::malloc(size)) return p;
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) {
            tolvo::places().note_failure(size);
            throw std::bad_alloc();
        }
        handler();
    }
}

void* allocate_aligned(std::size_t size, std::align_val_t alignment) {
    const std::size_t align = std::max(static_cast<std::size_t>(alignment), sizeof(void*));
    if (size == 0) size = 1;
    for (;;) {
        void* p = nullptr;
        if (::posix_memalign(&p, align, size) == 0) return p;
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) {
            tolvo::places().note_failure(size);
            throw std::bad_alloc();
        }
        handler();
    }
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment) { return allocate_aligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return allocate_aligned(size, alignment); }
#endif
