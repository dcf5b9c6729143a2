// The memory of one cmark-gfm document. A parse makes a great many small
// allocations that live as long as the document, or die young: here they are
// carved from large blocks, a freed one is kept for the next of its size,
// and all of it goes back at once with the pool.
#pragma once

#include <cmark-gfm.h>

#include <array>
#include <cstddef>
#include <vector>

namespace tolvo {

class CmarkPool {
public:
    CmarkPool() = default;
    CmarkPool(const CmarkPool&) = delete;
    CmarkPool& operator=(const CmarkPool&) = delete;
    ~CmarkPool();

    // The allocator to hand to cmark-gfm. New memory comes from the pool in
    // use on this thread (see `Use`), else from the heap, so the library may
    // call it at any time.
    static cmark_mem* allocator();

    // Makes the pool the one new memory comes from on this thread, while it lives.
    class Use {
    public:
        explicit Use(CmarkPool& pool);
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
        ~Use();

    private:
        CmarkPool* previous_;
    };

    static constexpr std::size_t kGrain = 16;
    static constexpr std::size_t kClasses = 32;  // sizes up to 512 bytes
    // A piece of `(size_class + 1) * kGrain` bytes; the class counts the
    // piece's header. A new piece is cleared, a `reused` one is not.
    void* take(std::size_t size_class, bool& reused);
    void give(void* piece, std::size_t size_class);
    // A piece larger than the classes, a heap block of its own kept until
    // given back or the pool ends.
    void* take_large(std::size_t size, bool clear);
    void* resize_large(void* piece, std::size_t size);
    void give_large(void* piece);

    // Takes the pool back to empty, for another document: everything taken
    // from it is given up at once, and its blocks are kept, to be carved
    // again. Pages a parse has touched cost far less the second time than
    // fresh ones, which the system faults in and clears one by one.
    void reset();

private:
    struct Block {
        void* data;
        std::size_t size;
    };
    std::vector<Block> blocks_;
    std::size_t block_size_ = 0;
    std::size_t in_use_ = 0;  // blocks carved from so far, the one being carved counted
    bool dirty_ = false;      // the block being carved held an earlier document
    std::array<void*, kClasses + 1> free_{};  // by size class, the header counted
    char* next_ = nullptr;
    char* end_ = nullptr;
    void* large_ = nullptr;  // the newest large piece's link
};

}  // namespace tolvo
