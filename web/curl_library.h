// libcurl, loaded when the first transport is made: a program that only searches never maps it, nor
// the TLS, SSH, LDAP and Kerberos libraries that come with it (about 5.5 MB resident on Debian 12).
// Seen by web/ alone.
#pragma once

#include <curl/curl.h>

// The libcurl functions the transport calls, each with its declared type.
struct CURL_LIBRARY {
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_cleanup) easy_cleanup;
    decltype(&curl_easy_setopt) easy_setopt;
    decltype(&curl_easy_getinfo) easy_getinfo;
    decltype(&curl_easy_header) easy_header;
    decltype(&curl_multi_init) multi_init;
    decltype(&curl_multi_cleanup) multi_cleanup;
    decltype(&curl_multi_add_handle) multi_add_handle;
    decltype(&curl_multi_remove_handle) multi_remove_handle;
    decltype(&curl_multi_perform) multi_perform;
    decltype(&curl_multi_poll) multi_poll;
    decltype(&curl_multi_wakeup) multi_wakeup;
    decltype(&curl_multi_info_read) multi_info_read;
    decltype(&curl_slist_append) slist_append;
    decltype(&curl_slist_free_all) slist_free_all;
};

// The library, loaded and set up once for the process (from any thread); null when it cannot be
// loaded or set up, which is said once on stderr. Every web request then fails as unsent.
const CURL_LIBRARY* Curl();
