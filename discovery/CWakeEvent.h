// A wake-up that a poll can wait on beside its sockets: one thread signals it, another thread's
// poll on Fd() returns. It stays signalled until cleared, so a wait that begins after the signal
// returns at once. An eventfd; when none can be made, Fd() is -1 and waits simply time out.
#pragma once

class CWakeEvent {
public:
    CWakeEvent();
    ~CWakeEvent();
    CWakeEvent(const CWakeEvent&) = delete;
    CWakeEvent& operator=(const CWakeEvent&) = delete;

    void Signal();
    void Clear();
    int Fd() const { return m_fd; }
    // Waits up to timeoutMs for the signal; true when it is signalled.
    bool WaitFor(int timeoutMs) const;

private:
    int m_fd;
};
