// Answers each search request with one search reply per simulated device, through the adapter the
// request came in on. The replies are built once; only the address of a device configured without
// one is filled in per request (the receiving adapter's address).
#pragma once

#include "SimConfig.h"
#include "SimResponder.h"

#include <array>
#include <cstdint>
#include <vector>

class SearchResponder : public SimResponder {
public:
    SearchResponder(SimEndpoint& endpoint, const std::vector<SimDevice>& devices);

    bool Handle(const SimDatagram& request) override;

    // A request: at least 64 bytes, the magic text and type 110.
    static bool IsSearchRequest(std::span<const uint8_t> datagram);
    // The 256-byte reply of one device with this address text.
    static std::array<uint8_t, 256> BuildReply(const SimDevice& device, const std::string& ip);

    // From now on device `index` answers with this address (it left an address it shared).
    void SetDeviceAddress(size_t index, const std::string& ip);

    // Replies sent and replies the socket refused since start.
    uint64_t Sent() const { return m_sent; }
    uint64_t Failed() const { return m_failed; }

private:
    struct Prepared {
        std::array<uint8_t, 256> bytes;
        bool ipFromAdapter;
    };
    SimEndpoint& m_endpoint;
    std::vector<Prepared> m_replies;
    uint64_t m_sent = 0;
    uint64_t m_failed = 0;
};
