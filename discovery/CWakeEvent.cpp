/*
 * Wraps a non-blocking eventfd whose counter is the signal: a write raises it, polling leaves it
 * as it is, and one read sets it back to zero, however many signals came before.
 */
#include "discovery/CWakeEvent.h"

#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

CWakeEvent::CWakeEvent() : m_fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

CWakeEvent::~CWakeEvent() {
    if (m_fd >= 0)
        ::close(m_fd);
}

void CWakeEvent::Signal() {
    const uint64_t one = 1;
    if (m_fd >= 0)
        // Fails only when the counter is full, and then it is signalled already.
        (void)!::write(m_fd, &one, sizeof one);
}

void CWakeEvent::Clear() {
    uint64_t count = 0;
    if (m_fd >= 0)
        (void)!::read(m_fd, &count, sizeof count);
}

bool CWakeEvent::WaitFor(int timeoutMs) const {
    // poll skips a negative descriptor, so without an eventfd this sleeps for timeoutMs and
    // returns false.
    pollfd p{m_fd, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) > 0 && (p.revents & POLLIN) != 0;
}
