/*
 * Runs passes on worker threads and holds what they share with the controlling thread: the stop
 * signal, the observers and the settings. StartWorker counts a worker in and the worker counts
 * itself out, both under m_workerLock, and the waits here are for that count to reach zero.
 * Settings are replaced as whole shared objects, so a pass keeps the one it fetched while a setter
 * installs another.
 */
#include "discovery/CSearch.h"

#include "discovery/local_adapters.h"

#include <algorithm>
#include <system_error>

CSearch::CSearch(std::u16string name)
    : m_name(std::move(name)), m_brands(std::make_shared<const CBrandMatcher>()) {}

void CSearch::Stop() {
    // The flag is set before the signal, so a worker that wakes finds it set.
    m_bStop.store(true);
    m_stopWake.Signal();
}

// Belongs before StartWorker: a signal left over from the last Stop would end the new pass's waits
// at once.
void CSearch::ClearStop() {
    m_bStop.store(false);
    m_stopWake.Clear();
}

void CSearch::AddObserver(IObserver* observer) {
    if (!observer)
        return;
    std::lock_guard guard(m_observerLock);
    if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void CSearch::SetBrandList(std::vector<std::u16string> brands) {
    auto matcher = std::make_shared<const CBrandMatcher>(std::move(brands));
    std::lock_guard guard(m_settingsLock);
    m_brands = std::move(matcher);
}

std::vector<std::u16string> CSearch::GetBrandList() const {
    return Brands()->Brands();
}

void CSearch::SetTraceSink(TraceSink sink) {
    // An empty sink is stored as null, so users need to test only the pointer before calling it.
    auto shared = sink ? std::make_shared<const TraceSink>(std::move(sink)) : nullptr;
    std::lock_guard guard(m_settingsLock);
    m_trace = std::move(shared);
}

void CSearch::DetachAndWait() {
    {
        std::lock_guard guard(m_observerLock);
        m_observers.clear();
    }
    Stop();
    std::vector<std::jthread> workers;
    {
        std::unique_lock lock(m_workerLock);
        m_idle.wait(lock, [&] { return m_nRunning.load() == 0; });
        workers.swap(m_workers);
    }
    // Each has passed its last step; joining them is immediate.
    workers.clear();
}

bool CSearch::WaitIdleUntil(std::chrono::steady_clock::time_point deadline, std::stop_token interrupt) {
    std::unique_lock lock(m_workerLock);
    return m_idle.wait_until(lock, interrupt, deadline, [&] { return m_nRunning.load() == 0; });
}

bool CSearch::StartWorker(std::function<void()> pass) {
    // Held until the count is raised below, so a pass that ends at once cannot lower it first.
    std::lock_guard lock(m_workerLock);
    // The workers of passes that have all ended are joined here, at once.
    if (m_nRunning.load() == 0)
        m_workers.clear();
    try {
        m_workers.emplace_back([this, pass = std::move(pass)] {
            pass();
            // The worker's last touch of the search: DetachAndWait goes ahead once the count drops.
            {
                // Without the lock, the count could drop between a waiter's check and its sleep,
                // and the notification would be missed.
                std::lock_guard end(m_workerLock);
                m_nRunning.fetch_sub(1, std::memory_order_release);
            }
            m_idle.notify_all();
        });
    } catch (const std::system_error&) {
        return false;
    }
    m_nRunning.fetch_add(1);
    return true;
}

// Null marks the end of the list, so observers can be walked by index without holding the lock
// while one is called.
IObserver* CSearch::ObserverAt(size_t index) const {
    std::lock_guard guard(m_observerLock);
    return index < m_observers.size() ? m_observers[index] : nullptr;
}

std::shared_ptr<const CBrandMatcher> CSearch::Brands() const {
    std::lock_guard guard(m_settingsLock);
    return m_brands;
}

std::shared_ptr<const CSearch::TraceSink> CSearch::GetTraceSink() const {
    std::lock_guard guard(m_settingsLock);
    return m_trace;
}

size_t CSearch::EnumerateAdapters(LocalAdapterList& list) {
    // m_workAdapter is shared by the workers of this search, so they enumerate one at a time.
    std::lock_guard guard(m_workLock);
    return EnumerateLocalAdapters(list, m_workAdapter);
}
