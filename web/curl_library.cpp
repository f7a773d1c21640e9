/*
 * Loads libcurl at run time and hands out a table of its functions. The first Curl() call runs
 * Load, which opens the library, looks up each entry by name, runs libcurl's global set-up and
 * only then returns the table. A failure at one of these steps prints a line to stderr and gives
 * null. That null is kept like a good result, so no later call tries again, and callers have to
 * test for it before using the table.
 */
#include "web/curl_library.h"

#include <cerrno> // program_invocation_short_name
#include <cstdio>
#include <dlfcn.h>
#include <string>

namespace {

// The run-time name of libcurl 4 (the package's dependency), not the development link.
constexpr char kSoname[] = "libcurl.so.4";

// Looks `name` up; the first name that is not there goes to `missing`.
template <class Function>
void Resolve(void* library, const char* name, Function& function, std::string& missing) {
    // The cast takes its type from the variable passed in, so nothing checks that the name belongs
    // to it; a mismatched pair would compile and fail only when called.
    function = reinterpret_cast<Function>(::dlsym(library, name));
    if (!function && missing.empty())
        missing = name;
}

const CURL_LIBRARY* Load() {
    // Kept for the process's life: handles made from it may live until exit.
    void* library = ::dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = ::dlerror();
        std::fprintf(stderr, "%s: %s cannot be loaded (%s): no device's web interface can be reached\n",
                     program_invocation_short_name, kSoname, why ? why : "unknown reason");
        return nullptr;
    }
    // Static, because the returned pointer has to outlive this call.
    static CURL_LIBRARY curl{};
    std::string missing;
    // decltype uses only the declaration, so this creates no link-time reference to libcurl.
    decltype(&curl_global_init) global_init = nullptr;
    Resolve(library, "curl_global_init", global_init, missing);
    Resolve(library, "curl_easy_init", curl.easy_init, missing);
    Resolve(library, "curl_easy_cleanup", curl.easy_cleanup, missing);
    Resolve(library, "curl_easy_setopt", curl.easy_setopt, missing);
    Resolve(library, "curl_easy_getinfo", curl.easy_getinfo, missing);
    Resolve(library, "curl_easy_header", curl.easy_header, missing);
    Resolve(library, "curl_multi_init", curl.multi_init, missing);
    Resolve(library, "curl_multi_cleanup", curl.multi_cleanup, missing);
    Resolve(library, "curl_multi_add_handle", curl.multi_add_handle, missing);
    Resolve(library, "curl_multi_remove_handle", curl.multi_remove_handle, missing);
    Resolve(library, "curl_multi_perform", curl.multi_perform, missing);
    Resolve(library, "curl_multi_poll", curl.multi_poll, missing);
    Resolve(library, "curl_multi_wakeup", curl.multi_wakeup, missing);
    Resolve(library, "curl_multi_info_read", curl.multi_info_read, missing);
    Resolve(library, "curl_slist_append", curl.slist_append, missing);
    Resolve(library, "curl_slist_free_all", curl.slist_free_all, missing);
    // Tested before global_init is called, since that pointer too may be null, and so that a
    // partly filled table never reaches a caller.
    if (!missing.empty()) {
        std::fprintf(stderr, "%s: %s lacks %s (too old): no device's web interface can be reached\n",
                     program_invocation_short_name, kSoname, missing.c_str());
        return nullptr;
    }
    // libcurl wants this done before its other functions are used, so the table is withheld until
    // it succeeds.
    if (global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        std::fprintf(stderr, "%s: %s could not be set up: no device's web interface can be reached\n",
                     program_invocation_short_name, kSoname);
        return nullptr;
    }
    return &curl;
}

} // namespace

const CURL_LIBRARY* Curl() {
    // A function-local static: the first caller loads, any others wait for it.
    static const CURL_LIBRARY* const curl = Load();
    return curl;
}
