#include "discovery/CObserverRelay.h"

CObserverRelay::CObserverRelay(IObserver& target, Post post)
    : m_shared(std::make_shared<Shared>()), m_post(std::move(post)) {
    m_shared->target = &target;
}

CObserverRelay::~CObserverRelay() {
    Close();
}

void CObserverRelay::Notify(DEVICE_RECORD record) {
    struct Call {
        DEVICE_RECORD record;
        bool done = false;
    };
    // The task may run after this call returned (the relay was closed meanwhile), so it owns what it
    // reads.
    auto call = std::make_shared<Call>(Call{std::move(record)});
    auto shared = m_shared;
    {
        std::lock_guard guard(shared->lock);
        if (shared->closed)
            return;
    }
    const bool posted = m_post([shared, call] {
        IObserver* target = nullptr;
        {
            std::lock_guard guard(shared->lock);
            if (!shared->closed)
                target = shared->target;
        }
        // Close() runs on this same thread, so the target cannot go away while it is being called.
        if (target)
            target->Notify(call->record);
        {
            std::lock_guard guard(shared->lock);
            call->done = true;
        }
        shared->changed.notify_all();
    });
    if (!posted)
        return;
    std::unique_lock wait(shared->lock);
    shared->changed.wait(wait, [&] { return call->done || shared->closed; });
}

void CObserverRelay::Close() {
    {
        std::lock_guard guard(m_shared->lock);
        m_shared->closed = true;
        m_shared->target = nullptr;
    }
    m_shared->changed.notify_all();
}

bool CObserverRelay::IsClosed() const {
    std::lock_guard guard(m_shared->lock);
    return m_shared->closed;
}
