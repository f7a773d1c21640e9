// The bookkeeping every device command shares: its observers and its stop flag.
#pragma once

#include "commands/IDeviceCommand.h"
#include "discovery/CWakeEvent.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class CDeviceCommand : public IDeviceCommand {
public:
    void AddObserver(ICommandObserver* observer) override;
    void AddOwnedObserver(std::unique_ptr<ICommandObserver> observer) override;
    void RemoveObserver(ICommandObserver* observer) override;
    void Stop() override;
    bool IsStopped() const override;

protected:
    // Calls `call` on every observer in registration order, skipping one that was detached
    // meanwhile. The list lock is not held during a call: an observer may add observers or detach
    // others (never itself: its detach would wait for its own call).
    void ForEachObserver(const std::function<void(ICommandObserver&)>& call);
    // Drops every observer without calling any (process shutdown: windows may already be gone).
    void DropObservers();

    // A run may start: the stop flag and its wake-up are cleared.
    void ClearStop();

    std::atomic<bool> m_bStop{false};
    // Signalled by Stop: a worker's wait for the answer polls it too, so a stop ends the wait at once.
    CWakeEvent m_stopWake;

private:
    std::vector<ICommandObserver*> ObserverSnapshot();
    // Runs one call into an observer unless it has been detached.
    void CallObserver(ICommandObserver* observer, const std::function<void(ICommandObserver&)>& call);

    std::mutex m_observerLock;
    std::vector<ICommandObserver*> m_observers;
    // Observers with a call under way, once per call; a detach waits for theirs to end.
    std::vector<ICommandObserver*> m_calling;
    std::condition_variable m_callEnded;
    // Freed with the command, after its workers: DropObservers only stops calling them.
    std::vector<std::unique_ptr<ICommandObserver>> m_owned;
};
