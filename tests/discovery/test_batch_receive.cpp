// Reading replies a batch at a time, over loopback: every datagram comes out once, in order, with
// its sender, length and arrival; one too long for its slot is cut off and says so; and what a batch
// brought but was not handed out yet still counts as waiting.
#include "discovery/CReplyReceiver.h"
#include "discovery/MulticastSocket.h"

#include <arpa/inet.h>
#include <chrono>
#include <gtest/gtest.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

class BatchReceive : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_socket.Open(0));
        sockaddr_in bound{};
        socklen_t length = sizeof bound;
        ASSERT_EQ(getsockname(m_socket.Fd(), reinterpret_cast<sockaddr*>(&bound), &length), 0);
        m_to = {};
        m_to.sin_family = AF_INET;
        m_to.sin_port = bound.sin_port;
        m_to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_sender = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(m_sender, 0);
    }
    void TearDown() override { close(m_sender); }

    // Sends a datagram of `size` bytes, each byte the datagram's number.
    void Send(size_t size, uint8_t number) {
        const std::vector<uint8_t> bytes(size, number);
        ASSERT_EQ(sendto(m_sender, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&m_to),
                         sizeof m_to),
                  static_cast<ssize_t>(size));
    }

    CMulticastSocket m_socket;
    sockaddr_in m_to{};
    int m_sender = -1;
};

int64_t SteadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

TEST_F(BatchReceive, OneCallTakesWhatIsQueuedInOrder) {
    const size_t sent = CMulticastSocket::kMaxBatch + 8;
    const int64_t before = SteadyNowNs();
    for (size_t i = 0; i < sent; ++i)
        Send(i == 3 ? 400 : 10 + i, static_cast<uint8_t>(i));
    std::vector<uint8_t> room(CMulticastSocket::kMaxBatch * 300);
    std::vector<CMulticastSocket::DATAGRAM> batch(CMulticastSocket::kMaxBatch);
    size_t received = 0;
    for (int calls = 0; calls < 2; ++calls) {
        for (size_t i = 0; i < batch.size(); ++i)
            batch[i].buffer = std::span<uint8_t>(room).subspan(i * 300, 300);
        const int n = m_socket.ReceiveMany(batch);
        ASSERT_EQ(n, calls == 0 ? static_cast<int>(CMulticastSocket::kMaxBatch) : 8);
        for (int i = 0; i < n; ++i, ++received) {
            const CMulticastSocket::DATAGRAM& d = batch[static_cast<size_t>(i)];
            const bool tooLong = received == 3;
            EXPECT_EQ(d.length, tooLong ? 300u : 10 + received) << "datagram " << received;
            EXPECT_EQ(d.truncated, tooLong);
            EXPECT_EQ(d.buffer[0], static_cast<uint8_t>(received));
            EXPECT_EQ(d.buffer[d.length - 1], static_cast<uint8_t>(received));
            EXPECT_EQ(d.from.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
            EXPECT_EQ(d.arrival.ifIndex, static_cast<int>(if_nametoindex("lo")));
            EXPECT_GE(d.arrival.steadyNs, before);
            EXPECT_LE(d.arrival.steadyNs, SteadyNowNs());
        }
    }
    EXPECT_EQ(received, sent);
    EXPECT_EQ(m_socket.ReceiveMany(batch), -1) << "nothing is left";
}

TEST_F(BatchReceive, TheReceiverHandsOutABatchOneByOneAndCountsItAsWaiting) {
    CReplyReceiver receiver(m_socket, nullptr, {});
    for (uint8_t i = 0; i < 5; ++i)
        Send(20, i);
    std::vector<uint8_t> buffer(512);
    sockaddr_in from{};
    CReplyReceiver::ARRIVAL arrival;
    ASSERT_EQ(receiver.Receive(buffer, &from, &arrival), 20);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(arrival.adapter, "lo");
    // The other four left the socket with the first: they wait in the receiver now.
    for (uint8_t i = 1; i < 5; ++i) {
        EXPECT_EQ(receiver.WaitReadable(0, -1), 1) << "datagram " << int{i} << " is forgotten";
        ASSERT_EQ(receiver.Receive(buffer, &from), 20);
        EXPECT_EQ(buffer[0], i);
    }
    EXPECT_EQ(receiver.WaitReadable(0, -1), 0);
    EXPECT_EQ(receiver.Receive(buffer), -1);
}

} // namespace
