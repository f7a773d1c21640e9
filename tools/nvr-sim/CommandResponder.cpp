#include "CommandResponder.h"

#include "address_change.h"
#include "discovery/packets.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

std::string Dotted(in_addr address) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

// Strict dotted IPv4 (four decimal numbers 0..255); anything else from the wire is refused before
// it can reach the adapter.
bool ParseDotted(const std::string& text, in_addr& address) {
    return ::inet_pton(AF_INET, text.c_str(), &address) == 1;
}

bool CarriesTag(std::span<const uint8_t> request, wipcf::Field tagField, const SimDevice& device) {
    return request[tagField.offset] == device.tag[0] && request[tagField.offset + 1] == device.tag[1];
}

// Compares without stopping at the first difference, so the time taken tells nothing of the secret.
bool SameSecret(const std::string& a, const std::string& b) {
    unsigned char difference = a.size() == b.size() ? 0 : 1;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

} // namespace

CommandResponder::CommandResponder(SimEndpoint& endpoint, const std::vector<SimDevice>& devices,
                                   bool changeAddresses)
    : m_endpoint(endpoint), m_devices(devices), m_changeAddresses(changeAddresses), m_own(devices.size(), 0) {
    // In a machine of several devices, one configured with an address answers from it (the machine
    // must hold it): a client tells the devices' answers apart by their sender.
    for (size_t i = 0; i < devices.size() && devices.size() > 1; ++i) {
        in_addr address{};
        if (!devices[i].ip.empty() && ParseDotted(devices[i].ip, address))
            m_own[i] = address.s_addr;
    }
}

SimDatagram CommandResponder::From(const SimDatagram& request, size_t index) const {
    SimDatagram from = request;
    if (m_own[index] != 0)
        from.adapter.address.s_addr = m_own[index];
    return from;
}

bool CommandResponder::IsCommandRequest(std::span<const uint8_t> datagram, uint16_t type) {
    return datagram.size() >= wipcf::auth_request::kSize &&
           wipcf::ReadText(datagram, wipcf::header::Magic) == wipcf::kMagic &&
           wipcf::ReadU16(datagram, wipcf::header::Type) == type;
}

std::array<uint8_t, 128> CommandResponder::BuildReply(uint16_t code, std::string_view text) {
    std::array<uint8_t, wipcf::command_reply::kSize> reply{};
    wipcf::WriteU16(reply, wipcf::command_reply::Code, code);
    wipcf::WriteText(reply, wipcf::command_reply::Text, text);
    return reply;
}

std::vector<uint8_t> CommandResponder::Redacted(std::span<const uint8_t> datagram) {
    std::vector<uint8_t> bytes(datagram.begin(), datagram.end());
    if (IsCommandRequest(bytes, wipcf::kTypeAuthRequest)) {
        const wipcf::Field f = wipcf::auth_request::Password;
        std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(f.offset), f.width, uint8_t{'*'});
    }
    return bytes;
}

bool CommandResponder::Handle(const SimDatagram& request) {
    const bool auth = IsCommandRequest(request.bytes, wipcf::kTypeAuthRequest);
    if (!auth && !IsCommandRequest(request.bytes, wipcf::kTypeNetworkRequest))
        return false;
    const wipcf::Field tag = auth ? wipcf::auth_request::DeviceTag : wipcf::network_request::DeviceTag;
    for (size_t i = 0; i < m_devices.size(); ++i) {
        if (!CarriesTag(request.bytes, tag, m_devices[i]))
            continue;
        // One device per tag acts; a machine that takes new settings takes them once.
        if (auth) {
            if (m_devices[i].silentLogin) // its answers are lost: nothing goes back
                break;
            // A busy device: the whole simulator waits, which is enough for the lab's one device.
            std::this_thread::sleep_for(std::chrono::milliseconds(m_devices[i].loginDelayMs));
            Authenticate(request, i);
        } else {
            Configure(request, i);
        }
        break;
    }
    return true;
}

bool CommandResponder::Authenticate(const SimDatagram& request, size_t index) {
    const SimDevice& device = m_devices[index];
    namespace L = wipcf::auth_request;
    const bool valid = SameSecret(wipcf::ReadText(request.bytes, L::User), device.user) &&
                       SameSecret(wipcf::ReadText(request.bytes, L::Password), device.password);
    const auto reply =
        valid ? BuildReply(kAuthAccepted, "Login OK") : BuildReply(kAuthRejected, "Login failed");
    return m_endpoint.Reply(From(request, index), reply);
}

std::optional<CommandResponder::Target> CommandResponder::RequestedAddress(std::span<const uint8_t> request,
                                                                           const std::string& dhcpAddress,
                                                                           in_addr currentMask) {
    namespace L = wipcf::network_request;
    Target target{};
    if (wipcf::ReadU16(request, L::Dhcp) == L::kDhcpOn) {
        if (!ParseDotted(dhcpAddress, target.address))
            return std::nullopt;
        target.mask = currentMask;
    } else {
        if (!ParseDotted(wipcf::ReadText(request, L::Ip), target.address) ||
            !ParseDotted(wipcf::ReadText(request, L::Mask), target.mask))
            return std::nullopt;
        for (const wipcf::Field f : {L::Gateway, L::Dns1, L::Dns2}) {
            const std::string text = wipcf::ReadText(request, f);
            in_addr ignored{};
            if (!text.empty() && !ParseDotted(text, ignored))
                return std::nullopt;
        }
    }
    const int prefix = PrefixLength(target.mask);
    const uint32_t host = ntohl(target.address.s_addr);
    const uint32_t hostBits = prefix <= 0 ? 0xFFFFFFFFu : (prefix == 32 ? 0u : 0xFFFFFFFFu >> prefix);
    // A host address of a real subnet: no holes in the mask, not the subnet's own or broadcast
    // address, nothing of 0/8, loop-back, multicast or above.
    if (prefix < 8 || prefix > 30 || (host & hostBits) == 0 || (host & hostBits) == hostBits ||
        (host >> 24) == 0 || (host >> 24) == 127 || (host >> 24) >= 224)
        return std::nullopt;
    return target;
}

bool CommandResponder::Configure(const SimDatagram& request, size_t index) {
    const auto target = RequestedAddress(request.bytes, m_devices[index].dhcpAddress, request.adapter.mask);
    if (!target) {
        m_endpoint.Reply(From(request, index), BuildReply(kNetworkRejected, "Invalid network settings"));
        return false;
    }
    // The answer leaves from the old address, before the device moves.
    m_endpoint.Reply(From(request, index), BuildReply(kNetworkAccepted, "Network settings applied"));
    return Move(index, request.adapter, *target);
}

bool CommandResponder::Move(size_t index, const SimAdapter& adapter, const Target& target) {
    const SimDevice& device = m_devices[index];
    const std::string to = Dotted(target.address) + "/" + std::to_string(PrefixLength(target.mask));
    if (!m_changeAddresses) {
        std::fprintf(
            stderr,
            "tovanix-nvr-sim: %s would move to %s (addresses are changed only with --change-address)\n",
            device.name.c_str(), to.c_str());
        return true;
    }
    // A device alone on its machine moves the machine's address. Once devices of one machine part
    // (they shared a factory address), each that moves gets an address of its own beside the others;
    // none is taken away, since removing a subnet's first address would take its other addresses
    // (other devices') with it.
    bool alone = m_devices.size() == 1;
    if (!alone) {
        size_t atAdapter = 0;
        bool anyOwn = false;
        for (size_t i = 0; i < m_devices.size(); ++i) {
            atAdapter += m_devices[i].ip.empty() && m_own[i] == 0 ? 1 : 0;
            anyOwn = anyOwn || m_own[i] != 0;
        }
        alone = atAdapter == 1 && !anyOwn && device.ip.empty();
    }
    std::string error;
    bool moved = false;
    if (alone) {
        moved = adapter.ifindex > 0 &&
                ReplaceAdapterAddress(adapter.ifindex, adapter.address, PrefixLength(adapter.mask),
                                      target.address, PrefixLength(target.mask), error);
        if (moved) {
            m_endpoint.RefreshAdapters();
            std::fprintf(stderr, "tovanix-nvr-sim: %s moved to %s\n", device.name.c_str(), to.c_str());
            return true;
        }
    } else {
        moved = adapter.ifindex > 0 &&
                AddAdapterAddress(adapter.ifindex, target.address, PrefixLength(target.mask), error);
    }
    if (!moved) {
        std::fprintf(stderr, "tovanix-nvr-sim: %s cannot move to %s: %s\n", device.name.c_str(), to.c_str(),
                     error.empty() ? "unknown adapter" : error.c_str());
        return false;
    }
    m_own[index] = target.address.s_addr;
    m_endpoint.RefreshAdapters();
    if (m_moved)
        m_moved(index, Dotted(target.address));
    std::fprintf(stderr, "tovanix-nvr-sim: %s moved to %s beside the address it shared\n",
                 device.name.c_str(), to.c_str());
    return true;
}
