// Receives the answers of one search pass or command run from both paths at once: the multicast
// socket, and the capture helper when it runs. The kernel hands the socket only what its reverse-path
// filter and firewall let through, while the helper sees every datagram on the adapter; a datagram
// that both paths deliver is reported once. Matching is by sender and bytes and counts copies: a
// device that answers twice with the same bytes is still reported twice, as the socket alone would.
#pragma once

#include "discovery/CCaptureSession.h"
#include "discovery/MulticastSocket.h"

#include <array>
#include <cstdint>
#include <netinet/in.h>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

class CReplyReceiver {
public:
    // `capture` may be null or not running; then only the socket is read. `localAddresses` are the
    // pass's own adapter addresses: a captured datagram sent to another host's unicast address is
    // not this host's to read.
    CReplyReceiver(CMulticastSocket& socket, CCaptureSession* capture, std::vector<in_addr_t> localAddresses);

    // The local adapter a datagram came in on (empty when not known) and when it arrived (steady
    // clock, nanoseconds since its epoch).
    struct ARRIVAL {
        std::string adapter;
        int64_t steadyNs = 0;
    };

    // Waits up to timeoutMs for either path, or for `wakeFd` (when not -1) to become readable: 1
    // something to read, 0 timed out or woken, -1 failed.
    int WaitReadable(int timeoutMs, int wakeFd);
    // The next datagram not reported yet, without blocking; its length, or -1 when none is waiting.
    long Receive(std::span<uint8_t> buffer, sockaddr_in* from = nullptr, ARRIVAL* arrival = nullptr);
    // Datagrams seen by both paths and reported once.
    uint64_t Suppressed() const { return m_suppressed; }

private:
    enum Path { kSocket = 0, kCapture = 1 };
    // A datagram as both paths see it: its sender exactly, its bytes by length and a 64-bit hash.
    // Two different datagrams of one sender with the same length and hash would be taken for copies;
    // a sender can only hide its own replies that way, and by chance it does not happen.
    struct COPY_KEY {
        in_addr_t address;
        in_port_t port;
        uint32_t length;
        size_t hash;
        bool operator==(const COPY_KEY&) const = default;
    };
    struct COPY_KEY_HASH {
        size_t operator()(const COPY_KEY& key) const {
            return key.hash ^ (size_t{key.address} << 16) ^ key.port;
        }
    };
    // True when this copy is new, false when the other path already reported it.
    bool Count(Path path, const sockaddr_in& from, std::span<const uint8_t> bytes);
    bool ForThisHost(in_addr_t destination) const;
    const std::string& AdapterName(int ifIndex);
    // The next datagram of the socket's current batch, receiving a new batch (slots of `room` bytes)
    // when it is used up; null when the socket has nothing queued.
    const CMulticastSocket::DATAGRAM* NextFromSocket(size_t room);

    CMulticastSocket& m_socket;
    CCaptureSession* m_capture;
    std::vector<in_addr_t> m_local;
    bool m_matching;
    // How often each path has reported a datagram, for those that one path reported more often.
    std::unordered_map<COPY_KEY, std::array<uint32_t, 2>, COPY_KEY_HASH> m_seen;
    uint64_t m_suppressed = 0;
    // The socket is read a batch at a time; what a batch brought is handed out one by one.
    std::vector<uint8_t> m_batchBytes;
    std::vector<CMulticastSocket::DATAGRAM> m_batch;
    size_t m_next = 0;
    size_t m_received = 0;
    // Interface numbers already named in this run: a burst of replies asks the kernel once per adapter.
    std::unordered_map<int, std::string> m_names;
};
