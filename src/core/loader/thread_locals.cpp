#include "core/loader/thread_locals.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

// The loader's entry for a dynamic thread-local access (the x86-64 ABI): the block of module
// `module` for the calling thread, allocated when the thread has none.
struct TlsIndex {
    unsigned long module;
    unsigned long offset;
};
extern "C" void* __tls_get_addr(TlsIndex* index);

namespace tolvo {

namespace {

// Bumped on every library opened; 0 is never a thread's last count, so the first call primes.
std::atomic<std::uint64_t> opened{1};

int prime_object(dl_phdr_info* info, std::size_t, void*) {
    if (info->dlpi_tls_modid != 0 && info->dlpi_tls_data == nullptr) {
        TlsIndex index{static_cast<unsigned long>(info->dlpi_tls_modid), 0};
        __tls_get_addr(&index);
    }
    return 0;
}

}  // namespace

void prime_thread_locals() {
    // The module's own block is allocated here, by this first access, if by nothing before.
    thread_local std::uint64_t primed = 0;
    const std::uint64_t now = opened.load(std::memory_order_acquire);
    if (primed == now) return;
    dl_iterate_phdr(&prime_object, nullptr);
    primed = now;
}

void note_library_opened() { opened.fetch_add(1, std::memory_order_acq_rel); }

void drop_openssl_thread_state() {
    // The main thread's part goes with OpenSSL's own exit-time cleanup, and what the host keeps
    // there (its random generators, its error queue) stays as the host left it.
    if (::gettid() == ::getpid()) return;
    using Stop = void (*)();
    static std::atomic<Stop> stop{nullptr};
    // The count of libraries opened when the process was last looked at; OpenSSL comes in
    // only with a library this program opens (or was there at the first look).
    static std::atomic<std::uint64_t> looked_at{0};
    Stop found = stop.load(std::memory_order_acquire);
    if (found == nullptr) {
        const std::uint64_t now = opened.load(std::memory_order_acquire);
        if (looked_at.exchange(now, std::memory_order_acq_rel) == now) return;
        // Only a copy already loaded: this must not bring OpenSSL into a process without it.
        void* handle = dlopen("libcrypto.so.3", RTLD_LAZY | RTLD_NOLOAD);
        if (handle == nullptr) return;
        // The handle stays open, so that the function outlives this look.
        found = reinterpret_cast<Stop>(dlsym(handle, "OPENSSL_thread_stop"));
        if (found == nullptr) return;
        stop.store(found, std::memory_order_release);
    }
    found();
}

}  // namespace tolvo
