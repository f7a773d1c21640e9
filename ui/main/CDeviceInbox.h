// Devices on their way from the search workers to the window's thread. A worker puts a device in
// and goes back to its socket at once; the window's thread takes what waits in slices, so a burst of
// replies neither waits in the socket nor stalls the window. A window that cannot keep up holds its
// workers back once `limit` devices wait, as a full socket buffer would; closing the inbox lets
// them go and drops what they bring from then on.
#pragma once

#include "discovery/DEVICE_RECORD.h"

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class CDeviceInbox {
public:
    using Device = std::unique_ptr<DEVICE_RECORD>;
    static constexpr size_t kDefaultLimit = 4096;

    explicit CDeviceInbox(size_t limit = kDefaultLimit) : m_limit(limit) {}

    enum class Put {
        Closed,  // the device was dropped
        Waiting, // the device waits; a look at the inbox is due already
        LookDue  // the device waits, and the taker should be told to look
    };
    // From a worker: waits while the inbox is full, unless it closes meanwhile.
    Put PutFromWorker(Device device);
    // From the taker's own thread: never waits (it alone would empty the inbox).
    void PutHere(Device device);

    // What one look at the inbox did.
    struct LOOK {
        bool applied = false; // at least one device was handed to `apply`
        bool again = false;   // devices still wait: look again soon
    };
    // Hands the waiting devices to `apply`, oldest first. With a budget (ms) it stops once the budget
    // is spent and the rest waits for the next look; without one (-1) it takes everything that
    // waited when it was called, not what workers add meanwhile. While devices keep coming the
    // inbox counts on the taker to look again, and workers are not asked to wake it.
    LOOK Take(int budgetMs, const std::function<void(Device)>& apply);

    // Releases the waiting workers; every later put drops its device.
    void Close();
    bool IsClosed() const;

private:
    const size_t m_limit;
    mutable std::mutex m_lock;
    std::condition_variable m_room; // the inbox was taken, or it closed
    std::vector<Device> m_waiting;  // shared with the workers
    bool m_lookDue = false;         // the taker has been asked to look, or will look again
    bool m_closed = false;
    // The taker's own batch, taken out of m_waiting and handed on up to m_next.
    std::vector<Device> m_taken;
    size_t m_next = 0;
};
