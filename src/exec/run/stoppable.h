// Long steps that read no node (sorting, grouping, joining values) would never meet the
// interrupt checks of the path driver: they ask here themselves, often enough that Ctrl-C ends
// them within a few milliseconds.
#pragma once

#include <algorithm>
#include <cstdint>

#include "core/interrupt/interrupt.h"
#include "exec/run/frame.h"

namespace tolvo {

// std::stable_sort with `less`, asking whether the run must stop once every kInterruptTicks
// comparisons. False when it stopped: the run has recorded its interruption, and the range
// holds valid elements in no useful order (some may have been moved from), for the caller to
// drop.
template <class It, class Less>
bool stable_sort_unless_stopped(It first, It last, Less less) {
    struct Stopped {};
    std::uint32_t left = kInterruptTicks;
    try {
        std::stable_sort(first, last, [&less, &left](const auto& a, const auto& b) {
            if (--left == 0) {
                left = kInterruptTicks;
                if (run_interrupted()) throw Stopped{};
            }
            return less(a, b);
        });
    } catch (const Stopped&) {
        return false;
    }
    return true;
}

}  // namespace tolvo
