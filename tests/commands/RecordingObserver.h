// Observers of device commands for tests: one records every call, in order, from any thread; one
// tells when it is destroyed.
#pragma once

#include "commands/ICommandObserver.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

class RecordingObserver : public ICommandObserver {
public:
    void OnAnswer(const DEVICE_RECORD& record, bool accepted) override {
        Record(accepted ? "answer:1" : "answer:0", &record);
    }

    std::vector<std::string> Calls() const {
        std::lock_guard lock(m_lock);
        return m_calls;
    }
    DEVICE_RECORD LastRecord() const {
        std::lock_guard lock(m_lock);
        return m_last;
    }
    // Waits until at least `count` calls were made; false when the time ran out.
    bool WaitForCalls(size_t count, std::chrono::milliseconds timeout) const {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, timeout, [&] { return m_calls.size() >= count; });
    }

private:
    void Record(std::string call, const DEVICE_RECORD* record) {
        std::lock_guard lock(m_lock);
        m_calls.push_back(std::move(call));
        if (record)
            m_last = *record;
        m_changed.notify_all();
    }

    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::vector<std::string> m_calls;
    DEVICE_RECORD m_last;
};

// Sets the flag when it is destroyed: an observer that a command owns goes with the command.
class GoneFlagObserver : public ICommandObserver {
public:
    explicit GoneFlagObserver(bool& gone) : m_gone(gone) {}
    ~GoneFlagObserver() override { m_gone = true; }
    void OnAnswer(const DEVICE_RECORD&, bool) override {}

private:
    bool& m_gone;
};
