// The simulator's end of the WIPCF transport: one UDP socket on the protocol port, joined to the
// group on every IPv4 adapter of the machine, that tells for each datagram which adapter it came in
// on and answers through that same adapter.
#pragma once

#include <cstdint>
#include <netinet/in.h>
#include <span>
#include <string>
#include <vector>

struct SimAdapter {
    int ifindex = 0;
    std::string name;
    in_addr address{};
    in_addr mask{};
};

struct SimDatagram {
    std::vector<uint8_t> bytes;
    sockaddr_in from{};
    in_addr to{};       // the destination: the group or this machine's address
    SimAdapter adapter; // the adapter it came in on (name empty when unknown)
};

class SimEndpoint {
public:
    SimEndpoint() = default;
    ~SimEndpoint();
    SimEndpoint(const SimEndpoint&) = delete;
    SimEndpoint& operator=(const SimEndpoint&) = delete;

    // Binds the port with address reuse and joins the group on every adapter that is up, not
    // loop-back and has an IPv4 address. False with a message when nothing could be joined.
    bool Open(uint16_t port, const std::string& group, std::string& error);
    // Waits at most timeoutMs for one datagram; false when none came.
    bool Receive(SimDatagram& out, int timeoutMs);
    // Answers through the adapter the request came in on, to the protocol port: to the sender when
    // it is in that adapter's subnet, else to the group, which reaches a host of a foreign subnet
    // that has no route to this device.
    bool Reply(const SimDatagram& request, std::span<const uint8_t> bytes);

    const std::vector<SimAdapter>& Adapters() const { return m_adapters; }
    // Reads the adapters again after an address of this machine changed (a device that took new
    // network settings), joining the group on any adapter that is new.
    void RefreshAdapters();
    // Brings an adapter as a datagram named it (its ifindex) up to date with the adapters as they are
    // now; one that is not joined keeps what the datagram said.
    void LookUpAdapter(SimAdapter& adapter) const;

private:
    int m_fd = -1;
    uint16_t m_port = 0;
    in_addr m_group{};
    std::vector<SimAdapter> m_adapters;
};
