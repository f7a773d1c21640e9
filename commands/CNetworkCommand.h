// The network-configuration command: tells the device to take DHCP or static settings. Whatever
// the device's first answer of a run says, every observer then searches, waits five seconds and
// searches again, so that the list shows the device under its new address.
#pragma once

#include "commands/CMulticastCommand.h"

#include <atomic>

class CNetworkCommand final : public CMulticastCommand {
public:
    // The pause between the two searches after the device answered.
    static constexpr int kSearchAgainAfterMs = 5000;

    CNetworkCommand() = default;
    ~CNetworkCommand() override;

    void OnReply(const DEVICE_RECORD& record, bool success) override;

protected:
    size_t BuildRequest(const LOCAL_ADAPTER& adapter, std::span<uint8_t> buffer,
                        const DEVICE_RECORD& target) override;
    bool ParseReply(std::span<const uint8_t> datagram, DEVICE_RECORD& record) override;
    void ResetReplies() override;
    // The device may already answer from the static address it is told to take.
    std::vector<in_addr_t> ReplySenders(const DEVICE_RECORD& target) const override;

private:
    std::atomic<int> m_nReplies{0};
};
