// The simulated device's side of the commands: which network settings it takes, and what it writes
// down of a request.
#include "CommandResponder.h"
#include "commands/command_packets.h"

#include <algorithm>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

// Writes the texts as given, without the checks a device record makes, so that malformed addresses
// reach the simulated device. The tag stays zero.
std::array<uint8_t, 128> NetworkRequest(bool dhcp, const char* ip, const char* mask, const char* gateway = "",
                                        const char* dns1 = "", const char* dns2 = "") {
    std::array<uint8_t, 128> request{};
    namespace L = wipcf::network_request;
    wipcf::WriteText(request, L::Magic, wipcf::kMagic);
    wipcf::WriteU16(request, L::Type, wipcf::kTypeNetworkRequest);
    wipcf::WriteU16(request, L::Dhcp, dhcp ? 1 : 0);
    const std::pair<wipcf::Field, const char*> texts[] = {
        {L::Ip, ip}, {L::Mask, mask}, {L::Gateway, gateway}, {L::Dns1, dns1}, {L::Dns2, dns2}};
    for (const auto& [field, text] : texts)
        wipcf::WriteText(request, field, text);
    return request;
}

std::string Taken(const std::array<uint8_t, 128>& request, const std::string& dhcpAddress = "") {
    in_addr currentMask{};
    ::inet_pton(AF_INET, "255.255.255.0", &currentMask);
    const auto target = CommandResponder::RequestedAddress(request, dhcpAddress, currentMask);
    if (!target)
        return "refused";
    char address[INET_ADDRSTRLEN], mask[INET_ADDRSTRLEN];
    ::inet_ntop(AF_INET, &target->address, address, sizeof address);
    ::inet_ntop(AF_INET, &target->mask, mask, sizeof mask);
    return std::string(address) + "/" + mask;
}

TEST(SimNetworkSettings, OnlyWellFormedAddressesAreTaken) {
    struct Case {
        const char* name;
        std::array<uint8_t, 128> request;
        std::string dhcpAddress;
        std::string expected;
    } cases[] = {
        {"static, all five",
         NetworkRequest(false, "192.0.2.60", "255.255.255.0", "192.0.2.254", "8.8.8.8", "8.8.4.4"), "",
         "192.0.2.60/255.255.255.0"},
        {"static, no gateway or DNS", NetworkRequest(false, "192.0.2.60", "255.255.0.0"), "",
         "192.0.2.60/255.255.0.0"},
        {"text after the address", NetworkRequest(false, "192.0.2.6;reboot", "255.255.255.0"), "", "refused"},
        {"three parts", NetworkRequest(false, "192.0.2", "255.255.255.0"), "", "refused"},
        {"part above 255", NetworkRequest(false, "192.0.2.300", "255.255.255.0"), "", "refused"},
        {"empty address", NetworkRequest(false, "", "255.255.255.0"), "", "refused"},
        {"mask with a hole", NetworkRequest(false, "192.0.2.60", "255.0.255.0"), "", "refused"},
        {"subnet address", NetworkRequest(false, "192.0.2.0", "255.255.255.0"), "", "refused"},
        {"broadcast address", NetworkRequest(false, "192.0.2.255", "255.255.255.0"), "", "refused"},
        {"multicast group", NetworkRequest(false, "234.2.2.9", "255.255.255.0"), "", "refused"},
        {"loop-back", NetworkRequest(false, "127.0.0.5", "255.0.0.0"), "", "refused"},
        {"bad DNS text", NetworkRequest(false, "192.0.2.60", "255.255.255.0", "", "8.8.8"), "", "refused"},
        {"DHCP takes the configured address", NetworkRequest(true, "", ""), "192.0.2.77",
         "192.0.2.77/255.255.255.0"},
        {"DHCP ignores the texts", NetworkRequest(true, "1.2.3.4", "255.0.0.0"), "192.0.2.77",
         "192.0.2.77/255.255.255.0"},
        {"DHCP without a configured address", NetworkRequest(true, "", ""), "", "refused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Taken(c.request, c.dhcpAddress), c.expected);
    }
}

TEST(SimRequestLog, AnAuthenticationRequestIsWrittenWithoutItsPassword) {
    std::array<uint8_t, 128> request{};
    namespace L = wipcf::auth_request;
    wipcf::WriteText(request, L::Magic, wipcf::kMagic);
    wipcf::WriteU16(request, L::Type, wipcf::kTypeAuthRequest);
    wipcf::WriteText(request, L::User, "admin");
    wipcf::WriteText(request, L::Password, "secret");
    const auto logged = CommandResponder::Redacted(request);
    ASSERT_EQ(logged.size(), 128u);
    // Offset 74 is where the password field starts, 20 bytes of header and tag plus 54 of user;
    // what stands before it is logged unchanged.
    EXPECT_TRUE(std::equal(request.begin(), request.begin() + 74, logged.begin()));
    // The stars cover the full 54 bytes and not just the six of the password, so the log does not
    // give away its length either.
    EXPECT_TRUE(std::all_of(logged.begin() + 74, logged.end(), [](uint8_t b) { return b == '*'; }));

    const auto other = NetworkRequest(false, "192.0.2.60", "255.255.255.0");
    // A network request carries no password and must pass through byte for byte.
    EXPECT_TRUE(std::ranges::equal(CommandResponder::Redacted(other), other));
}

TEST(SimCommandReply, CodeThenText) {
    // The code stands low byte first, 7 then 0, and the text follows in the field where the
    // command side reads it.
    const auto reply = CommandResponder::BuildReply(7, "Network settings applied");
    EXPECT_EQ(reply[0], 7);
    EXPECT_EQ(reply[1], 0);
    EXPECT_EQ(wipcf::ReadText(reply, wipcf::command_reply::Text), "Network settings applied");
}

} // namespace
