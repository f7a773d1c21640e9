// The network-configuration command: tells the device to take DHCP or static settings. The
// device's first answer of a run reaches every observer's OnAnswer once; what follows it (searching
// for the device under its new address) is the caller's.
#pragma once

#include "commands/CMulticastCommand.h"

class CNetworkCommand final : public CMulticastCommand {
public:
    CNetworkCommand();
    ~CNetworkCommand() override;
};
