// What a device command needs from the main window. The window implements it; tests implement it
// with a recording observer.
#pragma once

#include "discovery/DEVICE_RECORD.h"

#include <cstdint>

// Every call comes from a command's worker thread. An implementation that owns widgets carries the
// call to its window thread and returns when the window has handled it; the worker waits meanwhile.
//
// Detaching (IDeviceCommand::RemoveObserver, or DetachCommandObserver for every command at once) waits for
// a call that is under way, and while it waits it keeps calling WaitProcessingEvents on the
// detaching thread. A window that detaches on its own thread therefore still takes the call it is
// waiting for and cannot deadlock; once it is closing it should drop such late calls instead of
// acting on them. After detaching returns, no call reaches the observer again.
class ICommandObserver {
public:
    virtual ~ICommandObserver() = default;

    // The authentication command's answer, for the first reply of a run only. The low byte of
    // `result` is 1 when the device accepted the user name and password.
    virtual void OnAuthResult(DEVICE_RECORD record, int32_t result) = 0;
    // Clears the device list and runs one more search pass; the network command calls it when the
    // device has answered, so that the list shows the device under its new address.
    virtual void StartSearch() = 0;
    // Waits `ms` milliseconds while the window's messages keep being dispatched; ends at once when
    // the window is closing.
    virtual void WaitProcessingEvents(int ms) = 0;
    // A run of the command has ended its listening period, answered or not; `lastRun` when no other
    // run of that command is still listening.
    virtual void OnRunEnded(bool /*lastRun*/) {}
};
