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
    // Receives one datagram without blocking. Returns its length (bytes beyond the buffer are cut
    // off and reported by `truncated`), 0 for an empty datagram, -1 when nothing is queued or the
    // receive failed. `from` gets the sender when given; `arrival` the interface and the time the
    // kernel stamped on the datagram (the time of the receive when it gave none).
    long Receive(std::span<uint8_t> buffer, sockaddr_in* from = nullptr, bool* truncated = nullptr,
                 ARRIVAL* arrival = nullptr);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }

private:
    int m_fd = -1;
};
