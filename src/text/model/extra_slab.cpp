// The rare fields of blocks live in slabs: each thread carves new records
// from its current slab, and a slab goes back to the heap when the last
// record in it is freed (from any thread) and its thread has moved on.
// A reader of a page with a link every few words makes millions of these,
// and the general heap spends far longer per record than a bump of a pointer.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "text/model/records.h"

namespace tolvo {

namespace {

constexpr std::size_t kSlabBytes = std::size_t{1} << 16;
constexpr std::size_t kRecordBytes = (sizeof(BlockExtra) + alignof(BlockExtra) - 1) / alignof(BlockExtra) * alignof(BlockExtra);

// The head of a slab: its live records, plus one while a thread carves from it.
struct alignas(alignof(std::max_align_t)) SlabHead {
    std::atomic<std::uint32_t> holds{1};
};

constexpr std::size_t kFirstRecord = (sizeof(SlabHead) + alignof(BlockExtra) - 1) / alignof(BlockExtra) * alignof(BlockExtra);
static_assert(kFirstRecord + kRecordBytes <= kSlabBytes);
static_assert(alignof(BlockExtra) <= alignof(std::max_align_t));

void release(SlabHead* slab) noexcept {
    if (slab->holds.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        slab->~SlabHead();
        std::free(slab);
    }
}

SlabHead* slab_of(void* record) {
    return reinterpret_cast<SlabHead*>(reinterpret_cast<std::uintptr_t>(record) & ~(std::uintptr_t{kSlabBytes} - 1));
}

struct Cursor {
    SlabHead* slab = nullptr;
    std::size_t next = 0;
    Cursor() = default;
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;
    ~Cursor() {
        if (slab != nullptr) release(slab);
    }
};

thread_local Cursor cursor;

}  // namespace

// Nothing derives from BlockExtra, so every request is one record.
void* BlockExtra::operator new(std::size_t) {
    Cursor& c = cursor;
    if (c.slab == nullptr || c.next + kRecordBytes > kSlabBytes) {
        void* fresh = std::aligned_alloc(kSlabBytes, kSlabBytes);
        if (fresh == nullptr) throw std::bad_alloc();
        SlabHead* slab = new (fresh) SlabHead;
        if (c.slab != nullptr) release(c.slab);
        c.slab = slab;
        c.next = kFirstRecord;
    }
    c.slab->holds.fetch_add(1, std::memory_order_relaxed);
    void* record = reinterpret_cast<char*>(c.slab) + c.next;
    c.next += kRecordBytes;
    return record;
}

void BlockExtra::operator delete(void* piece) noexcept {
    if (piece != nullptr) release(slab_of(piece));
}

}  // namespace tolvo
