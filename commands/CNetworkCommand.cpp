#include "commands/CNetworkCommand.h"

#include "commands/command_packets.h"

CNetworkCommand::CNetworkCommand()
    : CMulticastCommand({wipcf::EncodeNetworkRequest, wipcf::kNetworkAccepted, true}) {}

CNetworkCommand::~CNetworkCommand() {
    StopAndWait();
}

void CNetworkCommand::Settle(const DEVICE_RECORD&, bool) {
    // A rejection is not told apart from an acceptance.
    for (ICommandObserver* observer : ObserverSnapshot()) {
        // Each step is skipped once the window has detached itself.
        if (!CallObserver(observer, [](ICommandObserver& o) { o.StartSearch(); }))
            continue;
        if (!CallObserver(observer, [](ICommandObserver& o) { o.WaitProcessingEvents(kSearchAgainAfterMs); }))
            continue;
        CallObserver(observer, [](ICommandObserver& o) { o.StartSearch(); });
    }
}
