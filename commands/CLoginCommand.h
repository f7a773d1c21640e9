// The authentication command: asks the device whether a user name and password are valid. The
// device's first answer of a run reaches every observer's OnAuthResult once.
#pragma once

#include "commands/CMulticastCommand.h"

#include <atomic>

class CLoginCommand final : public CMulticastCommand {
public:
    CLoginCommand() = default;
    ~CLoginCommand() override;

    void OnReply(const DEVICE_RECORD& record, bool success) override;

protected:
    size_t BuildRequest(const LOCAL_ADAPTER& adapter, std::span<uint8_t> buffer,
                        const DEVICE_RECORD& target) override;
    bool ParseReply(std::span<const uint8_t> datagram, DEVICE_RECORD& record) override;
    void ResetReplies() override;
    std::vector<in_addr_t> ReplySenders(const DEVICE_RECORD& target) const override;

private:
    std::atomic<int> m_nReplies{0};
};
