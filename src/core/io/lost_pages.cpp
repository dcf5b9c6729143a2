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

// The disposition ours replaced when it was installed: what is not ours is answered as it would
// have been without ours. Written as ours is installed, once.
struct sigaction g_before;
bool g_installed = false;
std::mutex g_install_lock;
std::uintptr_t g_page = 4096;

void on_bus_error(int signal, siginfo_t* info, void* context);

bool is_ours(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) && action.sa_sigaction == on_bus_error;
}

// The handler before ours, as it would have answered. Nothing of ours stays to be undone after
// it: one that leaves by siglongjmp (as a library recovering from a fault of its own mapping
// does) leaves ours as it found it.
void pass_on(int signal, siginfo_t* info, void* context) {
    const struct sigaction& handler = g_before;
    if (handler.sa_flags & SA_SIGINFO) {
        handler.sa_sigaction(signal, info, context);
        return;
    }
    const bool sent = info->si_code <= 0;
    if (handler.sa_handler == SIG_IGN && sent) return;
    if (handler.sa_handler == SIG_DFL || handler.sa_handler == SIG_IGN) {
        // A fault comes again when the handler returns, now to the default action; a sent signal
        // is sent again, and stays pending until then.
        ::sigaction(SIGBUS, &handler, nullptr);
        if (sent) ::raise(signal);
        return;
    }
    handler.sa_handler(signal);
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

bool is_default(const struct sigaction& action) {
    return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_DFL;
}

// Whether ours answers SIGBUS: installed at the first guard, over whatever stood, and from then
// on standing as long as nobody installs another over it. A handler installed over ours is
// another library's, which may recover from faults of its own mapping (by siglongjmp, or by
// mapping a page over the lost one and returning): installed again in front of it, ours would
// take those faults first. While it stands, files are read instead of mapped. The default action
// recovers from nothing, so where it stands again (a handler that stood before ours put back what
// it had replaced, over ours) ours goes back in front of it.
bool standing() {
    const std::lock_guard<std::mutex> lock(g_install_lock);
    struct sigaction current {};
    if (::sigaction(SIGBUS, nullptr, &current) != 0) return false;
    if (is_ours(current)) return true;
    if (g_installed && !is_default(current)) return false;
    const long page = ::sysconf(_SC_PAGESIZE);
    if (page > 0) g_page = static_cast<std::uintptr_t>(page);
    g_before = current;
    // Not deferred: a handler before ours that sends the signal again to the one it replaced
    // has it answered there and then, not after ours has returned.
    struct sigaction action {};
    action.sa_sigaction = on_bus_error;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    struct sigaction replaced {};
    if (::sigaction(SIGBUS, &action, &replaced) != 0) return false;
    // Another thread may have installed a handler between the two looks.
    if (!is_ours(replaced)) g_before = replaced;
    g_installed = true;
    return true;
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
    if (size == 0 || !standing()) return false;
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
