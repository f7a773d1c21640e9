#include "ui/main/CUiThreadGate.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <chrono>
#include <thread>

CUiThreadGate::CUiThreadGate(QObject* parent) : QObject(parent) {}

bool CUiThreadGate::Run(const std::function<void()>& call) {
    if (QThread::currentThread() == thread()) {
        if (m_closed.load()) {
            return false;
        }
        call();
        return true;
    }
    // Counting in before looking at the flag pairs with Close, which sets the flag before it looks
    // at the count: a worker either sees the gate closed or is waited for.
    m_inFlight.fetch_add(1);
    if (m_closed.load()) {
        m_inFlight.fetch_sub(1);
        return false;
    }
    bool ran = false;
    QMetaObject::invokeMethod(
        this,
        [this, &call, &ran] {
            if (!m_closed.load()) {
                call();
                ran = true;
            }
        },
        Qt::BlockingQueuedConnection);
    m_inFlight.fetch_sub(1);
    return ran;
}

bool CUiThreadGate::Post(std::function<void()> call) {
    // Counted in while posting, as in Run: Close then waits until the call is in the queue, where
    // the closed flag stops it.
    m_inFlight.fetch_add(1);
    if (m_closed.load()) {
        m_inFlight.fetch_sub(1);
        return false;
    }
    QMetaObject::invokeMethod(
        this,
        [this, queued = std::move(call)] {
            if (!m_closed.load()) {
                queued();
            }
        },
        Qt::QueuedConnection);
    m_inFlight.fetch_sub(1);
    return true;
}

void CUiThreadGate::Close() {
    {
        std::lock_guard<std::mutex> guard(m_waitLock);
        m_closed.store(true);
    }
    m_closing.notify_all();
    // A worker inside Run has posted its call, or is about to; delivering the posted calls (which
    // now do nothing) releases it. This takes as long as a worker needs to post, not a search pass.
    while (m_inFlight.load() > 0) {
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        std::this_thread::yield();
    }
}

void CUiThreadGate::WaitUnlessClosed(int ms) {
    std::unique_lock<std::mutex> guard(m_waitLock);
    m_closing.wait_for(guard, std::chrono::milliseconds(ms > 0 ? ms : 0), [this] { return m_closed.load(); });
}
