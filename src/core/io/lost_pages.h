// Mappings of files that another program may shorten while they are read.
// A page past a mapped file's new end stops the process (SIGBUS) when it is
// read; inside a guarded mapping the fault is answered instead by zeroed
// pages over the rest of the mapping, and the mapping is marked as lost, so
// that its reader runs to its end and its caller fails cleanly. A SIGBUS
// anywhere else goes to the handler that was there before. Ours is installed
// at the first guard; where another library has since installed its own
// handler over it, ours is not installed again in front of that one (it may
// recover from faults of its own), and no mapping is guarded: the file is read
// instead. Where the default action stands again, ours goes back in front of it.
#pragma once

#include <cstddef>

namespace tolvo {

class PageGuard {
public:
    PageGuard() = default;
    PageGuard(const PageGuard&) = delete;
    PageGuard& operator=(const PageGuard&) = delete;
    PageGuard(PageGuard&& other) noexcept : slot_(other.slot_) { other.slot_ = -1; }
    PageGuard& operator=(PageGuard&& other) noexcept;
    ~PageGuard() { release(); }

    // Guards [data, data + size); false where no guard can be had (every
    // slot taken, the handler cannot be installed, or another stands over
    // it), and nothing is guarded.
    bool guard(const void* data, std::size_t size);
    // Whether a page of the mapping was lost since it was guarded.
    bool lost() const;
    // Stops guarding; before the mapping is unmapped.
    void release();

private:
    int slot_ = -1;
};

}  // namespace tolvo
