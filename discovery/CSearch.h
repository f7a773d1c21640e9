// State and bookkeeping shared by every kind of search: name, observers, brand list, the stop flag,
// the count of running workers and the work entry of the adapter enumeration.
//
// Threads and locks. A search is driven by its owner's thread (the window, the CLI) and runs one
// worker per Start. The observer list has a lock of its own, m_observerLock, held only for list
// operations and never while an observer runs; the notification lock of the concrete search is
// taken by workers only. So the owner never waits for a lock that a worker holds while it sits in
// IObserver::Notify. Destruction detaches every observer, sets the stop flag and joins the workers;
// it returns once each worker's current notification has returned, because a worker checks the
// stop flag after every notification and every wait of at most 100 ms. An observer that hands
// the record to the owner's thread and waits for it there must therefore be released before the
// owner destroys the search (the main window closes its thread gate first, which makes every
// waiting and later hand-off return at once). No observer is called after the destructor returned,
// so an observer only has to outlive the search.
#pragma once

#include "discovery/CBrandMatcher.h"
#include "discovery/CWakeEvent.h"
#include "discovery/ISearch.h"
#include "discovery/LOCAL_ADAPTER.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CSearch : public ISearch {
public:
    // Receives the diagnostic trace lines; called on worker threads.
    using TraceSink = std::function<void(const std::u16string&)>;

    CSearch(const CSearch&) = delete;
    CSearch& operator=(const CSearch&) = delete;

    void Stop() override;
    void AddObserver(IObserver* observer) override;
    std::u16string GetName() const override { return m_name; }
    int32_t GetThreadCount() const override { return m_nRunning.load(std::memory_order_acquire); }
    // Woken by the last worker as it counts itself out.
    bool WaitIdleUntil(std::chrono::steady_clock::time_point deadline, std::stop_token interrupt) override;
    using ISearch::WaitIdleUntil;
    void SetBrandList(std::vector<std::u16string> brands) override;
    std::vector<std::u16string> GetBrandList() const;
    // No sink (the default) means no trace at all.
    void SetTraceSink(TraceSink sink);

protected:
    explicit CSearch(std::u16string name);
    ~CSearch() override = default;

    // The destructor of the most derived search calls this first, while its hooks still exist:
    // detaches every observer, asks the workers to stop and joins them.
    void DetachAndWait();
    // Runs `pass` on a new worker owned by the search, counted in GetThreadCount until it returns.
    // False when no thread could be made.
    bool StartWorker(std::function<void()> pass);

    // The observer at this place of the list, or null past its end. Read one at a time under the
    // observer lock, so a list cleared meanwhile just ends the walk.
    IObserver* ObserverAt(size_t index) const;
    std::shared_ptr<const CBrandMatcher> Brands() const;
    // The trace sink, or null when there is none (so a caller builds no line for nobody).
    std::shared_ptr<const TraceSink> GetTraceSink() const;
    // Lists the adapters with the search's work entry, which workers share one at a time.
    size_t EnumerateAdapters(LocalAdapterList& list);
    // A new pass may run: the stop flag and its wake-up are cleared.
    void ClearStop();
    // Signalled by Stop (and by DetachAndWait): a worker's wait for replies polls it too, so a stop
    // ends the wait at once rather than at the end of the wait's slice.
    const CWakeEvent& StopWake() const { return m_stopWake; }

    std::u16string m_name;
    std::atomic<bool> m_bStop{false};

private:
    CWakeEvent m_stopWake;
    // Changed under m_workerLock, read without it.
    std::atomic<int32_t> m_nRunning{0};
    std::mutex m_workerLock;
    std::condition_variable_any m_idle;
    std::vector<std::jthread> m_workers;
    mutable std::mutex m_observerLock;
    std::vector<IObserver*> m_observers;
    mutable std::mutex m_settingsLock;
    std::shared_ptr<const CBrandMatcher> m_brands;
    std::shared_ptr<const TraceSink> m_trace;
    std::mutex m_workLock;
    LOCAL_ADAPTER m_workAdapter;
};
