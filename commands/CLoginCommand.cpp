#include "commands/CLoginCommand.h"

#include "commands/command_packets.h"

CLoginCommand::CLoginCommand() : CMulticastCommand({wipcf::EncodeAuthRequest, wipcf::kAuthAccepted, false}) {}

CLoginCommand::~CLoginCommand() {
    StopAndWait();
}

void CLoginCommand::Settle(const DEVICE_RECORD& record, bool success) {
    ForEachObserver([&](ICommandObserver& observer) { observer.OnAuthResult(record, success ? 1 : 0); });
}
