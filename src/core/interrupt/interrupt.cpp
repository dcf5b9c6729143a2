#include "core/interrupt/interrupt.h"

namespace tolvo {

namespace {

struct WatchState {
    InterruptCheck check = nullptr;
    void* context = nullptr;
    bool fired = false;
};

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
}

bool InterruptWatch::fired() const { return watch_state().fired; }

bool interrupt_requested() {
    WatchState& state = watch_state();
    if (state.fired) return true;
    if (!state.check || !state.check(state.context)) return false;
    state.fired = true;
    return true;
}

}  // namespace tolvo
