#include "formats/html/gumbo_parse.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace tolvo::html {

// Small blocks are cut from large chunks; one freed goes on a free list of its size class, which
// the next request of that class takes, so the tokenizer's many short-lived buffers reuse their
// memory. A large block (a growing text or child list) gets its own allocation, freed when
// gumbo lets it go, so that a long attribute value growing by doubling leaves no copies behind.
class GumboArena {
public:
    GumboArena() = default;
    GumboArena(const GumboArena&) = delete;
    GumboArena& operator=(const GumboArena&) = delete;
    ~GumboArena() {
        for (Chunk* c = chunks_; c;) {
            Chunk* next = c->next;
            std::free(c);
            c = next;
        }
        for (Large* l = large_.next; l != &large_;) {
            Large* next = l->next;
            std::free(l);
            l = next;
        }
    }

    static void* allocate(void* self, std::size_t size) { return static_cast<GumboArena*>(self)->take(size); }
    static void deallocate(void* self, void* block) { static_cast<GumboArena*>(self)->give(block); }

private:
    static constexpr std::size_t kHeader = 16;  // keeps every block 16-byte aligned
    static constexpr std::size_t kLargeBlock = 4096;
    static constexpr std::size_t kChunk = std::size_t{1} << 20;
    // The mark before a block: its size class when small, else kLargeMark.
    static constexpr std::uint64_t kLargeMark = ~std::uint64_t{0};

    struct Chunk {
        Chunk* next;
        std::size_t used;
        alignas(16) unsigned char bytes[1];
    };
    struct alignas(16) Large {
        Large* prev;
        Large* next;
    };

    void* take(std::size_t size) {
        if (size == 0) size = 1;
        if (size >= kLargeBlock) return take_large(size);
        const std::size_t size_class = (size + 15) / 16;  // 1 .. kLargeBlock / 16
        if (void* reused = free_[size_class]) {
            std::memcpy(&free_[size_class], reused, sizeof(void*));
            return reused;
        }
        const std::size_t need = kHeader + size_class * 16;
        if (!chunks_ || chunks_->used + need > kChunk) {
            void* raw = std::malloc(offsetof(Chunk, bytes) + kChunk);
            if (!raw) throw std::bad_alloc();
            Chunk* c = static_cast<Chunk*>(raw);
            c->next = chunks_;
            c->used = 0;
            chunks_ = c;
        }
        unsigned char* at = chunks_->bytes + chunks_->used;
        chunks_->used += need;
        const std::uint64_t mark = size_class;
        std::memcpy(at, &mark, sizeof mark);
        return at + kHeader;
    }

    void* take_large(std::size_t size) {
        if (size > SIZE_MAX - sizeof(Large) - kHeader) throw std::bad_alloc();
        void* raw = std::malloc(sizeof(Large) + kHeader + size);
        if (!raw) throw std::bad_alloc();
        Large* l = static_cast<Large*>(raw);
        l->prev = &large_;
        l->next = large_.next;
        large_.next->prev = l;
        large_.next = l;
        unsigned char* at = reinterpret_cast<unsigned char*>(l + 1);
        const std::uint64_t mark = kLargeMark;
        std::memcpy(at, &mark, sizeof mark);
        return at + kHeader;
    }

    void give(void* block) {
        if (!block) return;
        unsigned char* at = static_cast<unsigned char*>(block) - kHeader;
        std::uint64_t mark = 0;
        std::memcpy(&mark, at, sizeof mark);
        if (mark != kLargeMark) {
            std::memcpy(block, &free_[mark], sizeof(void*));
            free_[mark] = block;
            return;
        }
        Large* l = reinterpret_cast<Large*>(at) - 1;
        l->prev->next = l->next;
        l->next->prev = l->prev;
        std::free(l);
    }

    Chunk* chunks_ = nullptr;
    Large large_{&large_, &large_};
    void* free_[kLargeBlock / 16 + 1] = {};  // by size class: the last block freed, which holds the next
};

GumboParse::GumboParse(std::string_view text) : arena_(std::make_unique<GumboArena>()) {
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = &GumboArena::allocate;
    options.deallocator = &GumboArena::deallocate;
    options.userdata = arena_.get();
    options.max_errors = 0;
    options.stop_on_first_error = false;
    output_ = gumbo_parse_with_options(&options, text.data(), text.size());
}

GumboParse::~GumboParse() = default;

}  // namespace tolvo::html
