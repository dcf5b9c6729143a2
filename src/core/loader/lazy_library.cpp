#include "core/loader/lazy_library.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "core/loader/plugin.h"
#include "core/loader/thread_locals.h"

namespace tolvo {

namespace {

std::mutex& table_lock() {
    static std::mutex lock;
    return lock;
}

// The handle of each library opened, by soname; an opening that failed is not kept, so a later
// call tries again and fails with the same message.
std::map<std::string, void*, std::less<>>& handles() {
    static std::map<std::string, void*, std::less<>> opened;
    return opened;
}

std::string what_failed(const char* detail) { return detail ? std::string(": ") + detail : std::string(); }

// A library beside the module is opened by its path in the module's folder. By its bare name the
// loader would search the run path of the object that calls dlopen, and that is not the module
// when a preloaded library wraps dlopen (the sanitizers' runtime does).
std::string path_to_open(const LazyLibrary& library) {
    Dl_info self{};
    if (!library.beside_module || dladdr(reinterpret_cast<void*>(&path_to_open), &self) == 0 || !self.dli_fname)
        return library.soname;
    const std::string_view module = self.dli_fname;
    const std::size_t slash = module.rfind('/');
    if (slash == std::string_view::npos) return library.soname;
    return std::string(module.substr(0, slash + 1)) + library.soname;
}

// A library of our own beside the module is handed the module's allocation functions, and kept
// only when it was built for the module's interface: one of another build would be called
// through entry points whose arguments it reads otherwise.
void attach_beside_module(const LazyLibrary& library, void* handle) {
    const auto attach = reinterpret_cast<decltype(&tolvo_plugin_attach)>(dlsym(handle, "tolvo_plugin_attach"));
    const PluginHost host{kPluginInterface, &own_allocation_functions()};
    const std::uint32_t interface = attach != nullptr ? attach(&host) : 0;
    if (interface == kPluginInterface) return;
    dlclose(handle);
    throw MissingLibrary(std::string("the shared library ") + library.soname +
                         " beside the module is of another build (interface " + std::to_string(interface) +
                         ", the module's " + std::to_string(kPluginInterface) +
                         "): install the module and the libraries beside it from one build");
}

}  // namespace

void* lazy_function(const LazyLibrary& library, const char* name) {
    void* handle = nullptr;
    bool opened_now = false;
    {
        const std::lock_guard<std::mutex> hold(table_lock());
        auto it = handles().find(library.soname);
        if (it != handles().end()) {
            handle = it->second;
        } else {
            handle = dlopen(path_to_open(library).c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!handle)
                throw MissingLibrary(std::string("the shared library ") + library.soname + " (package " +
                                     library.package + ") cannot be loaded" + what_failed(dlerror()));
            if (library.beside_module) attach_beside_module(library, handle);
            handles().emplace(library.soname, handle);
            opened_now = true;
        }
    }
    if (opened_now) {
        // Its thread-local storage, and its dependencies', now, while the opening shows memory
        // is there, not on the first access deep in a run.
        note_library_opened();
        prime_thread_locals();
    }
    dlerror();
    void* function = dlsym(handle, name);
    if (!function)
        throw MissingLibrary(std::string("the shared library ") + library.soname + " (package " + library.package +
                             ") has no function " + name + what_failed(dlerror()));
    return function;
}

}  // namespace tolvo
