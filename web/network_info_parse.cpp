#include "web/network_info_parse.h"

std::u16string ReplyValue(std::u16string_view reply, std::u16string_view key) {
    size_t lineStart = 0;
    while (lineStart <= reply.size()) {
        size_t lineEnd = reply.find(u'\n', lineStart);
        const bool lastLine = lineEnd == std::u16string_view::npos;
        if (lastLine)
            lineEnd = reply.size();
        std::u16string_view line = reply.substr(lineStart, lineEnd - lineStart);
        if (line.starts_with(key)) {
            line.remove_prefix(key.size());
            // CGI output commonly ends its lines with CR LF; the CR is line ending, not value. A
            // value that kept it would read "Static IP\r" as DHCP and write the CR back as host name.
            if (line.ends_with(u'\r'))
                line.remove_suffix(1);
            return std::u16string(line);
        }
        if (lastLine)
            break;
        lineStart = lineEnd + 1;
    }
    return {};
}

NETWORK_INFO ParseNetworkInfo(std::u16string_view reply) {
    // Keys only match at a line start, so "IP Address=" is never found inside the gateway's key and
    // the order in which a device lists its lines does not matter.
    NETWORK_INFO info;
    info.strHostName = ReplyValue(reply, u"Host Name=");
    info.bStatic = ReplyValue(reply, u"Internet Protocol=") == u"Static IP";
    info.strIpAddress = ReplyValue(reply, u"IP Address=");
    info.strSubnetMask = ReplyValue(reply, u"Sub Mask=");
    info.strDefaultGateway = ReplyValue(reply, u"Default Gateway IP Address=");
    info.strPreferredDns = ReplyValue(reply, u"Primary Domain Name Server=");
    info.strAlternateDns = ReplyValue(reply, u"Secondary Domain Name Server=");
    return info;
}
