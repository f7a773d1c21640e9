// The network settings as a device reports them through get_info_nvr.cgi.
#pragma once

#include <string>

struct NETWORK_INFO {
    std::u16string strHostName;
    bool bStatic = false; // true exactly when the protocol value is "Static IP"
    std::u16string strIpAddress;
    std::u16string strSubnetMask;
    std::u16string strDefaultGateway;
    std::u16string strPreferredDns;
    std::u16string strAlternateDns;
};
