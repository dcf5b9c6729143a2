// The libcurl functions the agent calls, found in the library on their first call (see
// core/loader/lazy_library.h), so that loading the program does not load libcurl.

#include <cstdarg>

#include <curl/curl.h>

#include "core/loader/lazy_library.h"

namespace {

constexpr tolvo::LazyLibrary kCurl{"libcurl.so.4", "libcurl4"};

// The option functions take one value after the option: a long, a pointer or a curl_off_t, each
// passed as one 64-bit word, which is how it is handed on.
template <class Handle, class Option, class Result>
Result set_one(const char* name, Handle handle, Option option, va_list values) {
    using Function = Result (*)(Handle, Option, ...);
    void* value = va_arg(values, void*);
    return reinterpret_cast<Function>(tolvo::lazy_function(kCurl, name))(handle, option, value);
}

}  // namespace

TOLVO_LAZY_FUNCTION(kCurl, CURLcode, curl_global_init, (long flags), (flags))
TOLVO_LAZY_FUNCTION(kCurl, CURL*, curl_easy_init, (void), ())
TOLVO_LAZY_FUNCTION(kCurl, void, curl_easy_cleanup, (CURL * curl), (curl))
TOLVO_LAZY_FUNCTION(kCurl, const char*, curl_easy_strerror, (CURLcode code), (code))
TOLVO_LAZY_FUNCTION(kCurl, CURLSH*, curl_share_init, (void), ())
TOLVO_LAZY_FUNCTION(kCurl, CURLSHcode, curl_share_cleanup, (CURLSH * share), (share))
TOLVO_LAZY_FUNCTION(kCurl, curl_slist*, curl_slist_append, (curl_slist * list, const char* data), (list, data))
TOLVO_LAZY_FUNCTION(kCurl, void, curl_slist_free_all, (curl_slist * list), (list))
TOLVO_LAZY_FUNCTION(kCurl, CURLM*, curl_multi_init, (void), ())
TOLVO_LAZY_FUNCTION(kCurl, CURLMcode, curl_multi_cleanup, (CURLM * multi), (multi))
TOLVO_LAZY_FUNCTION(kCurl, CURLMcode, curl_multi_add_handle, (CURLM * multi, CURL* easy), (multi, easy))
TOLVO_LAZY_FUNCTION(kCurl, CURLMcode, curl_multi_remove_handle, (CURLM * multi, CURL* easy), (multi, easy))
TOLVO_LAZY_FUNCTION(kCurl, CURLMcode, curl_multi_perform, (CURLM * multi, int* running), (multi, running))
TOLVO_LAZY_FUNCTION(kCurl, CURLMsg*, curl_multi_info_read, (CURLM * multi, int* left), (multi, left))
TOLVO_LAZY_FUNCTION(kCurl, CURLMcode, curl_multi_poll,
                    (CURLM * multi, curl_waitfd* extra, unsigned int count, int timeout_ms, int* ready),
                    (multi, extra, count, timeout_ms, ready))

extern "C" CURLcode(curl_easy_setopt)(CURL* curl, CURLoption option, ...) {
    va_list values;
    va_start(values, option);
    const CURLcode result = set_one<CURL*, CURLoption, CURLcode>("curl_easy_setopt", curl, option, values);
    va_end(values);
    return result;
}

extern "C" CURLcode(curl_easy_getinfo)(CURL* curl, CURLINFO info, ...) {
    va_list values;
    va_start(values, info);
    const CURLcode result = set_one<CURL*, CURLINFO, CURLcode>("curl_easy_getinfo", curl, info, values);
    va_end(values);
    return result;
}

extern "C" CURLSHcode(curl_share_setopt)(CURLSH* share, CURLSHoption option, ...) {
    va_list values;
    va_start(values, option);
    const CURLSHcode result = set_one<CURLSH*, CURLSHoption, CURLSHcode>("curl_share_setopt", share, option, values);
    va_end(values);
    return result;
}
