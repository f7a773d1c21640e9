#include "web/CCgiSession.h"

#include "web/form_encoding.h"
#include "web/network_info_parse.h"

namespace {

constexpr std::u16string_view kLoginPath = u"/login.cgi/cgi_main.cgi";
constexpr std::u16string_view kCgiPath = u"/cgi-bin/cgi_main.cgi";
constexpr std::u16string_view kInfoPath = u"/cgi-bin/cgi_main.cgi?cgiName=get_info_nvr.cgi&group=Network";
// lan.cgi's page parameter is a percent-encoded backslash before the page name: devices expect
// exactly these bytes, so the fixed part is sent as written and only the values are encoded.
constexpr std::u16string_view kLanFormStart = u"cgiName=lan.cgi&page=%5Ccfg_network_info.htm&hostname=";

// The request headers, in this order. The GET's Accept really says "applicatiion": devices have
// always been sent it that way, so it is kept.
constexpr const char* kPostHeaders[] = {
    "Connection: Keep-Alive",
    "Accept: text/html, application/xhtml+xml, */*",
    "Content-Type: Application/x-www-form-urlencoded",
};
constexpr const char* kGetHeaders[] = {
    "Connection: Keep-Alive",
    "Accept: text/html, applicatiion/xhtml+xml, */*",
};

} // namespace

int CCgiSession::PostForm(std::u16string_view path, std::u16string_view form, std::u16string* location) {
    HTTP_REPLY reply = m_http.PostForm(path, form, kPostHeaders);
    if (location)
        *location = std::move(reply.location);
    return reply.code;
}

int CCgiSession::Login(std::u16string_view user, std::u16string_view password) {
    std::u16string form = u"cgiName=login.cgi&userName=";
    form += FormEncode(user);
    form += u"&userPasswd=";
    form += FormEncode(password);
    std::u16string location;
    const int code = PostForm(kLoginPath, form, &location);
    if (code != CGI_OK)
        return code;
    // The device tells the outcome by where it sends the browser: back to its login page, or on
    // to its index page. Anything else, an absolute URL included, is not understood.
    if (location == u"/login.htm")
        return CGI_UNAUTHORIZED;
    if (location == u"/index.htm")
        return CGI_OK;
    return CGI_ERROR;
}

int CCgiSession::SetNetworkDhcp(std::u16string_view hostName) {
    std::u16string form(kLanFormStart);
    form += FormEncode(hostName);
    form += u"&addressAssignType=2";
    return PostForm(kCgiPath, form);
}

int CCgiSession::SetNetworkStatic(std::u16string_view hostName, std::u16string_view ipAddress,
                                  std::u16string_view subnetMask, std::u16string_view defaultGateway,
                                  std::u16string_view preferredDns, std::u16string_view alternateDns) {
    std::u16string form(kLanFormStart);
    form += FormEncode(hostName);
    form += u"&addressAssignType=1&ipAddress=";
    form += FormEncode(ipAddress);
    form += u"&subnetMask=";
    form += FormEncode(subnetMask);
    form += u"&defaultGatewayAddress=";
    form += FormEncode(defaultGateway);
    form += u"&server0=";
    form += FormEncode(preferredDns);
    form += u"&server1=";
    form += FormEncode(alternateDns);
    return PostForm(kCgiPath, form);
}

int CCgiSession::GetNetworkInfo(NETWORK_INFO& info) {
    if (!m_http.IsOpen())
        return CGI_ERROR;
    const HTTP_REPLY reply = m_http.GetText(kInfoPath, kGetHeaders);
    info = ParseNetworkInfo(reply.text);
    return reply.code;
}
