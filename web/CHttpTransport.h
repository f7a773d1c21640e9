// Plain HTTP/1.0 to one web server over a single reused connection, with the cookies it sets kept
// for the transport's life. No proxy, 5 s idle time-outs, fixed limits on what goes out and comes
// in, and every outcome a web result code (web/cgi_codes.h). libcurl stays inside: callers see only
// this class.
//
// A transport is used by one thread at a time, usually a worker; Cancel may come from any other
// thread and ends the request in flight at once, not at the next time-out. A deadline bounds every
// request however slowly the server trickles.
#pragma once

#include "web/cgi_codes.h"

#include <chrono>
#include <memory>
#include <span>
#include <string>
#include <string_view>

// What one request came back with.
struct HTTP_REPLY {
    int code = CGI_ERROR;    // CGI_OK for status 200 or 302, else why not
    std::u16string location; // a POST's Location header (empty when it has none)
    std::u16string text;     // a GET's body decoded from UTF-8 up to its first zero byte
};

class CHttpTransport {
public:
    // The header lines of a request, in the order they are sent. Naming Accept and Content-Type
    // keeps libcurl from adding its own; libcurl adds Host, User-Agent, Content-Length and Cookie.
    using Headers = std::span<const char* const>;

    // The limits of the device's fixed buffers, each including a closing zero byte.
    static constexpr size_t kBodyLimit = 4096;
    static constexpr size_t kReplyLimit = 102400;

    CHttpTransport();
    ~CHttpTransport();
    CHttpTransport(const CHttpTransport&) = delete;
    CHttpTransport& operator=(const CHttpTransport&) = delete;

    // Prepares the connection to the host and port of `url` ("http://host[:port][/...]"). Sends
    // nothing. A URL that cannot be split leaves the transport without a connection, so every later
    // request is CGI_ERROR. The credentials are offered only when the server asks for HTTP
    // authentication; they are never sent up front.
    void Open(std::u16string_view user, std::u16string_view password, std::u16string_view url);
    bool IsOpen() const;
    // Drops the connection; later requests are CGI_ERROR.
    void Close();

    // POSTs the form text (sent as UTF-8) to `path` without following a redirect. A form that would
    // not fit kBodyLimit with its closing zero is refused unsent: CGI_ERROR.
    HTTP_REPLY PostForm(std::u16string_view path, std::u16string_view form, Headers headers);
    // GETs `path` (query string allowed), following redirects. A body that does not fit kReplyLimit
    // with its closing zero is CGI_ERROR.
    HTTP_REPLY GetText(std::u16string_view path, Headers headers);

    // From any thread, at any time while the transport lives: the request in flight ends at once
    // with CGI_CANCELLED, and so does every later one. Sends nothing more.
    void Cancel();
    bool IsCancelled() const;
    // Every request ends with CGI_TIMEOUT once the monotonic clock reaches `deadline`, whatever the
    // server still sends. Without one only the 5-second idle time-outs hold.
    void SetDeadline(std::chrono::steady_clock::time_point deadline);

private:
    struct Impl;
    // Made with the transport, before any thread can call Cancel, and freed with it.
    const std::unique_ptr<Impl> m_pImpl;
};
