// Carries calls from worker threads to the thread that owns the gate (the window's thread), either
// making the caller wait until the call has run there (Run) or not (Post). Closing the gate makes
// every later call a no-op and releases the callers already waiting, so a window can go away while
// workers still run.
#pragma once

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

class CUiThreadGate : public QObject {
    Q_OBJECT
public:
    explicit CUiThreadGate(QObject* parent = nullptr);

    // Runs `call` on the gate's thread and returns once it has run. On the gate's own thread the call
    // runs at once. False, and `call` not run, once the gate is closed.
    bool Run(const std::function<void()>& call);
    // Queues `call` to run on the gate's thread's event loop, from any thread, and returns at once.
    // False, and `call` never run, once the gate is closed; a call queued before Close does not run.
    bool Post(std::function<void()> call);

    // On the gate's thread: no call runs from now on; returns when no worker is inside Run any more.
    void Close();
    bool IsClosed() const { return m_closed.load(); }
    // Off the gate's thread: sleeps `ms` milliseconds, or less when the gate closes meanwhile.
    void WaitUnlessClosed(int ms);

private:
    std::atomic<bool> m_closed{false};
    std::atomic<int> m_inFlight{0};
    std::mutex m_waitLock;
    std::condition_variable m_closing;
};
