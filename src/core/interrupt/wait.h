// Waiting on descriptors without blocking Ctrl-C: a wait is made in slices of
// at most kWaitSliceMs, and the interrupt watch is asked between them, so a
// stop the user asks for ends any wait within a slice. Every client that
// waits on a server or a child (sockets, libpq, libldap, child pipes) waits
// here.
#pragma once

#include <poll.h>

#include <chrono>
#include <cstdint>

namespace tolvo {

using WaitClock = std::chrono::steady_clock;

inline constexpr int kWaitSliceMs = 100;

enum class WaitEnd : std::uint8_t {
    Ready,        // at least one entry has revents set
    TimedOut,     // `until` passed first
    Interrupted,  // the interrupt watch said stop
    Failed,       // poll failed: `error_number`
};

struct WaitOutcome {
    WaitEnd end = WaitEnd::Ready;
    int error_number = 0;
};

// Waits until an entry of `fds` is ready, `until` passes or the user stops
// the call. A signal that breaks a slice is answered by asking the watch.
WaitOutcome wait_interruptibly(pollfd* fds, nfds_t count, WaitClock::time_point until);

// `seconds` from now, saturating far beyond any real wait.
WaitClock::time_point wait_deadline(std::uint64_t seconds);

}  // namespace tolvo
