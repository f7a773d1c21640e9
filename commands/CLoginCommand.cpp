#include "commands/CLoginCommand.h"

#include "commands/command_packets.h"

CLoginCommand::~CLoginCommand() {
    StopAndWait();
}

void CLoginCommand::OnReply(const DEVICE_RECORD& record, bool success) {
    // The first answer of a run decides; later ones are parsed and dropped.
    if (++m_nReplies > 1)
        return;
    ForEachObserver([&](ICommandObserver& observer) { observer.OnAuthResult(record, success ? 1 : 0); });
}

size_t CLoginCommand::BuildRequest(const LOCAL_ADAPTER&, std::span<uint8_t> buffer,
                                   const DEVICE_RECORD& target) {
    return wipcf::EncodeAuthRequest(target, buffer);
}

bool CLoginCommand::ParseReply(std::span<const uint8_t> datagram, DEVICE_RECORD& record) {
    return wipcf::ParseCommandReply(datagram, wipcf::kAuthAccepted, record.Status);
}

void CLoginCommand::ResetReplies() {
    m_nReplies = 0;
}

std::vector<in_addr_t> CLoginCommand::ReplySenders(const DEVICE_RECORD& target) const {
    return wipcf::CommandReplySenders(target, false);
}
