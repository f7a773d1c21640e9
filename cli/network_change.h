// What set-network and undo share once the device is found: the Setting dialog's steps (log in,
// open the settings, check the values, send them by the chosen path, journaled) and the main
// window's search after the change.
#pragma once

#include "cli/device_access.h"

#include <functional>
#include <string>

struct NETWORK_CHANGE {
    // The values to send, made from what the settings showed when they opened.
    std::function<NETWORK_VALUES(const SETTINGS_OPENING&)> values;
    std::string undoes; // the journal id of the change this one undoes
};

// Runs the change on the selected device of the pass. kExitOk once the device took it (the pass
// then holds the search made afterwards), else kExitFailed after a message on stderr. A multicast
// login or command that other answers of the pass could take too is refused: nothing is sent and
// nothing journaled. The new
// journal entry's id in `journalId` once the change was sent.
int RunNetworkChange(CDevicePass& pass, const DEVICE_RECORD& device, const std::u16string& user,
                     const std::u16string& password, const NETWORK_CHANGE& change, std::string& journalId);

// The pass's devices, one "ip<TAB>mac" line each.
void PrintRows(CDevicePass& pass);
