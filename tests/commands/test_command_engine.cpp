// The command engine without sockets: how a run's datagrams reach the observers, first reply decides,
// and detaching an observer while a call into it is under way.
#include "RecordingObserver.h"
#include "app/CAppContext.h"
#include "commands/CLoginCommand.h"
#include "commands/CNetworkCommand.h"
#include "commands/command_packets.h"

#include <arpa/inet.h>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Calls = std::vector<std::string>;

// The result is in network byte order. Text that inet_pton cannot read leaves the zero in place,
// so a mistyped address comes back as 0.
in_addr_t Address(const char* dotted) {
    in_addr a{};
    ::inet_pton(AF_INET, dotted, &a);
    return a.s_addr;
}

// Builds a reply of 128 bytes with the code low byte first. The second byte stays zero, so codes
// above 255 cannot be made here.
Bytes Reply(uint16_t code) {
    Bytes b(128, 0);
    b[0] = static_cast<uint8_t>(code);
    return b;
}

const in_addr_t kDevice = Address("198.51.100.20");
const std::vector<in_addr_t> kSenders = {kDevice};

TEST(AuthCommand, FirstAnswerDecidesOncePerObserver) {
    CLoginCommand auth;
    RecordingObserver first, second;
    auth.AddObserver(&first);
    auth.AddObserver(&second);
    auth.AddObserver(&first); // no entry twice

    Bytes text(128, 'x'); // a reply whose first two bytes are text is a failure when it comes first
    // A datagram from an address outside the list is turned down and does not use up the first
    // answer. Later ones from the device still return true, yet cause no further call.
    EXPECT_FALSE(auth.TakeDatagram(Reply(3), Address("198.51.100.99"), kSenders));
    EXPECT_TRUE(auth.TakeDatagram(Reply(3), kDevice, kSenders));
    EXPECT_TRUE(auth.TakeDatagram(Reply(0), kDevice, kSenders));
    EXPECT_TRUE(auth.TakeDatagram(text, kDevice, kSenders));

    EXPECT_EQ(first.Calls(), Calls{"answer:1"});
    EXPECT_EQ(second.Calls(), Calls{"answer:1"});
    EXPECT_EQ(wipcf::ReadU16(first.LastRecord().Status.span(), wipcf::command_reply::Code), 3);
}

TEST(AuthCommand, ARejectionFirstStaysARejection) {
    CLoginCommand auth;
    RecordingObserver observer;
    auth.AddObserver(&observer);
    // One byte short of a full reply counts as a rejection, and the valid code 3 that follows
    // cannot overturn it.
    auth.TakeDatagram(Bytes(127, 0), kDevice, kSenders);
    auth.TakeDatagram(Reply(3), kDevice, kSenders);
    EXPECT_EQ(observer.Calls(), Calls{"answer:0"});
}

TEST(NetworkCommand, OnlyTheFirstAnswerIsReportedWhateverItSays) {
    CNetworkCommand network;
    RecordingObserver observer;
    network.AddObserver(&observer);
    network.TakeDatagram(Reply(8), kDevice, kSenders);
    network.TakeDatagram(Reply(7), kDevice, kSenders);
    EXPECT_EQ(observer.Calls(), Calls{"answer:0"});
}

TEST(Commands, ADetachedObserverHearsNothing) {
    CLoginCommand auth;
    RecordingObserver observer;
    auth.AddObserver(&observer);
    auth.RemoveObserver(&observer);
    auth.TakeDatagram(Reply(3), kDevice, kSenders);
    EXPECT_TRUE(observer.Calls().empty());
}

TEST(Commands, StartWithoutACurrentDeviceStartsNothing) {
    CLoginCommand auth;
    EXPECT_FALSE(auth.Start());
    CAppContext context;
    context.m_pCurrentDevice = nullptr;
    auth.SetContext(&context);
    EXPECT_FALSE(auth.Start());
    EXPECT_EQ(auth.GetThreadCount(), 0);
}

// An observer whose call holds until the test lets it go.
class HeldObserver : public ICommandObserver {
public:
    // The call is counted and announced before it blocks. The wait gives up the lock, so the test
    // can still read the count and release the call; the flag makes a release that came earlier
    // count too.
    void OnAnswer(const DEVICE_RECORD&, bool) override {
        std::unique_lock lock(m_lock);
        ++m_calls;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_released; });
    }
    bool WaitForCall() {
        std::unique_lock lock(m_lock);
        // The time limit turns a call that never comes into a failed test instead of a hang.
        return m_changed.wait_for(lock, std::chrono::seconds(5), [this] { return m_calls > 0; });
    }
    void Release() {
        std::lock_guard lock(m_lock);
        m_released = true;
        m_changed.notify_all();
    }
    int Calls() {
        std::lock_guard lock(m_lock);
        return m_calls;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_calls = 0;
    bool m_released = false;
};

// Once RemoveObserver returns, the caller may destroy the observer, so it must not return while
// another thread is still inside OnAnswer. Two threads show this: one is held inside the call, the
// other tries to detach.
TEST(Commands, DetachingWaitsForTheCallUnderWay) {
    CNetworkCommand network;
    HeldObserver held;
    network.AddObserver(&held);
    std::thread worker([&] { network.TakeDatagram(Reply(7), kDevice, kSenders); });
    // Detaching may start only after the call has begun; otherwise there would be nothing to wait
    // for.
    ASSERT_TRUE(held.WaitForCall());

    std::atomic<bool> detached = false;
    std::thread detaching([&] {
        network.RemoveObserver(&held);
        detached = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(detached.load()); // the call is still under way
    // Must come before the joins: the worker sits in the held call and the detaching thread waits
    // for that call, so neither could end.
    held.Release();
    detaching.join();
    worker.join();
    EXPECT_TRUE(detached.load());
    EXPECT_EQ(held.Calls(), 1);
}

} // namespace
