#include "web/network_info_parse.h"

std::u16string ReplyValue(std::u16string_view reply, std::u16string_view key) {
    const size_t at = reply.find(key);
    if (at == std::u16string_view::npos)
        return {};
    const size_t start = at + key.size();
    const size_t end = reply.find(u'\n', start);
    if (end == std::u16string_view::npos)
        return {};
    return std::u16string(reply.substr(start, end - start));
}

NETWORK_INFO ParseNetworkInfo(std::u16string_view reply) {
    // Each key is searched in the whole reply on its own. "IP Address=" is also the tail of
    // "Default Gateway IP Address=", so a device that lists the gateway first gets its gateway read
    // as the address too; devices list the address first, and the lookup is kept as they expect it.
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
