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
    // True when this copy is new, false when the other path already reported it.
    bool Count(Path path, const sockaddr_in& from, std::span<const uint8_t> bytes);
    bool ForThisHost(in_addr_t destination) const;
    const std::string& AdapterName(int ifIndex);

    CMulticastSocket& m_socket;
    CCaptureSession* m_capture;
    std::vector<in_addr_t> m_local;
    bool m_matching;
    std::unordered_map<std::string, std::array<uint32_t, 2>> m_seen;
    uint64_t m_suppressed = 0;
    // Interface numbers already named in this run: a burst of replies asks the kernel once per adapter.
    std::unordered_map<int, std::string> m_names;
};
