#include "core/interrupt/wait.h"

#include <algorithm>
#include <cerrno>

#include "core/interrupt/interrupt.h"

namespace tolvo {

WaitOutcome wait_interruptibly(pollfd* fds, nfds_t count, WaitClock::time_point until) {
    for (;;) {
        if (interrupt_requested()) return {WaitEnd::Interrupted, 0};
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - WaitClock::now()).count();
        if (left <= 0) {
            // One look without waiting, so that a descriptor already ready is not reported late.
            const int ready = ::poll(fds, count, 0);
            if (ready > 0) return {WaitEnd::Ready, 0};
            return {WaitEnd::TimedOut, 0};
        }
        const int slice = static_cast<int>(std::min<long long>(left, kWaitSliceMs));
        const int ready = ::poll(fds, count, slice);
        if (ready > 0) return {WaitEnd::Ready, 0};
        if (ready < 0 && errno != EINTR) return {WaitEnd::Failed, errno};
    }
}

WaitClock::time_point wait_deadline(std::uint64_t seconds) {
    // About 30 years: later than any wait, and far from the clock's overflow.
    constexpr std::uint64_t kFar = 1'000'000'000;
    return WaitClock::now() + std::chrono::seconds(static_cast<std::int64_t>(std::min(seconds, kFar)));
}

}  // namespace tolvo
