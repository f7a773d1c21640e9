#include "commands/CNetworkCommand.h"

#include "commands/command_packets.h"

CNetworkCommand::~CNetworkCommand() {
    StopAndWait();
}

void CNetworkCommand::OnReply(const DEVICE_RECORD&, bool) {
    // The first answer of a run decides; a rejection is not told apart from an acceptance.
    if (++m_nReplies > 1)
        return;
    for (ICommandObserver* observer : ObserverSnapshot()) {
        // Each step is skipped once the window has detached itself.
        if (!CallObserver(observer, [](ICommandObserver& o) { o.StartSearch(); }))
            continue;
        if (!CallObserver(observer, [](ICommandObserver& o) { o.WaitProcessingEvents(kSearchAgainAfterMs); }))
            continue;
        CallObserver(observer, [](ICommandObserver& o) { o.StartSearch(); });
    }
}

size_t CNetworkCommand::BuildRequest(const LOCAL_ADAPTER&, std::span<uint8_t> buffer,
                                     const DEVICE_RECORD& target) {
    return wipcf::EncodeNetworkRequest(target, buffer);
}

bool CNetworkCommand::ParseReply(std::span<const uint8_t> datagram, DEVICE_RECORD& record) {
    return wipcf::ParseCommandReply(datagram, wipcf::kNetworkAccepted, record.Status);
}

void CNetworkCommand::ResetReplies() {
    m_nReplies = 0;
}

std::vector<in_addr_t> CNetworkCommand::ReplySenders(const DEVICE_RECORD& target) const {
    return wipcf::CommandReplySenders(target, true);
}
