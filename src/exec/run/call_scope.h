#pragma once

// A call of the host into the module, from its start to its answer: what a source keeps open for
// one query (a snapshot) is the call's and ends with it. A call made while another is under way on
// the thread (by a signal handler or a finalizer the host runs in the middle of it) is a call of its
// own. Where the host marks no call, the outermost run stands for one.

#include <cstdint>
#include <functional>

namespace tolvo {

class CallScope {
public:
    CallScope();
    ~CallScope();
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;
};

// The number of the innermost call under way on the thread, different for every call while the
// process lives; 0 when there is none.
std::uint64_t current_call_serial();

// Whether the innermost call under way is one the host marked (not a run standing for one): the
// nodes such a call hands out are named to the host by their texts alone, and outlive it in nothing.
bool host_call_under_way();

// Calls `end` once the innermost call under way ends, however it ends. False, with `end` not
// kept, when no call is under way.
bool at_call_end(std::function<void()> end);

}  // namespace tolvo
