#include "core/io/lost_pages.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <mutex>

#include <sys/mman.h>
#include <unistd.h>

namespace tolvo {

namespace {

// One guarded mapping. `end` is set last and cleared first, so the handler
// never takes a half-made slot for a mapping.
struct Slot {
    std::atomic<bool> taken{false};
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};
    std::atomic<bool> lost{false};
};

constexpr int kSlots = 64;
Slot g_slots[kSlots];

std::once_flag g_install_once;
bool g_installed = false;
struct sigaction g_previous {};
std::uintptr_t g_page = 4096;

// The handler that was there before, as it would have answered.
void pass_on(int signal, siginfo_t* info, void* context) {
    if (g_previous.sa_flags & SA_SIGINFO) {
        g_previous.sa_sigaction(signal, info, context);
        return;
    }
    const bool sent = info->si_code <= 0;
    if (g_previous.sa_handler == SIG_IGN && sent) return;
    if (g_previous.sa_handler == SIG_DFL || g_previous.sa_handler == SIG_IGN) {
        // A fault comes again when the handler returns, now to the default
        // action; a sent signal is sent again, and stays pending until then.
        ::sigaction(SIGBUS, &g_previous, nullptr);
        if (sent) ::raise(signal);
        return;
    }
    g_previous.sa_handler(signal);
}

void on_bus_error(int signal, siginfo_t* info, void* context) {
    const int saved_errno = errno;
    const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
    if (info->si_code > 0) {
        for (Slot& slot : g_slots) {
            const std::uintptr_t end = slot.end.load(std::memory_order_acquire);
            const std::uintptr_t begin = slot.begin.load(std::memory_order_acquire);
            if (end == 0 || at < begin || at >= end) continue;
            // Every page from the lost one on: the file ends before it.
            const std::uintptr_t from = at & ~(g_page - 1);
            void* zeroed = ::mmap(reinterpret_cast<void*>(from), end - from, PROT_READ,
                                  MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
            if (zeroed == MAP_FAILED) break;
            slot.lost.store(true, std::memory_order_release);
            errno = saved_errno;
            return;
        }
    }
    errno = saved_errno;
    pass_on(signal, info, context);
}

void install() {
    const long page = ::sysconf(_SC_PAGESIZE);
    if (page > 0) g_page = static_cast<std::uintptr_t>(page);
    struct sigaction action {};
    action.sa_sigaction = on_bus_error;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    g_installed = ::sigaction(SIGBUS, &action, &g_previous) == 0;
}

}  // namespace

PageGuard& PageGuard::operator=(PageGuard&& other) noexcept {
    if (this != &other) {
        release();
        slot_ = other.slot_;
        other.slot_ = -1;
    }
    return *this;
}

bool PageGuard::guard(const void* data, std::size_t size) {
    release();
    std::call_once(g_install_once, install);
    if (!g_installed || size == 0) return false;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    for (int i = 0; i < kSlots; ++i) {
        Slot& slot = g_slots[i];
        bool free = false;
        if (!slot.taken.compare_exchange_strong(free, true, std::memory_order_acq_rel)) continue;
        slot.lost.store(false, std::memory_order_relaxed);
        slot.begin.store(begin, std::memory_order_release);
        slot.end.store(begin + size, std::memory_order_release);
        slot_ = i;
        return true;
    }
    return false;
}

bool PageGuard::lost() const {
    return slot_ >= 0 && g_slots[slot_].lost.load(std::memory_order_acquire);
}

void PageGuard::release() {
    if (slot_ < 0) return;
    Slot& slot = g_slots[slot_];
    slot.end.store(0, std::memory_order_release);
    slot.begin.store(0, std::memory_order_release);
    slot.taken.store(false, std::memory_order_release);
    slot_ = -1;
}

}  // namespace tolvo
