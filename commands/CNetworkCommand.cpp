/*
 * Configures the multicast transport to accept answers from the new static address too.
 */
#include "commands/CNetworkCommand.h"

#include "commands/command_packets.h"

CNetworkCommand::CNetworkCommand()
    : CMulticastCommand({wipcf::EncodeNetworkRequest, wipcf::kNetworkAccepted, true}) {}

CNetworkCommand::~CNetworkCommand() {
    StopAndWait();
}
