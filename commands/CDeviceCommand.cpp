/*
 * Keeps the observer list and the stop flag that callers and worker threads share. A notification
 * round walks a snapshot of the list, and CallObserver looks each entry up again under
 * m_observerLock before calling it with the lock released. Calls under way stand in m_calling,
 * which RemoveObserver waits on.
 */
#include "commands/CDeviceCommand.h"

#include <algorithm>

void CDeviceCommand::AddObserver(ICommandObserver* observer) {
    if (!observer)
        return;
    std::lock_guard lock(m_observerLock);
    if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void CDeviceCommand::AddOwnedObserver(std::unique_ptr<ICommandObserver> observer) {
    if (!observer)
        return;
    ICommandObserver* added = observer.get();
    {
        std::lock_guard lock(m_observerLock);
        m_owned.push_back(std::move(observer));
    }
    // The scope above has released m_observerLock by now; AddObserver takes the same non-recursive
    // mutex.
    AddObserver(added);
}

void CDeviceCommand::RemoveObserver(ICommandObserver* observer) {
    std::unique_lock lock(m_observerLock);
    // Erased before the wait, so no new call can begin while the ones under way finish.
    std::erase(m_observers, observer);
    // Observer calls return promptly (see ICommandObserver), so this wait is short.
    m_callEnded.wait(lock, [this, observer] {
        return std::find(m_calling.begin(), m_calling.end(), observer) == m_calling.end();
    });
}

void CDeviceCommand::Stop() {
    // Set before the signal, so a worker woken by it already sees the stop.
    m_bStop = true;
    m_stopWake.Signal();
}

void CDeviceCommand::ClearStop() {
    m_bStop = false;
    m_stopWake.Clear();
}

bool CDeviceCommand::IsStopped() const {
    return m_bStop;
}

void CDeviceCommand::ForEachObserver(const std::function<void(ICommandObserver&)>& call) {
    for (ICommandObserver* observer : ObserverSnapshot())
        CallObserver(observer, call);
}

std::vector<ICommandObserver*> CDeviceCommand::ObserverSnapshot() {
    std::lock_guard lock(m_observerLock);
    return m_observers;
}

void CDeviceCommand::CallObserver(ICommandObserver* observer,
                                  const std::function<void(ICommandObserver&)>& call) {
    {
        std::lock_guard lock(m_observerLock);
        if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
            return;
        m_calling.push_back(observer);
    }
    // Its destructor also runs when the call throws; otherwise the entry would stay in m_calling
    // and a detach would wait forever.
    struct CallEnd {
        CDeviceCommand& self;
        ICommandObserver* observer;
        ~CallEnd() {
            std::lock_guard lock(self.m_observerLock);
            // Removes one entry only: with two workers inside the same observer, the other's entry
            // remains and keeps a detach waiting.
            self.m_calling.erase(std::find(self.m_calling.begin(), self.m_calling.end(), observer));
            self.m_callEnded.notify_all();
        }
    } end{*this, observer};
    call(*observer);
}

void CDeviceCommand::DropObservers() {
    std::lock_guard lock(m_observerLock);
    m_observers.clear();
}
