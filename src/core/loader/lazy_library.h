// A shared library opened the first time one of its functions is called, so that loading the
// program binds none of the libraries that only some sources need.
//
// A unit that calls such a library defines each function it calls with `TOLVO_LAZY_FUNCTION`,
// under the name and signature the library's header declares; the definition finds the
// library's function on its first call and calls it. The program is then linked without the
// library. A library that cannot be opened, or that lacks the function, fails the call with
// `MissingLibrary`, whose message names the library and the package that holds it.
#pragma once

#include <stdexcept>
#include <string>

namespace tolvo {

class MissingLibrary : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct LazyLibrary {
    const char* soname;   // e.g. "libcurl.so.4"
    const char* package;  // the Debian package that ships it
    // One of ours, built beside the module (_tolvo_pdf.so): opened from the module's folder.
    bool beside_module = false;
};

// The library's function of that name, the library opened on the first request. Throws
// `MissingLibrary`.
void* lazy_function(const LazyLibrary& library, const char* name);

}  // namespace tolvo

// Defines `name` (declared by the library's header) to call the library's own function:
//   TOLVO_LAZY_FUNCTION(kCurl, CURL*, curl_easy_init, (void), ())
// A header that renames its functions by macro (ICU's u_charType is u_charType_72) has the
// function looked up under the name it expands to.
#define TOLVO_LAZY_FUNCTION(library, result, name, params, args)                                   \
    extern "C" result name params {                                                               \
        static const auto resolved = reinterpret_cast<decltype(&name)>(                          \
            ::tolvo::lazy_function(library, TOLVO_LAZY_NAME(name)));                               \
        return resolved args;                                                                      \
    }
#define TOLVO_LAZY_NAME(name) #name
