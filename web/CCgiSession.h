// One user action's conversation with a device's web server: opened on the device's URL, it sends
// one request at a time over a single reused connection (cookies kept for the session) and turns
// every outcome into a CGI result code. Plain HTTP/1.0, no proxy, 5 s time-outs.
//
// A session is used by one thread at a time, usually a worker; Cancel may come from any other thread
// and ends the request in flight at once (the transfer waits in curl_multi_poll, which Cancel wakes),
// not at the next time-out. A deadline bounds the whole session however slowly a device trickles.
#pragma once

#include "web/NETWORK_INFO.h"
#include "web/cgi_codes.h"

#include <atomic>
#include <chrono>
#include <curl/curl.h>
#include <memory>
#include <string>
#include <string_view>

class CCgiSession {
public:
    CCgiSession();
    ~CCgiSession();
    CCgiSession(const CCgiSession&) = delete;
    CCgiSession& operator=(const CCgiSession&) = delete;

    // Prepares the connection to the host and port of `url` ("http://host[:port][/...]"). Sends
    // nothing. A URL that cannot be split leaves the session without a connection, so every later
    // request returns CGI_ERROR. The credentials are offered only when the device asks for HTTP
    // authentication; they are never sent up front.
    void Open(std::u16string_view user, std::u16string_view password, std::u16string_view url);

    // POSTs the form text (sent as UTF-8) to `path` without following a redirect. On status 200 or
    // 302 sets `location` to the reply's Location header (empty when it has none). A form whose body
    // would not fit the 4,096-byte body buffer with its closing zero is refused unsent: CGI_ERROR.
    int HttpPostForm(std::u16string_view path, std::u16string_view form, std::u16string& location);

    // GETs `path` (query string allowed), following redirects, and on status 200 or 302 sets `text`
    // to the body decoded from UTF-8 up to its first zero byte. A body that does not fit the
    // 102,400-byte reply buffer with its closing zero is CGI_ERROR. On failure `text` is untouched.
    int HttpGetText(std::u16string_view path, std::u16string& text);

    // Drops the connection; later requests return CGI_ERROR.
    void Close();

    // From any thread, at any time while the session object lives: the request in flight ends at
    // once with CGI_CANCELLED, and so does every later one. Sends nothing more.
    void Cancel();
    bool IsCancelled() const { return m_bCancelled.load(); }
    // Every request ends with CGI_TIMEOUT once the monotonic clock reaches `deadline`, whatever the
    // device still sends. Without one only the 5-second idle time-outs hold.
    void SetDeadline(std::chrono::steady_clock::time_point deadline) { m_deadline = deadline; }

    // login.cgi: CGI_OK only when the device redirects to "/index.htm"; CGI_UNAUTHORIZED for a
    // redirect to "/login.htm" or status 401; the request's failure code; CGI_ERROR otherwise.
    int Login(std::u16string_view user, std::u16string_view password);
    // lan.cgi with address assignment by DHCP.
    int SetNetworkDhcp(std::u16string_view hostName);
    // lan.cgi with a static address; an empty alternate DNS is sent as an empty value.
    int SetNetworkStatic(std::u16string_view hostName, std::u16string_view ipAddress,
                         std::u16string_view subnetMask, std::u16string_view defaultGateway,
                         std::u16string_view preferredDns, std::u16string_view alternateDns);
    // get_info_nvr.cgi. Without a connection returns CGI_ERROR and leaves `info` untouched;
    // otherwise fills `info` from whatever was read (all empty after a failed read) and returns
    // the read's code.
    int GetNetworkInfo(NETWORK_INFO& info);

private:
    struct CurlEasyDeleter {
        void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
    };
    struct CurlMultiDeleter {
        void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
    };
    struct Reply;

    int Perform(bool post, std::u16string_view path, const std::string& body, Reply& reply);

    int Transfer(Reply& reply, CURLcode& result);

    // Made with the session, before any thread can call Cancel, and freed with it. It owns the
    // connection that the requests of the session share.
    std::unique_ptr<CURLM, CurlMultiDeleter> m_pMulti;
    std::unique_ptr<CURL, CurlEasyDeleter> m_pConnection; // null until a successful Open
    std::string m_baseUrl;                                // "http://host:port"
    std::atomic<bool> m_bCancelled{false};
    std::chrono::steady_clock::time_point m_deadline = std::chrono::steady_clock::time_point::max();
};
