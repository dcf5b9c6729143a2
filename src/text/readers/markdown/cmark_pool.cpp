#include "text/readers/markdown/cmark_pool.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>

namespace tolvo {

namespace {

// Every piece starts with its owner and size (the heap's have no owner), so
// that the library's realloc and free need no pool in use. A pool's small
// piece holds its size class; a large one, its capacity.
struct Header {
    CmarkPool* owner;
    std::uint64_t size;
};
static_assert(sizeof(Header) == CmarkPool::kGrain);

// Blocks grow from small, so a short document stays small; the big ones
// are mapped in huge pages where the system has them, since a large tree
// is mostly page faults and cache misses on its nodes otherwise.
constexpr std::size_t kFirstBlock = 64 * 1024;
constexpr std::size_t kMappedBlock = 2 * 1024 * 1024;
constexpr std::size_t kLargestBlock = 8 * 1024 * 1024;
constexpr std::size_t kLargest = CmarkPool::kClasses * CmarkPool::kGrain;

thread_local CmarkPool* t_pool = nullptr;

void* data_of(Header* header) { return header + 1; }
Header* header_of(void* data) { return static_cast<Header*>(data) - 1; }
bool is_small(const Header* h) { return h->owner != nullptr && h->size < CmarkPool::kClasses; }
std::size_t capacity(const Header* h) { return is_small(h) ? (h->size + 1) * CmarkPool::kGrain : h->size; }

std::size_t with_header(std::size_t size) {
    if (size > SIZE_MAX - 4 * sizeof(Header)) throw std::bad_alloc();
    return sizeof(Header) + size;
}

// New memory, cleared when asked for.
void* cmark_pool_fresh(std::size_t size, bool clear) {
    if (t_pool == nullptr) {
        void* raw = clear ? std::calloc(1, with_header(size)) : std::malloc(with_header(size));
        if (raw == nullptr) throw std::bad_alloc();
        auto* header = static_cast<Header*>(raw);
        *header = Header{nullptr, size};
        return data_of(header);
    }
    if (size > kLargest) {
        auto* header = static_cast<Header*>(t_pool->take_large(with_header(size), clear));
        *header = Header{t_pool, size};
        return data_of(header);
    }
    const std::size_t size_class = size == 0 ? 0 : (size - 1) / CmarkPool::kGrain;
    bool reused = false;
    auto* header = static_cast<Header*>(t_pool->take(size_class + 1, reused));
    *header = Header{t_pool, size_class};
    if (clear && reused) std::memset(data_of(header), 0, size);
    return data_of(header);
}

void pool_free(void* data) {
    if (data == nullptr) return;
    Header* header = header_of(data);
    if (header->owner == nullptr) std::free(header);
    else if (is_small(header)) header->owner->give(header, header->size + 1);
    else header->owner->give_large(header);
}

void* pool_calloc(std::size_t count, std::size_t size) {
    if (size != 0 && count > SIZE_MAX / size) throw std::bad_alloc();
    return cmark_pool_fresh(count * size, true);
}

void* pool_realloc(void* data, std::size_t size) {
    if (data == nullptr) return cmark_pool_fresh(size, false);
    Header* header = header_of(data);
    const std::size_t old = capacity(header);
    if (size <= old && (header->owner != nullptr || size == old)) return data;
    if (header->owner == nullptr) {
        void* raw = std::realloc(header, with_header(size));
        if (raw == nullptr) throw std::bad_alloc();
        header = static_cast<Header*>(raw);
        header->size = size;
        return data_of(header);
    }
    if (!is_small(header)) {
        header = static_cast<Header*>(header->owner->resize_large(header, with_header(size)));
        header->size = size;
        return data_of(header);
    }
    // A small piece grows within its own pool.
    CmarkPool* const in_use = t_pool;
    t_pool = header->owner;
    void* moved = cmark_pool_fresh(size, false);
    t_pool = in_use;
    std::memcpy(moved, data, old);
    pool_free(data);
    return moved;
}

constinit cmark_mem kAllocator{pool_calloc, pool_realloc, pool_free};

// A large piece is a heap block of its own, linked into its pool's list.
struct CmarkPoolLink {
    CmarkPoolLink* prev;
    CmarkPoolLink* next;
};
static_assert(sizeof(CmarkPoolLink) == CmarkPool::kGrain);

CmarkPoolLink* link_of(void* piece) { return static_cast<CmarkPoolLink*>(piece) - 1; }

// Zeroed memory for a block.
void* new_block(std::size_t size) {
    if (size < kMappedBlock) return std::calloc(1, size);
    void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
#ifdef MADV_HUGEPAGE
    madvise(mapped, size, MADV_HUGEPAGE);
#endif
    return mapped;
}

void drop_block(void* data, std::size_t size) {
    if (size < kMappedBlock) std::free(data);
    else munmap(data, size);
}

}  // namespace

CmarkPool::~CmarkPool() {
    for (const Block& block : blocks_) drop_block(block.data, block.size);
    for (auto* link = static_cast<CmarkPoolLink*>(large_); link != nullptr;) {
        CmarkPoolLink* next = link->next;
        std::free(link);
        link = next;
    }
}

cmark_mem* CmarkPool::allocator() { return &kAllocator; }

CmarkPool::Use::Use(CmarkPool& pool) : previous_(t_pool) { t_pool = &pool; }

CmarkPool::Use::~Use() { t_pool = previous_; }

void* CmarkPool::take(std::size_t size_class, bool& reused) {
    if (void* piece = free_[size_class]) {
        std::memcpy(&free_[size_class], piece, sizeof(void*));
        reused = true;
        return piece;
    }
    const std::size_t size = (size_class + 1) * kGrain;
    if (size > static_cast<std::size_t>(end_ - next_)) {
        if (in_use_ < blocks_.size()) {
            // A block an earlier document used: carved again, cleared only where asked.
            dirty_ = true;
        } else {
            block_size_ = block_size_ == 0 ? kFirstBlock : std::min(block_size_ * 2, kLargestBlock);
            blocks_.reserve(blocks_.size() + 1);
            void* block = new_block(block_size_);
            if (block == nullptr) throw std::bad_alloc();
            blocks_.push_back(Block{block, block_size_});
            dirty_ = false;
        }
        const Block& block = blocks_[in_use_++];
        next_ = static_cast<char*>(block.data);
        end_ = next_ + block.size;
    }
    void* piece = next_;
    next_ += size;
    reused = dirty_;
    return piece;
}

void CmarkPool::reset() {
    for (auto* link = static_cast<CmarkPoolLink*>(large_); link != nullptr;) {
        CmarkPoolLink* next = link->next;
        std::free(link);
        link = next;
    }
    large_ = nullptr;
    free_.fill(nullptr);
    in_use_ = 0;
    dirty_ = false;
    next_ = nullptr;
    end_ = nullptr;
}

void CmarkPool::give(void* piece, std::size_t size_class) {
    std::memcpy(piece, &free_[size_class], sizeof(void*));
    free_[size_class] = piece;
}

void* CmarkPool::take_large(std::size_t size, bool clear) {
    void* raw = clear ? std::calloc(1, sizeof(CmarkPoolLink) + size) : std::malloc(sizeof(CmarkPoolLink) + size);
    if (raw == nullptr) throw std::bad_alloc();
    auto* link = static_cast<CmarkPoolLink*>(raw);
    *link = CmarkPoolLink{nullptr, static_cast<CmarkPoolLink*>(large_)};
    if (link->next != nullptr) link->next->prev = link;
    large_ = link;
    return link + 1;
}

void* CmarkPool::resize_large(void* piece, std::size_t size) {
    void* raw = std::realloc(link_of(piece), sizeof(CmarkPoolLink) + size);
    if (raw == nullptr) throw std::bad_alloc();
    auto* link = static_cast<CmarkPoolLink*>(raw);
    if (link->prev != nullptr) link->prev->next = link;
    else large_ = link;
    if (link->next != nullptr) link->next->prev = link;
    return link + 1;
}

void CmarkPool::give_large(void* piece) {
    CmarkPoolLink* link = link_of(piece);
    if (link->prev != nullptr) link->prev->next = link->next;
    else large_ = link->next;
    if (link->next != nullptr) link->next->prev = link->prev;
    std::free(link);
}

}  // namespace tolvo
