// The two command requests byte for byte, and the rule by which a datagram answers a command.
#include "commands/command_packets.h"

#include <algorithm>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A record as a search reply leaves it: its address and its tag.
DEVICE_RECORD Device(const char* ip, uint8_t tag0, uint8_t tag1) {
    // Goes through a search reply instead of setting fields, so the record is filled the way
    // discovery fills it. The tag is written as two single bytes to keep their order visible:
    // 0x34, 0x12 must appear in a request in that same order.
    std::array<uint8_t, 256> reply{};
    wipcf::WriteU16(reply, wipcf::search_reply::Type, wipcf::kTypeSearchReply);
    wipcf::WriteText(reply, wipcf::search_reply::Ip, ip);
    reply[wipcf::search_reply::DeviceTag.offset] = tag0;
    reply[wipcf::search_reply::DeviceTag.offset + 1] = tag1;
    DEVICE_RECORD record;
    record.FillFromReply(reply);
    return record;
}

// The first 18 bytes of a request: the magic padded with zeros to 16, then the type low byte
// first. The device tag follows at offset 18.
Bytes Header(uint8_t type) {
    Bytes b(16, 0);
    const std::string magic = "WIPCF";
    std::copy(magic.begin(), magic.end(), b.begin());
    b.push_back(type);
    b.push_back(0);
    return b;
}

// Adds a field of fixed width with zeros behind the text. The text must not be longer than width,
// because the copy does not check.
void Append(Bytes& b, const std::string& text, size_t width) {
    Bytes field(width, 0);
    std::copy(text.begin(), text.end(), field.begin());
    b.insert(b.end(), field.begin(), field.end());
}

Bytes Encode(size_t (*encoder)(const DEVICE_RECORD&, std::span<uint8_t>), const DEVICE_RECORD& record) {
    // The 0xEE filling exposes bytes that an encoder leaves unwritten, since they would differ
    // from the zeros expected there.
    Bytes out(128, 0xEE);
    EXPECT_EQ(encoder(record, out), 128u);
    return out;
}

TEST(AuthRequest, FiveLetterUserAndEmptyPasswordWithTheDeviceTag) {
    DEVICE_RECORD record = Device("198.51.100.20", 0x34, 0x12);
    ASSERT_TRUE(record.SetLoginUser(u"admin"));
    Bytes expected = Header(0x71);
    expected.insert(expected.end(), {0x34, 0x12});
    // Both texts have fixed fields of 54 bytes, so the user starts at 20 and the password at 74:
    // 18 + 2 + 54 + 54 = 128.
    Append(expected, "admin", 54);
    Append(expected, "", 54);
    ASSERT_EQ(expected.size(), 128u);
    EXPECT_EQ(Encode(wipcf::EncodeAuthRequest, record), expected);
}

TEST(AuthRequest, TextsGoOutAsUtf8) {
    DEVICE_RECORD record = Device("198.51.100.20", 0, 1);
    ASSERT_TRUE(record.SetLoginUser(u"Jos\u00e9"));
    ASSERT_TRUE(record.SetLoginPassword(u"\u00e9t\u00e9"));
    const Bytes out = Encode(wipcf::EncodeAuthRequest, record);
    // The accented letter is one UTF-16 unit but two bytes, C3 A9, so the four-letter user fills
    // offsets 20 to 24 and its terminator stands at 25.
    EXPECT_EQ(Bytes(out.begin() + 20, out.begin() + 26), (Bytes{'J', 'o', 's', 0xC3, 0xA9, 0}));
    EXPECT_EQ(Bytes(out.begin() + 74, out.begin() + 80), (Bytes{0xC3, 0xA9, 't', 0xC3, 0xA9, 0}));
    EXPECT_TRUE(std::all_of(out.begin() + 80, out.end(), [](uint8_t b) { return b == 0; }));
}

// The encoders return the size a request needs even when the buffer is one byte short, so the
// caller has to compare sizes; the return value alone does not say that anything was written.
TEST(Requests, WriteNothingIntoATooSmallBufferButStillReport128) {
    DEVICE_RECORD record = Device("198.51.100.20", 0x34, 0x12);
    Bytes small(127, 0xEE);
    EXPECT_EQ(wipcf::EncodeAuthRequest(record, small), 128u);
    EXPECT_EQ(wipcf::EncodeNetworkRequest(record, small), 128u);
    EXPECT_EQ(small, Bytes(127, 0xEE));
}

TEST(NetworkRequest, DhcpSendsNoAddressesWhateverTheRecordHolds) {
    DEVICE_RECORD record = Device("198.51.100.20", 0x34, 0x12);
    ASSERT_TRUE(
        record.SetNetConfig(true, "192.168.1.50", "255.255.255.0", "192.168.1.1", "8.8.8.8", "8.8.4.4"));
    Bytes expected = Header(0x75);
    // Tag, then the DHCP flag as a 16-bit value, low byte first. The 106 bytes from offset 22 on
    // must be zero although the record holds five addresses.
    expected.insert(expected.end(), {0x34, 0x12, 0x01, 0x00});
    expected.resize(128, 0);
    EXPECT_EQ(Encode(wipcf::EncodeNetworkRequest, record), expected);
}

TEST(NetworkRequest, StaticSettingsStandAtTheirOffsets) {
    DEVICE_RECORD record = Device("198.51.100.20", 0x34, 0x12);
    ASSERT_TRUE(
        record.SetNetConfig(false, "192.168.1.50", "255.255.255.0", "192.168.1.1", "8.8.8.8", "8.8.4.4"));
    Bytes expected = Header(0x75);
    expected.insert(expected.end(), {0x34, 0x12, 0x00, 0x00});
    // Five fields of 16 bytes start at offset 22, in the order address, mask, gateway and two DNS
    // servers. They end at 102, and 26 zero bytes fill the request up to 128.
    for (const char* text : {"192.168.1.50", "255.255.255.0", "192.168.1.1", "8.8.8.8", "8.8.4.4"})
        Append(expected, text, 16);
    Append(expected, "", 26);
    ASSERT_EQ(expected.size(), 128u);
    EXPECT_EQ(Encode(wipcf::EncodeNetworkRequest, record), expected);
}

// Fifteen characters is the longest dotted address, so a 16-byte field has room for exactly one
// terminator. Without it the address at 22 would run on into the mask at 38.
TEST(NetworkRequest, FifteenCharacterTextsKeepTheirTerminator) {
    DEVICE_RECORD record = Device("198.51.100.20", 0, 1);
    ASSERT_TRUE(record.SetNetConfig(false, "192.168.100.200", "255.255.255.255", "", "", ""));
    const Bytes out = Encode(wipcf::EncodeNetworkRequest, record);
    EXPECT_EQ(std::string(out.begin() + 22, out.begin() + 37), "192.168.100.200");
    EXPECT_EQ(out[37], 0);
    EXPECT_EQ(std::string(out.begin() + 38, out.begin() + 53), "255.255.255.255");
    EXPECT_EQ(out[53], 0);
}

// The reply rule, from datagram and sender to what the command makes of it.
enum class Verdict { Ignored, Failure, Success };

struct ReplyCase {
    const char* name;
    Bytes datagram;
    const char* sender;
    bool network; // the network command (success code 7, new address allowed) or authentication
    Verdict expected;
};

// Writes both code bytes, low one first, so 0x0103 goes out as 03 01. Sizes below 2 have no room
// for a code and stay zero.
Bytes Reply(uint16_t code, size_t size) {
    Bytes b(size, 0);
    if (size >= 2) {
        b[0] = static_cast<uint8_t>(code & 0xFF);
        b[1] = static_cast<uint8_t>(code >> 8);
    }
    return b;
}

// Has the type 111 at offset 32 and no magic at the start, so it is known by type and length
// alone: 256 and 300 bytes count as a search reply, 255 do not. The size must be at least 33.
Bytes SearchReplyBytes(size_t size) {
    Bytes b(size, 0);
    std::copy_n("Lobby", 5, b.begin());
    b[32] = 111;
    return b;
}

Bytes AuthRequestBytes() {
    Bytes b = Header(0x71);
    b.resize(128, 0);
    return b;
}

TEST(CommandReplyRule, Table) {
    // The device was found at 198.51.100.20 and is told to move to 192.0.2.50.
    DEVICE_RECORD record = Device("198.51.100.20", 0x34, 0x12);
    ASSERT_TRUE(record.SetNetConfig(false, "192.0.2.50", "255.255.255.0", "192.0.2.254", "", ""));
    DEVICE_RECORD dhcpRecord = record;
    ASSERT_TRUE(dhcpRecord.SetNetConfig(true, "192.0.2.50", "255.255.255.0", "", "", ""));
    constexpr const char* kDevice = "198.51.100.20";
    // Two steps lead to a verdict. Sender and kind of datagram decide first whether it is an
    // answer at all; a stranger's datagram, a search reply or a request of the protocol is
    // ignored. What remains is a success only with at least 128 bytes and the exact 16-bit code,
    // and a failure otherwise, even when empty.
    const ReplyCase cases[] = {
        {"128 bytes, code 3, authentication", Reply(3, 128), kDevice, false, Verdict::Success},
        {"128 bytes, code 7, network", Reply(7, 128), kDevice, true, Verdict::Success},
        {"127 bytes, code 3, authentication", Reply(3, 127), kDevice, false, Verdict::Failure},
        {"127 bytes, code 7, network", Reply(7, 127), kDevice, true, Verdict::Failure},
        {"longer than 128 bytes, code 3", Reply(3, 4096), kDevice, false, Verdict::Success},
        {"code 0, authentication", Reply(0, 128), kDevice, false, Verdict::Failure},
        {"code 7 answers no authentication", Reply(7, 128), kDevice, false, Verdict::Failure},
        {"code 3 answers no network command", Reply(3, 128), kDevice, true, Verdict::Failure},
        {"code 0x0103: both bytes count", Reply(0x0103, 128), kDevice, false, Verdict::Failure},
        {"empty datagram from the device", Bytes{}, kDevice, false, Verdict::Failure},
        {"code 3 from another address", Reply(3, 128), "198.51.100.21", false, Verdict::Ignored},
        {"code 3 from the host's own subnet", Reply(3, 128), "192.0.2.10", false, Verdict::Ignored},
        {"the device's search reply", SearchReplyBytes(256), kDevice, false, Verdict::Ignored},
        {"the device's search reply, network", SearchReplyBytes(300), kDevice, true, Verdict::Ignored},
        {"255 bytes with type 111 is no search reply", SearchReplyBytes(255), kDevice, false,
         Verdict::Failure},
        {"a request of the protocol from the device's address", AuthRequestBytes(), kDevice, false,
         Verdict::Ignored},
        {"the magic cut short", Bytes{'W', 'I', 'P', 'C'}, kDevice, false, Verdict::Failure},
        {"network answer from the new static address", Reply(7, 128), "192.0.2.50", true, Verdict::Success},
        {"authentication answer from that address", Reply(3, 128), "192.0.2.50", false, Verdict::Ignored},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        in_addr sender{};
        ASSERT_EQ(::inet_pton(AF_INET, c.sender, &sender), 1);
        // For the network command the list also holds the new static address, since the device may
        // already have moved when it answers.
        const auto senders = wipcf::CommandReplySenders(record, c.network);
        Verdict verdict = Verdict::Ignored;
        PACKET_IMAGE<128> status;
        // The parser sees only datagrams that passed the sender check; for the others the verdict
        // stays Ignored.
        if (wipcf::IsCommandAnswer(c.datagram, sender.s_addr, senders))
            verdict = wipcf::ParseCommandReply(
                          c.datagram, c.network ? wipcf::kNetworkAccepted : wipcf::kAuthAccepted, status)
                          ? Verdict::Success
                          : Verdict::Failure;
        EXPECT_EQ(verdict, c.expected);
    }
    // Under DHCP the new address is not known, so only the old one may answer.
    in_addr moved{};
    ::inet_pton(AF_INET, "192.0.2.50", &moved);
    EXPECT_FALSE(
        wipcf::IsCommandAnswer(Reply(7, 128), moved.s_addr, wipcf::CommandReplySenders(dhcpRecord, true)));
}

TEST(CommandReplyRule, KeepsCodeAndTextInTheStatusBlock) {
    PACKET_IMAGE<128> status;
    // Two bytes longer than the status block, so the reply must be accepted without its surplus.
    Bytes reply = Reply(3, 130);
    std::copy_n("Login OK", 8, reply.begin() + 2);
    EXPECT_TRUE(wipcf::ParseCommandReply(reply, 3, status));
    EXPECT_EQ(wipcf::ReadU16(status.span(), wipcf::command_reply::Code), 3);
    EXPECT_EQ(wipcf::ReadText(status.span(), wipcf::command_reply::Text), "Login OK");

    // Old contents make the clearing visible: a reply of 127 bytes is refused in spite of its
    // matching code 3, and the block must end up all zero instead of keeping what it held.
    status.bytes.fill(0xEE);
    EXPECT_FALSE(wipcf::ParseCommandReply(Reply(3, 127), 3, status));
    EXPECT_EQ(status.bytes, (std::array<uint8_t, 128>{}));
}

// An empty sender list matches no address, so a record without a readable address fails closed.
TEST(CommandReplyRule, AnUnreadableDeviceAddressLetsNothingAnswer) {
    DEVICE_RECORD blank;
    EXPECT_TRUE(wipcf::CommandReplySenders(blank, true).empty());
}

} // namespace
