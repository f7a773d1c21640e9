// The bookkeeping every device command shares: its observers and its stop flag.
#pragma once

#include "commands/IDeviceCommand.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

class CDeviceCommand : public IDeviceCommand {
public:
    void AddObserver(ICommandObserver* observer) override;
    void RemoveObserver(ICommandObserver* observer) override;
    void Stop() override;
    bool IsStopped() const override;

protected:
    // Calls `call` on every observer in registration order, skipping one that was detached
    // meanwhile. The list lock is not held during a call: the window may take its time, add
    // observers or detach others.
    void ForEachObserver(const std::function<void(ICommandObserver&)>& call);
    // The observers in registration order, for a reaction of several calls per observer.
    std::vector<ICommandObserver*> ObserverSnapshot();
    // Runs one call into an observer unless it has been detached; false when skipped.
    bool CallObserver(ICommandObserver* observer, const std::function<void(ICommandObserver&)>& call);
    // Drops every observer without calling any (process shutdown: windows may already be gone).
    void DropObservers();

    std::atomic<bool> m_bStop{false};

private:
    std::mutex m_observerLock;
    std::vector<ICommandObserver*> m_observers;
    // Observers with a call under way, once per call.
    std::vector<ICommandObserver*> m_calling;
};
