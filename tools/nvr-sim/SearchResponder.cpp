/*
 * Prepares one reply per device at construction and sends all of them for each search request. The
 * position in m_replies is the device's index in the configuration, which SetDeviceAddress relies
 * on. A flag beside each reply decides whether Handle writes the receiving adapter's address into
 * it before sending.
 */
#include "SearchResponder.h"

#include "discovery/packets.h"

#include <arpa/inet.h>

SearchResponder::SearchResponder(SimEndpoint& endpoint, const std::vector<SimDevice>& devices)
    : m_endpoint(endpoint) {
    m_replies.reserve(devices.size());
    for (const auto& device : devices)
        m_replies.push_back({BuildReply(device, device.ip), device.ip.empty()});
}

bool SearchResponder::IsSearchRequest(std::span<const uint8_t> datagram) {
    namespace L = wipcf::search_request;
    return datagram.size() >= L::kSize && wipcf::ReadText(datagram, L::Magic) == wipcf::kMagic &&
           wipcf::ReadU16(datagram, L::Type) == wipcf::kTypeSearchRequest;
}

std::array<uint8_t, 256> SearchResponder::BuildReply(const SimDevice& device, const std::string& ip) {
    namespace L = wipcf::search_reply;
    // Zero-filled first, so bytes that no field below writes go out as 0.
    std::array<uint8_t, L::kSize> reply{};
    wipcf::WriteText(reply, L::Name, device.name);
    wipcf::WriteU16(reply, L::Type, wipcf::kTypeSearchReply);
    wipcf::WriteText(reply, L::Mac, device.mac);
    wipcf::WriteBytes(reply, L::DeviceTag, device.tag);
    wipcf::WriteText(reply, L::Ip, ip);
    wipcf::WriteText(reply, L::Brand, device.brand);
    wipcf::WriteText(reply, L::Model, device.model);
    wipcf::WriteText(reply, L::PortText, std::to_string(device.webPort));
    return reply;
}

void SearchResponder::SetDeviceAddress(size_t index, const std::string& ip) {
    if (index >= m_replies.size())
        return;
    wipcf::WriteText(m_replies[index].bytes, wipcf::search_reply::Ip, ip);
    // Clearing the flag keeps Handle from overwriting this address with the adapter's on the next
    // request.
    m_replies[index].ipFromAdapter = false;
}

bool SearchResponder::Handle(const SimDatagram& request) {
    if (!IsSearchRequest(request.bytes))
        return false;
    char address[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &request.adapter.address, address, sizeof address);
    for (auto& reply : m_replies) {
        // Written anew for each request, since the previous one may have come in on another
        // adapter.
        if (reply.ipFromAdapter)
            wipcf::WriteText(reply.bytes, wipcf::search_reply::Ip, address);
        if (m_endpoint.Reply(request, reply.bytes))
            ++m_sent;
        else
            ++m_failed;
    }
    // True even if a reply could not be sent: the datagram was a search request and has been dealt
    // with.
    return true;
}
