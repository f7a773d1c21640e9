#include "web/CHttpTransport.h"

#include "base/text.h"
#include "web/curl_library.h"

#include <algorithm>
#include <atomic>

namespace {

using Clock = std::chrono::steady_clock;

// Each step (connect, send, waiting for and receiving the reply) gives up after 5 s without progress.
constexpr long kConnectTimeoutMs = 5000;
constexpr Clock::duration kIdleTimeout = std::chrono::milliseconds(5000);
// A GET follows redirects, but a device redirecting in a loop must not hold the caller for ever.
constexpr long kMaxRedirects = 10;

int CgiCodeFromCurl(CURLcode code) {
    switch (code) {
    case CURLE_OK:
        return CGI_OK;
    case CURLE_OPERATION_TIMEDOUT:
        return CGI_TIMEOUT;
    default:
        return CGI_ERROR;
    }
}

bool IsAnswered(long status) {
    return status == 200 || status == 302;
}

int CgiCodeFromStatus(long status) {
    switch (status) {
    case 200:
    case 302:
        return CGI_OK;
    case 404:
        return CGI_NOT_FOUND;
    case 401:
        return CGI_UNAUTHORIZED;
    default:
        return CGI_ERROR;
    }
}

bool IsHostChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

bool IsIpv6LiteralChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f') || c == ':' || c == '.';
}

// "http://host[:port][/path]" -> "http://host:port". Only plain HTTP is spoken; the host is a name,
// a dotted address or a bracketed IPv6 literal (no user info, nothing libcurl could read otherwise).
bool SplitHttpUrl(std::string_view url, std::string& base) {
    constexpr std::string_view kScheme = "http://";
    if (url.size() < kScheme.size())
        return false;
    for (size_t i = 0; i < kScheme.size(); ++i) {
        const char c = url[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != kScheme[i])
            return false;
    }
    std::string_view authority = url.substr(kScheme.size());
    authority = authority.substr(0, authority.find_first_of("/?#"));

    std::string_view host;
    std::string_view rest;
    if (!authority.empty() && authority.front() == '[') {
        const size_t close = authority.find(']');
        if (close == std::string_view::npos || close < 2)
            return false;
        for (const char c : authority.substr(1, close - 1)) {
            if (!IsIpv6LiteralChar(c))
                return false;
        }
        host = authority.substr(0, close + 1);
        rest = authority.substr(close + 1);
    } else {
        const size_t colon = authority.find(':');
        host = authority.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view{} : authority.substr(colon);
        if (host.empty())
            return false;
        for (const char c : host) {
            if (!IsHostChar(c))
                return false;
        }
    }

    unsigned port = 80;
    if (!rest.empty()) {
        if (rest.front() != ':' || rest.size() < 2 || rest.size() > 6)
            return false;
        port = 0;
        for (const char c : rest.substr(1)) {
            if (c < '0' || c > '9')
                return false;
            port = port * 10 + static_cast<unsigned>(c - '0');
        }
        if (port == 0 || port > 65535)
            return false;
    }
    base = std::string(kScheme) + std::string(host) + ":" + std::to_string(port);
    return true;
}

struct SlistDeleter {
    void operator()(curl_slist* list) const { Curl()->slist_free_all(list); }
};

// What one request collects while libcurl runs it.
struct Reply {
    bool bKeepBody = false; // a GET wants the body; a POST's body is read and dropped
    std::string body;
    size_t cbBody = 0;
    bool bHeadComplete = false; // the head of the latest response has been received in full
    Clock::time_point lastActivity;
    curl_off_t cbSentLast = 0;

    void Touch() { lastActivity = Clock::now(); }

    static size_t OnBody(char* data, size_t size, size_t count, void* user) {
        auto& reply = *static_cast<Reply*>(user);
        const size_t cb = size * count;
        reply.Touch();
        // Nothing beyond the reply buffer is read: a longer body ends the transfer here.
        if (cb > CHttpTransport::kReplyLimit - 1 - reply.cbBody)
            return CURL_WRITEFUNC_ERROR;
        reply.cbBody += cb;
        if (reply.bKeepBody)
            reply.body.append(data, cb);
        return cb;
    }

    static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
        auto& reply = *static_cast<Reply*>(user);
        const size_t cb = size * count;
        const std::string_view line(data, cb);
        reply.Touch();
        if (line.starts_with("HTTP/")) {
            // A new response (after an authentication round or a redirect): only the last counts.
            reply.bHeadComplete = false;
            reply.body.clear();
            reply.cbBody = 0;
        } else if (line == "\r\n" || line == "\n") {
            reply.bHeadComplete = true;
        }
        return cb;
    }

    // Called once the connection is up, right before each request is sent.
    static int OnRequestStart(void* user, char*, char*, int, int) {
        static_cast<Reply*>(user)->Touch();
        return CURL_PREREQFUNC_OK;
    }

    // Received bytes are seen by the callbacks above, sent bytes here; the transfer loop judges the
    // idle time from what both note.
    static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t sent) {
        auto& reply = *static_cast<Reply*>(user);
        if (sent != reply.cbSentLast) {
            reply.cbSentLast = sent;
            reply.Touch();
        }
        return 0;
    }
};

} // namespace

struct CHttpTransport::Impl {
    struct CurlEasyDeleter {
        void operator()(CURL* handle) const { Curl()->easy_cleanup(handle); }
    };
    struct CurlMultiDeleter {
        void operator()(CURLM* handle) const { Curl()->multi_cleanup(handle); }
    };

    std::unique_ptr<CURLM, CurlMultiDeleter> multi;
    std::unique_ptr<CURL, CurlEasyDeleter> connection; // null until a successful Open
    std::string baseUrl;                               // "http://host:port"
    std::atomic<bool> cancelled{false};
    Clock::time_point deadline = Clock::time_point::max();

    int Transfer(Reply& reply, CURLcode& result);
    int Perform(bool post, std::u16string_view path, const std::string& body, Headers headers, Reply& reply);
};

// Runs the prepared transfer to its end, its idle time-out, the deadline or a Cancel. Returns
// CGI_CANCELLED after a Cancel, else CGI_OK with libcurl's own result (a time-out of ours reads as
// CURLE_OPERATION_TIMEDOUT) in `result`.
int CHttpTransport::Impl::Transfer(Reply& reply, CURLcode& result) {
    CURLM* m = multi.get();
    CURL* h = connection.get();
    if (Curl()->multi_add_handle(m, h) != CURLM_OK) {
        result = CURLE_FAILED_INIT;
        return CGI_OK;
    }
    result = CURLE_OK;
    bool done = false;
    bool stopped = false;
    while (!done) {
        if (cancelled) {
            stopped = true;
            break;
        }
        int running = 0;
        if (Curl()->multi_perform(m, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        int queued = 0;
        while (CURLMsg* message = Curl()->multi_info_read(m, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == h) {
                result = message->data.result;
                done = true;
            }
        }
        if (done || running == 0)
            break;
        const auto now = Clock::now();
        const auto idleEnd = reply.lastActivity + kIdleTimeout;
        const auto end = std::min(idleEnd, deadline);
        if (now >= end) {
            result = CURLE_OPERATION_TIMEDOUT;
            break;
        }
        // libcurl asks to be called again within its own time-outs; a second is the longest wait
        // that keeps its connect time-out and our idle watch exact enough.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count() + 1;
        const int waitMs = static_cast<int>(std::min<long long>(left, 1000));
        if (Curl()->multi_poll(m, nullptr, 0, waitMs, nullptr) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
    }
    // Taking the handle out mid-transfer closes its connection; a finished one stays for reuse.
    Curl()->multi_remove_handle(m, h);
    return stopped || cancelled ? CGI_CANCELLED : CGI_OK;
}

int CHttpTransport::Impl::Perform(bool post, std::u16string_view path, const std::string& body,
                                  Headers headerLines, Reply& reply) {
    CURL* h = connection.get();
    curl_slist* list = nullptr;
    for (const char* header : headerLines) {
        curl_slist* longer = Curl()->slist_append(list, header);
        if (!longer) {
            Curl()->slist_free_all(list);
            return CGI_ERROR;
        }
        list = longer;
    }
    const std::unique_ptr<curl_slist, SlistDeleter> headers(list);
    const std::string url = baseUrl + Utf16ToUtf8(path);

    bool ok = true;
    const auto set = [&](CURLoption option, auto value) {
        ok = ok && Curl()->easy_setopt(h, option, value) == CURLE_OK;
    };
    set(CURLOPT_URL, url.c_str());
    set(CURLOPT_HTTPHEADER, headers.get());
    set(CURLOPT_WRITEDATA, &reply);
    set(CURLOPT_HEADERDATA, &reply);
    set(CURLOPT_PREREQDATA, &reply);
    set(CURLOPT_XFERINFODATA, &reply);
    if (post) {
        set(CURLOPT_POST, 1L);
        set(CURLOPT_POSTFIELDS, body.data());
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        set(CURLOPT_FOLLOWLOCATION, 0L);
    } else {
        set(CURLOPT_HTTPGET, 1L);
        set(CURLOPT_FOLLOWLOCATION, 1L);
        set(CURLOPT_MAXREDIRS, kMaxRedirects);
    }
    CURLcode result = CURLE_FAILED_INIT;
    int transfer = CGI_OK;
    if (ok) {
        reply.bKeepBody = !post;
        reply.Touch();
        transfer = Transfer(reply, result);
    }
    // The handle outlives this call's header list, body and reply.
    Curl()->easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
    Curl()->easy_setopt(h, CURLOPT_POSTFIELDS, nullptr);
    if (!ok)
        return CGI_ERROR;
    if (transfer == CGI_CANCELLED)
        return CGI_CANCELLED;

    long status = 0;
    if (Curl()->easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK)
        status = 0;
    if (result != CURLE_OK) {
        // The status is judged as soon as the head is in: a POST's body is never needed, and a
        // failure status needs no body either. Only the body of an answered GET is the result.
        const bool headDecides = reply.bHeadComplete && status != 0 && (post || !IsAnswered(status));
        if (!headDecides)
            return CgiCodeFromCurl(result);
    }
    return CgiCodeFromStatus(status);
}

CHttpTransport::CHttpTransport() : m_pImpl(std::make_unique<Impl>()) {
    if (const CURL_LIBRARY* curl = Curl())
        m_pImpl->multi.reset(curl->multi_init());
}

CHttpTransport::~CHttpTransport() = default;

void CHttpTransport::Open(std::u16string_view user, std::u16string_view password, std::u16string_view url) {
    Close();
    std::string base;
    if (!m_pImpl->multi || !SplitHttpUrl(Utf16ToUtf8(url), base))
        return;
    std::unique_ptr<CURL, Impl::CurlEasyDeleter> handle(Curl()->easy_init());
    if (!handle)
        return;
    CURL* h = handle.get();
    bool ok = true;
    const auto set = [&](CURLoption option, auto value) {
        ok = ok && Curl()->easy_setopt(h, option, value) == CURLE_OK;
    };
    set(CURLOPT_PROTOCOLS_STR, "http");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http");
    // Direct access whatever the environment says: an empty proxy and no host through one.
    set(CURLOPT_PROXY, "");
    set(CURLOPT_NOPROXY, "*");
    set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    set(CURLOPT_USERAGENT, "Tovanix");
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    // The cookie engine, in memory only: what a login sets goes back with the later requests.
    set(CURLOPT_COOKIEFILE, "");
    set(CURLOPT_WRITEFUNCTION, &Reply::OnBody);
    set(CURLOPT_HEADERFUNCTION, &Reply::OnHeader);
    set(CURLOPT_PREREQFUNCTION, &Reply::OnRequestStart);
    set(CURLOPT_XFERINFOFUNCTION, &Reply::OnProgress);
    set(CURLOPT_NOPROGRESS, 0L);
    if (!user.empty() || !password.empty()) {
        // More than one method allowed: libcurl first sends the request without credentials and
        // answers only a server's challenge, with the strongest method that the server offers.
        const std::string userUtf8 = Utf16ToUtf8(user);
        const std::string passwordUtf8 = Utf16ToUtf8(password);
        set(CURLOPT_USERNAME, userUtf8.c_str());
        set(CURLOPT_PASSWORD, passwordUtf8.c_str());
        set(CURLOPT_HTTPAUTH, static_cast<unsigned long>(CURLAUTH_ANY));
    }
    if (!ok)
        return;
    m_pImpl->connection = std::move(handle);
    m_pImpl->baseUrl = std::move(base);
}

bool CHttpTransport::IsOpen() const {
    return m_pImpl->connection != nullptr;
}

void CHttpTransport::Close() {
    m_pImpl->connection.reset();
    m_pImpl->baseUrl.clear();
}

void CHttpTransport::Cancel() {
    m_pImpl->cancelled = true;
    if (m_pImpl->multi)
        Curl()->multi_wakeup(m_pImpl->multi.get());
}

bool CHttpTransport::IsCancelled() const {
    return m_pImpl->cancelled.load();
}

void CHttpTransport::SetDeadline(std::chrono::steady_clock::time_point deadline) {
    m_pImpl->deadline = deadline;
}

HTTP_REPLY CHttpTransport::PostForm(std::u16string_view path, std::u16string_view form, Headers headers) {
    HTTP_REPLY out;
    if (IsCancelled()) {
        out.code = CGI_CANCELLED;
        return out;
    }
    if (!IsOpen())
        return out;
    const std::string body = Utf16ToUtf8(form);
    // The body must fit the limit together with its closing zero; a form that does not is refused
    // rather than sent cut short.
    if (body.size() >= kBodyLimit)
        return out;
    Reply reply;
    out.code = m_pImpl->Perform(true, path, body, headers, reply);
    if (out.code != CGI_OK)
        return out;
    curl_header* header = nullptr;
    if (Curl()->easy_header(m_pImpl->connection.get(), "Location", 0, CURLH_HEADER, -1, &header) == CURLHE_OK)
        out.location = Utf8ToUtf16(header->value);
    return out;
}

HTTP_REPLY CHttpTransport::GetText(std::u16string_view path, Headers headers) {
    HTTP_REPLY out;
    if (IsCancelled()) {
        out.code = CGI_CANCELLED;
        return out;
    }
    if (!IsOpen())
        return out;
    Reply reply;
    out.code = m_pImpl->Perform(false, path, {}, headers, reply);
    if (out.code != CGI_OK)
        return out;
    const std::string_view body(reply.body);
    out.text = Utf8ToUtf16(body.substr(0, body.find('\0')));
    return out;
}
