#include "commands/CDeviceCommand.h"

#include <algorithm>

namespace {
// How long a detaching thread lets its messages flow before it looks at the pending calls again.
constexpr int kDetachPumpMs = 10;
} // namespace

void CDeviceCommand::AddObserver(ICommandObserver* observer) {
    if (!observer)
        return;
    std::lock_guard lock(m_observerLock);
    if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void CDeviceCommand::RemoveObserver(ICommandObserver* observer) {
    std::unique_lock lock(m_observerLock);
    std::erase(m_observers, observer);
    // A call under way may be waiting for this very thread (a window detaching on its own thread
    // while a worker waits for it to handle a result), so the wait keeps the thread's messages
    // flowing instead of blocking it.
    while (std::find(m_calling.begin(), m_calling.end(), observer) != m_calling.end()) {
        lock.unlock();
        observer->WaitProcessingEvents(kDetachPumpMs);
        lock.lock();
    }
}

void CDeviceCommand::Stop() {
    m_bStop = true;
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

bool CDeviceCommand::CallObserver(ICommandObserver* observer,
                                  const std::function<void(ICommandObserver&)>& call) {
    {
        std::lock_guard lock(m_observerLock);
        if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
            return false;
        m_calling.push_back(observer);
    }
    struct CallEnd {
        CDeviceCommand& self;
        ICommandObserver* observer;
        ~CallEnd() {
            std::lock_guard lock(self.m_observerLock);
            self.m_calling.erase(std::find(self.m_calling.begin(), self.m_calling.end(), observer));
        }
    } end{*this, observer};
    call(*observer);
    return true;
}

void CDeviceCommand::DropObservers() {
    std::lock_guard lock(m_observerLock);
    m_observers.clear();
}
