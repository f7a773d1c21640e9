// The UDP socket shared by the search and the device commands: bound with address reuse to the
// protocol port on any address, joined to the group on each adapter, TTL 1 and loop-back off so
// requests never leave the segment and the host never hears its own requests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <netinet/in.h>
#include <span>
#include <string>

class CMulticastSocket {
public:
    // Where and when a datagram arrived.
    struct ARRIVAL {
        int ifIndex = 0;      // the local interface it came in on; 0 when the kernel did not say
        int64_t steadyNs = 0; // the arrival on the steady clock (nanoseconds since its epoch)
    };

    CMulticastSocket() = default;
    ~CMulticastSocket();
    CMulticastSocket(const CMulticastSocket&) = delete;
    CMulticastSocket& operator=(const CMulticastSocket&) = delete;

    // socket(), SO_REUSEADDR, the arrival interface and time of each datagram (best effort), a
    // receive buffer of at least `receiveBuffer` bytes (best effort),
    // bind to any address and `localPort`. False (socket closed) on any failure but the buffer size.
    bool Open(uint16_t localPort, int receiveBuffer = 0);
    // Loop-back off, TTL 1, outgoing interface and group membership on the adapter's address.
    // False when any of the four fails; the caller then skips that adapter.
    bool JoinOn(const std::string& group, const std::string& adapterAddress);
    // Makes the adapter with this address the outgoing interface of later sends, as JoinOn does;
    // used to repeat a request through each adapter of a socket joined on several.
    bool SetInterface(const std::string& adapterAddress);
    // Sends to group:port; returns the bytes sent or -1.
    long SendTo(const std::string& group, uint16_t port, std::span<const uint8_t> bytes);
    // One datagram of a batch. The caller points `buffer` at room for it; the receive fills the rest.
    struct DATAGRAM {
        std::span<uint8_t> buffer;
        size_t length = 0;      // the bytes in `buffer`; 0 for an empty datagram
        bool truncated = false; // the datagram was longer than `buffer` and was cut off
        sockaddr_in from{};
        // The interface, and the time the kernel stamped on the datagram (the time of the receive
        // when it gave none).
        ARRIVAL arrival;
    };
    // The most datagrams one ReceiveMany takes.
    static constexpr size_t kMaxBatch = 32;
    // Receives what is queued now, one datagram per entry (at most kMaxBatch), in one system call and
    // without blocking: a burst of replies costs a call per batch, not per datagram. Returns how many
    // entries were filled, from the first on, or -1 when nothing is queued or the receive failed.
    int ReceiveMany(std::span<DATAGRAM> datagrams);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }

private:
    int m_fd = -1;
};
