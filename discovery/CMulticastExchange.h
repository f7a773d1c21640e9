// One run of the multicast protocol on this host's adapters, as a search pass and a device command
// both use it: the socket bound to the protocol port, the group joined on each adapter, the capture
// helper listening on the adapters joined (before anything is sent, so an answer that the kernel's
// filters drop is still heard), the receiver that merges both paths, and one request sent through
// each adapter. The owner says what to send and when, and what an answer means.
//
// An exchange lives on one worker's stack for one run and is used by that thread only.
#pragma once

#include "discovery/CCaptureSession.h"
#include "discovery/CReplyReceiver.h"
#include "discovery/LOCAL_ADAPTER.h"
#include "discovery/MulticastSocket.h"
#include "discovery/pass_adapters.h"
#include "discovery/reverse_path.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <span>
#include <string>
#include <vector>

class CMulticastExchange {
public:
    struct SETUP {
        std::string group;
        uint16_t destPort = 0;
        uint16_t localPort = 0;
        int receiveBuffer = 0; // bytes of socket buffer asked for (best effort); 0 keeps the system's
        // Only the adapters with these names (as the platform names them) take part; empty: all.
        std::vector<std::string> adapterNames;
    };

    // Writes the request for one adapter into the buffer and returns its length; 0, or more than
    // the buffer holds, sends nothing through that adapter.
    using RequestBuilder = std::function<size_t(const LOCAL_ADAPTER&, std::span<uint8_t>)>;
    // Room for any request of the protocol.
    static constexpr size_t kRequestBuffer = 1024;

    CMulticastExchange() = default;
    CMulticastExchange(const CMulticastExchange&) = delete;
    CMulticastExchange& operator=(const CMulticastExchange&) = delete;

    // Opens the socket, joins the group on each of `adapters` that the set-up admits and starts
    // the capture on the adapters joined. False when the socket could not be opened, set up for
    // address reuse or bound: nothing is set up then and nothing can be sent.
    bool Open(const SETUP& setup, const LocalAdapterList& adapters);

    // The listed adapters that the set-up admits, and those of them that joined the group.
    const LocalAdapterList& Adapters() const { return m_adapters; }
    const LocalAdapterList& Joined() const { return m_joined; }
    // The joined adapters on which foreign devices may stay hidden: the kernel's reverse-path
    // filter drops their answers and no capture listens there.
    HiddenAdapterList FindHidden() const;

    // Sends the request built for each joined adapter through that adapter.
    void SendOnEach(const RequestBuilder& build);
    // Sends the request built for `adapter` through the system's default interface.
    void SendThroughDefault(const LOCAL_ADAPTER& adapter, const RequestBuilder& build);

    // Waits up to timeoutMs for an answer on either path, or for `wakeFd` (when not -1) to become
    // readable: 1 something to read, 0 timed out or woken, -1 failed.
    int WaitReadable(int timeoutMs, int wakeFd);
    // The next answer not reported yet, without blocking: its length, or -1 when none is waiting.
    // `from` gets its sender, `arrival` the adapter it came in on and when.
    long Receive(std::span<uint8_t> buffer, sockaddr_in* from, CReplyReceiver::ARRIVAL* arrival = nullptr);

    // Ends the capture; the counts below are final afterwards.
    void StopCapture() { m_capture.Stop(); }
    size_t CapturedAdapters() const { return m_capture.OpenedAdapters().size(); }
    uint64_t CapturedCount() const { return m_capture.Received(); }
    uint64_t CaptureDropped() const { return m_capture.Dropped(); }
    uint64_t Duplicates() const { return m_receiver ? m_receiver->Suppressed() : 0; }

private:
    void Send(const LOCAL_ADAPTER& adapter, const RequestBuilder& build);

    SETUP m_setup;
    LocalAdapterList m_adapters;
    LocalAdapterList m_joined;
    PASS_ADAPTERS m_pass;
    CMulticastSocket m_socket;
    CCaptureSession m_capture;
    // Reads the socket and the capture above, so it is made after them and goes first.
    std::unique_ptr<CReplyReceiver> m_receiver;
};
