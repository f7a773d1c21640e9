// The device command interface: one request multicast on every local adapter, then a listening
// period in which the device's first answer decides the outcome.
#pragma once

#include "commands/ICommandObserver.h"
#include "discovery/DEVICE_RECORD.h"

#include <memory>
#include <thread>

class ICommandContext;

class IDeviceCommand {
public:
    virtual ~IDeviceCommand() = default;

    // Appends the observer unless it is already registered.
    virtual void AddObserver(ICommandObserver* observer) = 0;
    // Appends an observer that belongs to this command: it lives as long as the command, for what
    // must hear the answer after whoever started the run has gone.
    virtual void AddOwnedObserver(std::unique_ptr<ICommandObserver> observer) = 0;
    // Copies what the request needs from the context's current device and starts one run on a new
    // worker thread. False, with nothing started, when there is no current device, when the thread
    // cannot be made, or once the process is shutting its commands down.
    virtual bool Start() = 0;
    // Ends the listening period of every running worker at once; does not wait for them.
    virtual void Stop() = 0;
    virtual bool IsStopped() const = 0;
    // The id of the most recent run's worker (a default id before the first run).
    virtual std::thread::id GetThreadHandle() const = 0;
    // The command's reaction to the device's answer; `success` when its code means success.
    virtual void OnReply(const DEVICE_RECORD& record, bool success) = 0;
    virtual void SetContext(ICommandContext* context) = 0;
    // Takes the observer off the list. Waits for a call into it that is under way (see
    // ICommandObserver); afterwards this command never calls it again.
    virtual void RemoveObserver(ICommandObserver* observer) = 0;
};
