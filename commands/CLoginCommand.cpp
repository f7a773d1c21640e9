#include "commands/CBCMulticastAuth.h"

#include "commands/command_packets.h"

CBCMulticastAuth::~CBCMulticastAuth() {
    StopAndWait();
}

void CBCMulticastAuth::OnReply(const DEVICE_RECORD& record, bool success) {
    // The first answer of a run decides; later ones are parsed and dropped.
    if (++m_nReplies > 1)
        return;
    ForEachObserver([&](ICommandObserver& observer) { observer.OnAuthResult(record, success ? 1 : 0); });
}

size_t CBCMulticastAuth::BuildRequest(const LOCAL_ADAPTER&, std::span<uint8_t> buffer,
                                      const DEVICE_RECORD& target) {
    return wipcf::EncodeAuthRequest(target, buffer);
}

bool CBCMulticastAuth::ParseReply(std::span<const uint8_t> datagram, DEVICE_RECORD& record) {
    return wipcf::ParseCommandReply(datagram, wipcf::kAuthAccepted, record.Status);
}

void CBCMulticastAuth::ResetReplies() {
    m_nReplies = 0;
}

std::vector<in_addr_t> CBCMulticastAuth::ReplySenders(const DEVICE_RECORD& target) const {
    return wipcf::CommandReplySenders(target, false);
}
