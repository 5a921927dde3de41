// libcurl's entry points, opened before the first transfer (LateLibrary.h).
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <cstdarg>

#include "engine/platform/internal/LateLibrary.h"

namespace {
constexpr const char* kCurl = "libcurl.so.4";
}

// The last argument of these entries is a failure in libcurl's own terms (a null handle, an error
// code, a fixed text), so callers meet a library that cannot be opened through their usual error
// checks.
TRIHOP_LATE_FUNCTION(kCurl, CURLcode, curl_global_init, (long flags), (flags), CURLE_FAILED_INIT)
TRIHOP_LATE_FUNCTION(kCurl, CURL*, curl_easy_init, (void), (), nullptr)
TRIHOP_LATE_FUNCTION(kCurl, const char*, curl_easy_strerror, (CURLcode code), (code), "libcurl missing")
TRIHOP_LATE_FUNCTION(kCurl, CURLM*, curl_multi_init, (void), (), nullptr)
TRIHOP_LATE_FUNCTION(kCurl, CURLMcode, curl_multi_add_handle, (CURLM * m, CURL* e), (m, e),
                     CURLM_INTERNAL_ERROR)
TRIHOP_LATE_FUNCTION(kCurl, CURLMcode, curl_multi_remove_handle, (CURLM * m, CURL* e), (m, e),
                     CURLM_INTERNAL_ERROR)
TRIHOP_LATE_FUNCTION(kCurl, CURLMcode, curl_multi_cleanup, (CURLM * m), (m), CURLM_INTERNAL_ERROR)
TRIHOP_LATE_FUNCTION(kCurl, CURLMsg*, curl_multi_info_read, (CURLM * m, int* left), (m, left), nullptr)
TRIHOP_LATE_FUNCTION(kCurl, CURLMcode, curl_multi_perform, (CURLM * m, int* running), (m, running),
                     CURLM_INTERNAL_ERROR)
TRIHOP_LATE_FUNCTION(kCurl, CURLMcode, curl_multi_poll,
                     (CURLM * m, struct curl_waitfd* fds, unsigned int n, int timeoutMs, int* ready),
                     (m, fds, n, timeoutMs, ready), CURLM_INTERNAL_ERROR)
TRIHOP_LATE_FUNCTION(kCurl, CURLMcode, curl_multi_wakeup, (CURLM * m), (m), CURLM_INTERNAL_ERROR)
TRIHOP_LATE_FUNCTION(kCurl, const char*, curl_multi_strerror, (CURLMcode code), (code), "libcurl missing")
TRIHOP_LATE_FUNCTION(kCurl, curl_slist*, curl_slist_append, (curl_slist * list, const char* text),
                     (list, text), nullptr)

TRIHOP_LATE_VOID_FUNCTION(kCurl, curl_easy_cleanup, (CURL * easy), (easy))
TRIHOP_LATE_VOID_FUNCTION(kCurl, curl_slist_free_all, (curl_slist * list), (list))

// The one argument of an option is a long, a curl_off_t or a pointer; its
// kind follows from the option's number.
extern "C" __attribute__((visibility("hidden"))) CURLcode curl_easy_setopt(CURL* easy, CURLoption option,
                                                                           ...) {
    // Looked up once, on the first call, and kept for the whole run; a null result is kept too, so
    // later calls do not try again.
    static const auto real = reinterpret_cast<CURLcode (*)(CURL*, CURLoption, ...)>(
        engine::late::symbol(kCurl, "curl_easy_setopt"));
    if (!real) return CURLE_FAILED_INIT;
    va_list ap;
    va_start(ap, option);
    CURLcode rc;
    // The ranges are 10000 wide. CURLOPT_TIMEOUT (13) is read as a long, CURLOPT_URL (10002) as a
    // pointer and CURLOPT_MAXFILESIZE_LARGE (30117) as a curl_off_t. Callers must pass exactly
    // that type, 1L and not 1, since va_arg converts nothing.
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        rc = real(easy, option, va_arg(ap, long));
    } else if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB) {
        rc = real(easy, option, va_arg(ap, curl_off_t));
    } else {
        // Also takes callbacks (from 20000) and blobs (from 40000). Reading a function pointer as
        // void* relies on the two having the same form, as they do on POSIX systems.
        rc = real(easy, option, va_arg(ap, void*));
    }
    va_end(ap);
    return rc;
}

// Every information item is written through a pointer.
extern "C" __attribute__((visibility("hidden"))) CURLcode curl_easy_getinfo(CURL* easy, CURLINFO info, ...) {
    static const auto real = reinterpret_cast<CURLcode (*)(CURL*, CURLINFO, ...)>(
        engine::late::symbol(kCurl, "curl_easy_getinfo"));
    // The caller's variable is left unwritten on this path, so it needs a value of its own or a
    // check of the return code.
    if (!real) return CURLE_FAILED_INIT;
    va_list ap;
    va_start(ap, info);
    // Whether the item is a long, a double or a string, the argument is an address, so one void*
    // serves them all and no choice by number is needed.
    const CURLcode rc = real(easy, info, va_arg(ap, void*));
    va_end(ap);
    return rc;
}
