#include "core/loader/lazy_library.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <string>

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

}  // namespace

void* lazy_function(const LazyLibrary& library, const char* name) {
    void* handle = nullptr;
    {
        const std::lock_guard<std::mutex> hold(table_lock());
        auto it = handles().find(library.soname);
        if (it != handles().end()) {
            handle = it->second;
        } else {
            handle = dlopen(library.soname, RTLD_NOW | RTLD_LOCAL);
            if (!handle)
                throw MissingLibrary(std::string("the shared library ") + library.soname + " (package " +
                                     library.package + ") cannot be loaded" + what_failed(dlerror()));
            handles().emplace(library.soname, handle);
        }
    }
    dlerror();
    void* function = dlsym(handle, name);
    if (!function)
        throw MissingLibrary(std::string("the shared library ") + library.soname + " (package " + library.package +
                             ") has no function " + name + what_failed(dlerror()));
    return function;
}

}  // namespace tolvo
