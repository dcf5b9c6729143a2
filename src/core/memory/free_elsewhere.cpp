#include "core/memory/free_elsewhere.h"

#include <pthread.h>
#include <signal.h>

#include <thread>

namespace tolvo {

void free_elsewhere(std::unique_ptr<FreedElsewhere> held) noexcept {
    // A thread starts with the mask of the one that starts it.
    sigset_t every {};
    sigset_t before {};
    ::sigfillset(&every);
    const bool masked = ::pthread_sigmask(SIG_SETMASK, &every, &before) == 0;
    try {
        std::thread([held = std::move(held)]() mutable { held.reset(); }).detach();
    } catch (...) {
        // No thread: the hand-over, and what it held, were freed here on the way out.
    }
    if (masked) ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace tolvo
