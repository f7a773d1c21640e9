// What a device command tells the parts that wait for it: the device's answer and the end of a run.
// The Setting flow, the batch, the CLI and their search-again policy implement it; tests implement
// it with a recording observer.
#pragma once

#include "discovery/DEVICE_RECORD.h"

// Every call comes from a command's worker thread and must return promptly: an implementation that
// owns widgets posts what it has to do to its own thread instead of waiting for that thread.
//
// Detaching (IDeviceCommand::RemoveObserver, or DetachCommandObserver for every command at once)
// waits for a call into the observer that is under way; since no call waits for another thread,
// that wait is short and never deadlocks. After detaching returns, no call reaches the observer
// again.
class ICommandObserver {
public:
    virtual ~ICommandObserver() = default;

    // The device's first answer of a run, for the login and the network command alike; `accepted`
    // when its status code means success. The network command's device may already have moved.
    virtual void OnAnswer(const DEVICE_RECORD& record, bool accepted) = 0;
    // A run of the command has ended its listening period, answered or not; `lastRun` when no other
    // run of that command is still listening.
    virtual void OnRunEnded(bool /*lastRun*/) {}
};
