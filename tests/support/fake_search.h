// A search for window and dialog tests that sends nothing: it records what the window asks of it,
// hands the window what the test gives it, and can run a worker that reports one device again and
// again from a thread of its own, as the real search does under a burst of replies.
#pragma once

#include "discovery/ISearch.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <atomic>
#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class CFakeSearch final : public ISearch {
public:
    ~CFakeSearch() override {
        // The window's gate is closed by now: a worker waiting for it has been let go.
        m_stop.store(true);
        if (m_worker.joinable()) {
            m_worker.join();
        }
        if (destroyed) {
            destroyed->store(true);
        }
    }

    bool Start() override {
        ++starts;
        if (startTally) {
            ++*startTally;
        }
        if (repeatOnStart && !m_worker.joinable()) {
            RunWorker(*repeatOnStart);
        }
        return true;
    }
    void Stop() override {
        stops.fetch_add(1);
        if (stopEndsWorker) {
            m_stop.store(true);
        }
    }
    void AddObserver(IObserver* observer) override { observers.push_back(observer); }
    void NotifyObservers(DEVICE_RECORD& record) override {
        for (IObserver* observer : observers) {
            observer->Notify(record);
        }
    }
    std::u16string GetName() const override { return u"Fake"; }
    // A pass runs while the worker has not been joined; without a worker it ends as soon as the
    // window looks.
    int32_t GetThreadCount() const override { return m_worker.joinable() ? 1 : 0; }
    // Nothing here waits: the worker ends only when the test ends it, so the answer is known now.
    bool WaitIdleUntil(std::chrono::steady_clock::time_point, std::stop_token) override {
        return GetThreadCount() == 0;
    }
    void SetBrandList(std::vector<std::u16string> list) override { brands = std::move(list); }
    void SetAdapterNames(std::vector<std::string> names) override { adapters = std::move(names); }

    // Reports the record again and again from a worker thread until stopped.
    void RunWorker(DEVICE_RECORD record) {
        m_worker = std::thread([this, record]() mutable {
            while (!m_stop.load()) {
                NotifyObservers(record);
                notified.fetch_add(1);
            }
            m_ended.store(true);
        });
    }
    // On the window's thread, which keeps taking the worker's devices until it has ended: a worker
    // may be waiting for the window to make room for the next one.
    void StopWorker() {
        m_stop.store(true);
        if (m_worker.joinable()) {
            while (!m_ended.load()) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            }
            m_worker.join();
        }
    }

    // Set before the window takes the search.
    std::optional<DEVICE_RECORD> repeatOnStart; // the first Start runs a worker reporting it
    bool stopEndsWorker = false;                // Stop also ends the worker's reports
    int* startTally = nullptr;                  // counts the starts too, and outlives the search
    std::atomic<bool>* destroyed = nullptr;     // set once the search and its worker are gone

    int starts = 0;
    std::atomic<int> stops{0};
    std::atomic<int> notified{0};
    std::vector<IObserver*> observers;
    std::vector<std::u16string> brands;
    std::vector<std::string> adapters;

private:
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_ended{false};
    std::thread m_worker;
};
