// A growable array of plain records for the document arenas. Large arrays
// live in their own memory mapping, grown in place by remapping (no copy) and
// backed by huge pages where the system has them: reading a large document is
// bound by how fast fresh memory arrives, and this is the fast way to get it.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include <sys/mman.h>

namespace tolvo::json {

template <class T>
class PodArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    PodArray() = default;
    PodArray(const PodArray&) = delete;
    PodArray& operator=(const PodArray&) = delete;
    PodArray(PodArray&& o) noexcept
        : data_(std::exchange(o.data_, nullptr)), size_(std::exchange(o.size_, 0)), cap_(std::exchange(o.cap_, 0)),
          mapped_(std::exchange(o.mapped_, 0)) {}
    PodArray& operator=(PodArray&& o) noexcept {
        if (this != &o) {
            release();
            data_ = std::exchange(o.data_, nullptr);
            size_ = std::exchange(o.size_, 0);
            cap_ = std::exchange(o.cap_, 0);
            mapped_ = std::exchange(o.mapped_, 0);
        }
        return *this;
    }
    ~PodArray() { release(); }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T* data() { return data_; }
    const T* data() const { return data_; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    T& back() { return data_[size_ - 1]; }

    void reserve(std::size_t n) {
        if (n > cap_ && !reallocate(n)) throw std::bad_alloc();
    }
    // Like `reserve`, but a request the system refuses is only a missed hint.
    void reserve_hint(std::size_t n) noexcept {
        if (n > cap_) reallocate(n);
    }
    [[gnu::always_inline]] T& emplace_back() {
        if (size_ == cap_) [[unlikely]] grow(size_ + 1);
        T* p = new (data_ + size_) T();
        ++size_;
        return *p;
    }
    [[gnu::always_inline]] void push_back(const T& v) {
        if (size_ == cap_) [[unlikely]] grow(size_ + 1);
        data_[size_++] = v;
    }
    void append(const T* p, std::size_t n) {
        if (n == 0) return;
        if (n > cap_ - size_) grow(size_ + n);
        std::memcpy(static_cast<void*>(data_ + size_), p, n * sizeof(T));
        size_ += n;
    }
    void clear() { size_ = 0; }
    // Room for `n` elements past the end, which the caller may write before `extend` counts
    // them in: a short run is then copied in one fixed-size move.
    [[gnu::always_inline]] T* room(std::size_t n) {
        if (n > cap_ - size_) [[unlikely]] grow(size_ + n);
        return data_ + size_;
    }
    void extend(std::size_t n) {
        assert(n <= cap_ - size_);
        size_ += n;
    }

private:
    static constexpr std::size_t kMapThreshold = std::size_t{1} << 21;

    static std::size_t round_map(std::size_t bytes) { return (bytes + kMapThreshold - 1) & ~(kMapThreshold - 1); }

    // Out of the way of the callers' paths, which seldom take it.
    [[gnu::noinline]] void grow(std::size_t need) {
        std::size_t cap = cap_ < 16 ? 16 : cap_ * 2;
        if (cap < need) cap = need;
        if (!reallocate(cap)) throw std::bad_alloc();
    }

    // Moves the elements to storage for `cap` of them; false, with nothing
    // changed, when the system has no memory for it.
    bool reallocate(std::size_t cap) noexcept {
        if (cap > static_cast<std::size_t>(-1) / sizeof(T) / 2) return false;
        std::size_t bytes = cap * sizeof(T);
        if (bytes < kMapThreshold) {
            void* p = std::realloc(data_, bytes);
            if (!p) return false;
            data_ = static_cast<T*>(p);
            cap_ = cap;
            return true;
        }
        bytes = round_map(bytes);
        void* p;
        if (mapped_) {
            p = mremap(data_, mapped_, bytes, MREMAP_MAYMOVE);
            if (p == MAP_FAILED) return false;
        } else {
            p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED) return false;
            if (size_) std::memcpy(p, static_cast<const void*>(data_), size_ * sizeof(T));
            std::free(data_);
        }
        madvise(p, bytes, MADV_HUGEPAGE);
        data_ = static_cast<T*>(p);
        mapped_ = bytes;
        cap_ = bytes / sizeof(T);
        return true;
    }

    void release() {
        if (mapped_)
            munmap(data_, mapped_);
        else
            std::free(data_);
        data_ = nullptr;
        size_ = cap_ = mapped_ = 0;
    }

    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t cap_ = 0;
    std::size_t mapped_ = 0;  // bytes of the mapping, 0 while on the heap
};

}  // namespace tolvo::json
