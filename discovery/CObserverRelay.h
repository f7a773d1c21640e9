// Carries a search's notifications to the thread that owns the observer (a window's thread) and
// makes the worker wait until each one has been applied there, so the owner's data is touched on
// its own thread only and notifications stay one at a time.
//
// The hand-off that makes destruction safe: the owner calls Close() on its own thread before it
// destroys the search. Close() wakes every worker waiting here at once and turns every later or
// still queued notification into a no-op, so the search's destructor, which waits for its workers,
// always finishes even when a worker was blocked in a notification the owner will never run.
//
//     relay.Close();   // on the owner's thread
//     delete search;   // waits for the workers, which no longer wait for the owner
//
// The relay must outlive the workers of every search it observes (close it, destroy the searches,
// then the relay). `post` queues a task on the owner's thread (a queued call into the window's event
// loop, say) and returns false when it cannot; it is called on worker threads.
#pragma once

#include "discovery/ISearch.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class CObserverRelay final : public IObserver {
public:
    using Post = std::function<bool(std::function<void()>)>;

    CObserverRelay(IObserver& target, Post post);
    ~CObserverRelay() override;
    CObserverRelay(const CObserverRelay&) = delete;
    CObserverRelay& operator=(const CObserverRelay&) = delete;

    // On a worker: queues target.Notify(record) on the owner's thread and waits until it has run
    // or the relay was closed.
    void Notify(DEVICE_RECORD record) override;
    // On the owner's thread: releases every waiting worker; nothing reaches the target afterwards.
    void Close();
    bool IsClosed() const;

private:
    struct Shared {
        std::mutex lock;
        std::condition_variable changed;
        bool closed = false;
        IObserver* target = nullptr;
    };
    std::shared_ptr<Shared> m_shared;
    Post m_post;
};
