// Whether the user asked the call in progress to stop (Ctrl-C). The binding
// installs the question for the length of each call; anything below it, the
// executor and every reader, may ask. Without a watch the answer is no.
#pragma once

#include <cstdint>

namespace tolvo {

// Asks the caller; true once the call must stop. Called with the watch's
// context, on the thread that installed it.
using InterruptCheck = bool (*)(void* context);

// Installs a check for its lifetime on this thread; the watch it covers comes
// back, as it was, when it goes. Once the check has answered yes, every later question
// answers yes without asking again, so that every level on the way out sees
// the same answer.
class InterruptWatch {
public:
    InterruptWatch(InterruptCheck check, void* context);
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;
    // Whether the check answered yes while this watch was installed.
    bool fired() const;

private:
    InterruptCheck saved_check_;
    void* saved_context_;
    bool saved_fired_;
    std::uint64_t saved_serial_;
};

// A number for the watch installed on this thread, none other's alike (0: none installed): what
// one call did (a statement it gave up) is told apart from what a later one does.
std::uint64_t interrupt_watch_serial();

// Asks now.
bool interrupt_requested();

// Counts units of work in a loop and asks once every `every` of them (by
// default kInterruptTicks, for units of about a node's work): a local count,
// cheap enough for the inner loop of a reader.
inline constexpr std::uint32_t kInterruptTicks = 4096;
class InterruptTicker {
public:
    explicit InterruptTicker(std::uint32_t every = kInterruptTicks) : every_(every), left_(every) {}
    bool tick() {
        if (--left_ != 0) return false;
        left_ = every_;
        return interrupt_requested();
    }

private:
    std::uint32_t every_;
    std::uint32_t left_;
};

// Counts one unit of work on this thread and asks once every kInterruptTicks of them: for walks
// that recurse or run as many short calls, where no ticker of their own would reach its count.
bool interrupt_requested_at_tick();

// What a reader that stopped for the interrupt gives as its failure; the
// binding replaces it with the interrupt's own exception.
inline constexpr const char* kInterruptedText = "interrupted";

}  // namespace tolvo
