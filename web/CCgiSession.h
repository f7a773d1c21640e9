// One user action's conversation with a device's web interface: its CGI calls (login, the network
// page, its settings) over one HTTP transport, so the login's cookie goes with the later calls.
//
// Used by one thread at a time, usually a worker; Cancel may come from any other thread and ends
// the call in flight at once. A deadline bounds the whole session however slowly a device trickles.
#pragma once

#include "web/CHttpTransport.h"
#include "web/NETWORK_INFO.h"
#include "web/cgi_codes.h"

#include <chrono>
#include <string_view>

class CCgiSession {
public:
    // Prepares the connection to the device's URL; see CHttpTransport::Open.
    void Open(std::u16string_view user, std::u16string_view password, std::u16string_view url) {
        m_http.Open(user, password, url);
    }
    void Close() { m_http.Close(); }
    void Cancel() { m_http.Cancel(); }
    bool IsCancelled() const { return m_http.IsCancelled(); }
    void SetDeadline(std::chrono::steady_clock::time_point deadline) { m_http.SetDeadline(deadline); }
    // The transport the calls run over, for a plain request on the session's connection.
    CHttpTransport& Transport() { return m_http; }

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
    int PostForm(std::u16string_view path, std::u16string_view form, std::u16string* location = nullptr);

    CHttpTransport m_http;
};
