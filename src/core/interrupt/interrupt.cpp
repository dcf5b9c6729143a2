#include "core/interrupt/interrupt.h"

#include <atomic>

namespace tolvo {

namespace {

struct WatchState {
    InterruptCheck check = nullptr;
    void* context = nullptr;
    bool fired = false;
    std::uint32_t ticks_left = kInterruptTicks;
    std::uint64_t serial = 0;
};

std::atomic<std::uint64_t> g_next_serial{1};

WatchState& watch_state() {
    thread_local WatchState state;
    return state;
}

}  // namespace

InterruptWatch::InterruptWatch(InterruptCheck check, void* context) {
    WatchState& state = watch_state();
    saved_check_ = state.check;
    saved_context_ = state.context;
    saved_fired_ = state.fired;
    saved_serial_ = state.serial;
    state.serial = g_next_serial.fetch_add(1, std::memory_order_relaxed);
    state.check = check;
    state.context = context;
    state.fired = false;
}

InterruptWatch::~InterruptWatch() {
    WatchState& state = watch_state();
    state.check = saved_check_;
    state.context = saved_context_;
    // A nested call's interrupt reached its caller as that call's exception.
    state.fired = saved_fired_;
    state.serial = saved_serial_;
}

bool InterruptWatch::fired() const { return watch_state().fired; }

std::uint64_t interrupt_watch_serial() { return watch_state().serial; }

bool interrupt_requested() {
    WatchState& state = watch_state();
    if (state.fired) return true;
    if (!state.check || !state.check(state.context)) return false;
    state.fired = true;
    return true;
}

bool interrupt_requested_at_tick() {
    WatchState& state = watch_state();
    if (state.fired) return true;
    if (--state.ticks_left != 0) return false;
    state.ticks_left = kInterruptTicks;
    return interrupt_requested();
}

}  // namespace tolvo
