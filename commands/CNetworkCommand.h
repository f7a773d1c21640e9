// The network-configuration command: tells the device to take DHCP or static settings. Whatever
// the device's first answer of a run says, every observer then searches, waits five seconds and
// searches again, so that the list shows the device under its new address.
#pragma once

#include "commands/CMulticastCommand.h"

class CNetworkCommand final : public CMulticastCommand {
public:
    // The pause between the two searches after the device answered.
    static constexpr int kSearchAgainAfterMs = 5000;

    CNetworkCommand();
    ~CNetworkCommand() override;

protected:
    void Settle(const DEVICE_RECORD& record, bool success) override;
};
