// The capture helper's frame decoder and record format on real byte images: a frame built field by
// field decodes to the datagram it carries, and every malformed variant is refused cleanly.
#include "capture/capture_record.h"
#include "capture/frame_decoder.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Stores the value high byte first, the order that Ethernet, IPv4 and UDP fields use, so 0x0800
// becomes 08 00. It overwrites in place and checks nothing: at + 1 must lie inside the vector.
void Put16(Bytes& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
}

// Computes the IPv4 header checksum. The field at offset 10 is zeroed first because it counts as
// zero in its own sum; then the header is added up as big-endian 16-bit words and the complement
// is stored. headerLength must be even and lie inside the frame, since the loop reads two bytes a
// step without a bounds check.
void FixChecksum(Bytes& frame, size_t ipAt, size_t headerLength) {
    Put16(frame, ipAt + 10, 0);
    uint32_t sum = 0;
    for (size_t i = 0; i < headerLength; i += 2)
        sum += static_cast<uint32_t>(frame[ipAt + i] << 8 | frame[ipAt + i + 1]);
    // One fold can carry again: 0x1ffff gives 0xffff + 1 = 0x10000, and a second fold gives 1.
    while (sum > 0xffff)
        sum = (sum & 0xffff) + (sum >> 16);
    Put16(frame, ipAt + 10, static_cast<uint16_t>(~sum));
}

struct FrameShape {
    bool vlan = false;
    // At most 10, since the header length field has four bits and counts 4-byte words: 5 + 10 =
    // 15, a header of 60 bytes.
    size_t optionWords = 0; // IPv4 options, in 4-byte words
    Bytes payload{'h', 'e', 'l', 'l', 'o'};
    size_t padding = 0; // Ethernet padding after the datagram
};

// Ethernet from 02:00:5e:10:00:01, IPv4 198.51.100.20 -> 234.2.2.9, UDP 14675 -> 14675.
Bytes Frame(const FrameShape& shape, size_t* ipOffset = nullptr) {
    // Built at its final size and written by index: GCC 12 misreads inserts into a small vector.
    const size_t ip = shape.vlan ? 18 : 14;
    const size_t headerLength0 = 20 + 4 * shape.optionWords;
    Bytes f(ip + headerLength0 + 8 + shape.payload.size());
    const uint8_t ether[12] = {0x01, 0x00, 0x5e, 0x02, 0x02, 0x09, 0x02, 0x00, 0x5e, 0x10, 0x00, 0x01};
    std::copy(std::begin(ether), std::end(ether), f.begin());
    if (shape.vlan) {
        // The tag takes four bytes at offset 12 and moves the IPv4 type to 16, which is why the
        // type is written at ip - 2 below.
        Put16(f, 12, 0x8100);
        Put16(f, 14, 0x0007);
    }
    Put16(f, ip - 2, 0x0800);
    const size_t headerLength = headerLength0;
    const size_t total = headerLength + 8 + shape.payload.size();
    f[ip] = static_cast<uint8_t>(0x40 | headerLength / 4);
    // Counts header, UDP and payload but not the padding, so a decoder can tell where the datagram
    // ends.
    Put16(f, ip + 2, static_cast<uint16_t>(total));
    Put16(f, ip + 6, 0x4000); // don't fragment
    f[ip + 8] = 1;
    f[ip + 9] = 17;
    const uint8_t addresses[8] = {198, 51, 100, 20, 234, 2, 2, 9};
    std::copy(std::begin(addresses), std::end(addresses), f.begin() + static_cast<long>(ip + 12));
    for (size_t i = 20; i < headerLength; ++i)
        f[ip + i] = 1; // no-operation options
    const size_t udp = ip + headerLength;
    Put16(f, udp, 14675);
    Put16(f, udp + 2, 14675);
    Put16(f, udp + 4, static_cast<uint16_t>(8 + shape.payload.size()));
    std::copy(shape.payload.begin(), shape.payload.end(), f.begin() + static_cast<long>(udp + 8));
    // Has to follow the last write to the IP header, options included; a later change would leave
    // a stale checksum.
    FixChecksum(f, ip, headerLength);
    f.resize(f.size() + shape.padding, 0);
    if (ipOffset)
        *ipOffset = ip;
    return f;
}

TEST(FrameDecoder, DecodesPlainTaggedAndOptionFrames) {
    struct Row {
        const char* name;
        FrameShape shape;
    };
    const Row rows[] = {
        {"plain", {}},
        {"one VLAN tag", {.vlan = true}},
        {"IPv4 options", {.optionWords = 10}},
        {"Ethernet padding after a short datagram", {.payload = {'x'}, .padding = 17}},
        {"empty payload", {.payload = {}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Bytes frame = Frame(row.shape);
        capture::UdpDatagram d;
        ASSERT_TRUE(capture::DecodeEthernetFrame(frame, d));
        EXPECT_EQ(d.etherSource, (std::array<uint8_t, 6>{0x02, 0x00, 0x5e, 0x10, 0x00, 0x01}));
        EXPECT_EQ(d.source, (std::array<uint8_t, 4>{198, 51, 100, 20}));
        EXPECT_EQ(d.destination, (std::array<uint8_t, 4>{234, 2, 2, 9}));
        EXPECT_EQ(d.sourcePort, 14675);
        EXPECT_EQ(d.destinationPort, 14675);
        // Comparing the whole payload shows that padding is dropped: the one-byte datagram has 17
        // zero bytes behind it, and just the 'x' may come out.
        EXPECT_EQ(Bytes(d.payload.begin(), d.payload.end()), row.shape.payload);
    }
}

TEST(FrameDecoder, RefusesMalformedFrames) {
    struct Row {
        const char* name;
        std::function<void(Bytes&, size_t ip)> spoil;
        // Recomputes the checksum after the spoiling, so that the frame is refused for the spoiled
        // field and not for a stale sum. It is off where a row cuts the frame, changes a type or
        // UDP field, or tests the checksum itself.
        bool fixChecksum;
    };
    // The frame behind these rows has a 20-byte IP header, total length 33 and UDP length 13. The
    // spoiled values sit close to the limits: 27 is one below the 28 bytes that both headers need,
    // 14 is one past the 13 present, and 7 is one below the UDP header. 0x4f claims 60 header
    // bytes in a datagram of 33.
    const Row rows[] = {
        {"cut inside the Ethernet header", [](Bytes& f, size_t) { f.resize(13); }, false},
        {"cut inside the UDP header", [](Bytes& f, size_t ip) { f.resize(ip + 20 + 7); }, false},
        {"one byte short of the IP total length", [](Bytes& f, size_t) { f.pop_back(); }, false},
        {"not IPv4", [](Bytes& f, size_t) { Put16(f, 12, 0x86dd); }, false},
        {"two VLAN tags",
         [](Bytes& f, size_t) {
             Put16(f, 12, 0x8100);
             // In a tagged frame the inner type stands at 16, so after the first tag the decoder
             // meets another one.
             Put16(f, 16, 0x8100);
         },
         false},
        {"IP version 6 in an IPv4 frame", [](Bytes& f, size_t ip) { f[ip] = 0x65; }, true},
        {"header length below 20", [](Bytes& f, size_t ip) { f[ip] = 0x44; }, true},
        {"header length past the datagram", [](Bytes& f, size_t ip) { f[ip] = 0x4f; }, true},
        {"total length past the capture", [](Bytes& f, size_t ip) { Put16(f, ip + 2, 200); }, true},
        {"total length too short for UDP", [](Bytes& f, size_t ip) { Put16(f, ip + 2, 27); }, true},
        {"more fragments", [](Bytes& f, size_t ip) { Put16(f, ip + 6, 0x2000); }, true},
        {"later fragment", [](Bytes& f, size_t ip) { Put16(f, ip + 6, 0x0001); }, true},
        {"TCP", [](Bytes& f, size_t ip) { f[ip + 9] = 6; }, true},
        {"bad header checksum", [](Bytes& f, size_t ip) { f[ip + 8] ^= 1; }, false},
        {"UDP length past the datagram", [](Bytes& f, size_t ip) { Put16(f, ip + 24, 14); }, false},
        {"UDP length below its header", [](Bytes& f, size_t ip) { Put16(f, ip + 24, 7); }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        size_t ip = 0;
        Bytes frame = Frame({}, &ip);
        row.spoil(frame, ip);
        if (row.fixChecksum && frame.size() >= ip + 20)
            FixChecksum(frame, ip, 20);
        capture::UdpDatagram d;
        EXPECT_FALSE(capture::DecodeEthernetFrame(frame, d));
    }
}

TEST(CaptureRecord, RoundTripsAndWaitsForTheRest) {
    capture::DatagramData sent;
    sent.source = {198, 51, 100, 20};
    sent.sourcePort = 14675;
    sent.etherSource = {2, 0, 0x5e, 0x10, 0, 1};
    sent.destination = {192, 0, 2, 1};
    const Bytes payload = {1, 2, 3};
    sent.payload = payload;
    Bytes stream;
    ASSERT_TRUE(capture::AppendRecord(stream, capture::RecordKind::Opened, "eth0", {}));
    ASSERT_TRUE(capture::AppendRecord(stream, capture::RecordKind::Datagram, "eth0",
                                      capture::MakeDatagramData(sent)));

    capture::Record record;
    // Tells how many bytes a complete record took. The first one takes 8, four of header and four
    // of name, and the next starts right behind it.
    size_t used = 0;
    // Every cut short of the whole stream's first record asks for more.
    for (size_t cut = 0; cut < 8; ++cut)
        EXPECT_EQ(capture::ReadRecord(std::span(stream).first(cut), record, used),
                  capture::ReadResult::NeedMore);
    ASSERT_EQ(capture::ReadRecord(stream, record, used), capture::ReadResult::Record);
    EXPECT_EQ(record.kind, capture::RecordKind::Opened);
    EXPECT_EQ(record.adapter, "eth0");
    const auto rest = std::span<const uint8_t>(stream).subspan(used);
    EXPECT_EQ(capture::ReadRecord(rest.first(rest.size() - 1), record, used), capture::ReadResult::NeedMore);
    ASSERT_EQ(capture::ReadRecord(rest, record, used), capture::ReadResult::Record);
    EXPECT_EQ(used, rest.size());
    capture::DatagramData got;
    ASSERT_TRUE(capture::ReadDatagramData(record.data, got));
    EXPECT_EQ(got.source, sent.source);
    EXPECT_EQ(got.sourcePort, 14675);
    EXPECT_EQ(got.etherSource, sent.etherSource);
    EXPECT_EQ(got.destination, sent.destination);
    EXPECT_EQ(Bytes(got.payload.begin(), got.payload.end()), payload);
}

TEST(CaptureRecord, RefusesWhatItCannotCarryOrRead) {
    Bytes out;
    EXPECT_FALSE(capture::AppendRecord(out, capture::RecordKind::Opened, "sixteen-chars-xx", {}));
    // One byte more than a 16-bit length can express.
    EXPECT_FALSE(capture::AppendRecord(out, capture::RecordKind::Datagram, "eth0", Bytes(0x10000)));
    EXPECT_TRUE(out.empty());

    capture::Record record;
    size_t used = 0;
    EXPECT_EQ(capture::ReadRecord(Bytes{'X', 0, 0, 0}, record, used), capture::ReadResult::Malformed);
    // A name length of 16 is refused at once, although the name itself has not arrived: waiting
    // for more bytes could not make it valid.
    EXPECT_EQ(capture::ReadRecord(Bytes{'D', 16, 0, 0}, record, used), capture::ReadResult::Malformed);
    capture::DatagramData data;
    EXPECT_FALSE(capture::ReadDatagramData(Bytes(capture::kDatagramPrefix - 1), data));
}

} // namespace
