/*
 * Gives the multicast transport its authentication encoder and success code.
 */
#include "commands/CLoginCommand.h"

#include "commands/command_packets.h"

CLoginCommand::CLoginCommand() : CMulticastCommand({wipcf::EncodeAuthRequest, wipcf::kAuthAccepted, false}) {}

CLoginCommand::~CLoginCommand() {
    StopAndWait();
}
