/*
 * Passes devices between threads through two vectors: puts append to m_waiting under m_lock, and
 * Take swaps it whole into m_taken, which the taker walks without the lock. While m_lookDue is
 * set, further puts ask for no wake-up. The taker must therefore look again after a look that
 * applied something or left devices behind.
 */
#include "ui/main/CDeviceInbox.h"

#include <chrono>
#include <utility>

CDeviceInbox::Put CDeviceInbox::PutFromWorker(Device device) {
    std::unique_lock guard(m_lock);
    m_room.wait(guard, [this] { return m_waiting.size() < m_limit || m_closed; });
    if (m_closed) {
        return Put::Closed;
    }
    m_waiting.push_back(std::move(device));
    return std::exchange(m_lookDue, true) ? Put::Waiting : Put::LookDue;
}

void CDeviceInbox::PutHere(Device device) {
    std::lock_guard guard(m_lock);
    if (!m_closed) {
        m_waiting.push_back(std::move(device));
    }
}

CDeviceInbox::LOOK CDeviceInbox::Take(int budgetMs, const std::function<void(Device)>& apply) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(budgetMs);
    LOOK look;
    bool tookWaiting = false;
    for (;;) {
        if (m_next >= m_taken.size()) {
            // Without a budget, leftovers of an earlier look go first, then one swap; a second
            // swap would chase what workers add meanwhile.
            if (budgetMs < 0 && tookWaiting) {
                break;
            }
            tookWaiting = true;
            // Taken whole, by swapping: the workers get the emptied vector's room back.
            m_taken.clear();
            m_next = 0;
            {
                std::lock_guard guard(m_lock);
                m_taken.swap(m_waiting);
            }
            m_room.notify_all();
        }
        if (m_next >= m_taken.size() || (budgetMs >= 0 && Clock::now() >= deadline)) {
            break;
        }
        apply(std::move(m_taken[m_next++]));
        look.applied = true;
    }
    look.again = m_next < m_taken.size();
    // Checking for waiting devices and setting m_lookDue under one lock leaves no gap in which a
    // worker's device could wait unannounced.
    std::lock_guard guard(m_lock);
    look.again = look.again || !m_waiting.empty();
    // A look that finds nothing lets the next device ask for one.
    m_lookDue = look.again || look.applied;
    return look;
}

void CDeviceInbox::Close() {
    {
        std::lock_guard guard(m_lock);
        m_closed = true;
        // m_taken is left alone: the taker's thread uses it without the lock.
        m_waiting.clear();
    }
    m_room.notify_all();
}

bool CDeviceInbox::IsClosed() const {
    std::lock_guard guard(m_lock);
    return m_closed;
}
