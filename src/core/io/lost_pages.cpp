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

// Another library may install its own handler over ours at any time (the
// interpreter's fault handler, a signal module): each guard installs ours
// again over it. The handlers ours replaced, oldest first: the one before the
// first install, then each installed over ours since. One that passes a
// signal on reaches ours again, and is answered by the one ours replaced
// before it, so a signal walks the whole chain once, newest first.
constexpr int kReplaced = 16;
struct sigaction g_replaced[kReplaced];
std::atomic<int> g_replaced_count{0};
// How many handlers of the chain the signal being answered has passed
// through ours.
std::atomic<int> g_passing{0};
std::mutex g_install_lock;
std::uintptr_t g_page = 4096;
std::atomic<std::uintptr_t> g_last_fault{0};
std::atomic<int> g_fault_repeats{0};

void on_bus_error(int signal, siginfo_t* info, void* context);

bool is_ours(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) && action.sa_sigaction == on_bus_error;
}

// A handler as it would have answered.
void answer_as(const struct sigaction& handler, int signal, siginfo_t* info, void* context) {
    if (handler.sa_flags & SA_SIGINFO) {
        handler.sa_sigaction(signal, info, context);
        return;
    }
    const bool sent = info->si_code <= 0;
    if (handler.sa_handler == SIG_IGN && sent) return;
    if (handler.sa_handler == SIG_DFL || handler.sa_handler == SIG_IGN) {
        // A fault comes again when the handler returns, now to the default
        // action; a sent signal is sent again, and stays pending until then.
        ::sigaction(SIGBUS, &handler, nullptr);
        if (sent) ::raise(signal);
        return;
    }
    handler.sa_handler(signal);
}

// The next handler of the chain, as it would have answered; past the oldest,
// the default action.
void pass_on(int signal, siginfo_t* info, void* context) {
    const int passed = g_passing.fetch_add(1, std::memory_order_acq_rel);
    const int next = g_replaced_count.load(std::memory_order_acquire) - 1 - passed;
    struct sigaction handler {};
    handler.sa_handler = SIG_DFL;
    if (next >= 0) handler = g_replaced[next];
    answer_as(handler, signal, info, context);
    g_passing.fetch_sub(1, std::memory_order_acq_rel);
}

// Whether a fault not ours came back at the same place more than once: the
// handlers it was passed on to leave it as it was (as one turned off since
// does, answering nothing), and only the default action ends it.
bool fault_keeps_coming(std::uintptr_t at) {
    if (g_last_fault.exchange(at, std::memory_order_acq_rel) != at) {
        g_fault_repeats.store(0, std::memory_order_release);
        return false;
    }
    return g_fault_repeats.fetch_add(1, std::memory_order_acq_rel) >= 1;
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
    if (info->si_code > 0 && fault_keeps_coming(at)) {
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        answer_as(fallback, signal, info, context);
        return;
    }
    pass_on(signal, info, context);
}

// Whether ours answers SIGBUS, installed again over a newer handler.
bool installed() {
    const std::lock_guard<std::mutex> lock(g_install_lock);
    struct sigaction current {};
    if (::sigaction(SIGBUS, nullptr, &current) != 0) return false;
    if (is_ours(current)) return true;
    const int count = g_replaced_count.load(std::memory_order_relaxed);
    // A chain this long means a library that installs its handler again and
    // again: no mapping is guarded, the files are read instead.
    if (count == kReplaced) return false;
    if (count == 0) {
        const long page = ::sysconf(_SC_PAGESIZE);
        if (page > 0) g_page = static_cast<std::uintptr_t>(page);
    }
    // Recorded before ours answers, so that ours never meets a signal it
    // cannot pass on.
    g_replaced[count] = current;
    g_replaced_count.store(count + 1, std::memory_order_release);
    // Not deferred: a handler ours passes a signal on to may send it again
    // to the one it replaced, which must answer it there and then, one step
    // further down the chain, not after ours has returned.
    struct sigaction action {};
    action.sa_sigaction = on_bus_error;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    struct sigaction replaced {};
    if (::sigaction(SIGBUS, &action, &replaced) != 0) {
        g_replaced_count.store(count, std::memory_order_release);
        return false;
    }
    // Another thread may have installed a handler between the two looks.
    if (!is_ours(replaced)) g_replaced[count] = replaced;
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
    if (size == 0 || !installed()) return false;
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
