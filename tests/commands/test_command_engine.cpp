// The command engine without sockets: how a run's datagrams reach the observers, first reply decides,
// and detaching a window while a worker waits for it.
#include "RecordingObserver.h"
#include "app/CAppContext.h"
#include "commands/CLoginCommand.h"
#include "commands/CNetworkCommand.h"
#include "commands/command_packets.h"

#include <arpa/inet.h>
#include <atomic>
#include <deque>
#include <future>
#include <gtest/gtest.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Calls = std::vector<std::string>;

in_addr_t Address(const char* dotted) {
    in_addr a{};
    ::inet_pton(AF_INET, dotted, &a);
    return a.s_addr;
}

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
    EXPECT_FALSE(auth.TakeDatagram(Reply(3), Address("198.51.100.99"), kSenders));
    EXPECT_TRUE(auth.TakeDatagram(Reply(3), kDevice, kSenders));
    EXPECT_TRUE(auth.TakeDatagram(Reply(0), kDevice, kSenders));
    EXPECT_TRUE(auth.TakeDatagram(text, kDevice, kSenders));

    EXPECT_EQ(first.Calls(), Calls{"auth:1"});
    EXPECT_EQ(second.Calls(), Calls{"auth:1"});
    EXPECT_EQ(wipcf::ReadU16(first.LastRecord().Status.span(), wipcf::command_reply::Code), 3);
}

TEST(AuthCommand, ARejectionFirstStaysARejection) {
    CLoginCommand auth;
    RecordingObserver observer;
    auth.AddObserver(&observer);
    auth.TakeDatagram(Bytes(127, 0), kDevice, kSenders);
    auth.TakeDatagram(Reply(3), kDevice, kSenders);
    EXPECT_EQ(observer.Calls(), Calls{"auth:0"});
}

TEST(NetworkCommand, FirstAnswerSearchesTwiceFiveSecondsApartWhateverItSays) {
    CNetworkCommand network;
    RecordingObserver observer;
    network.AddObserver(&observer);
    network.TakeDatagram(Reply(8), kDevice, kSenders);
    network.TakeDatagram(Reply(7), kDevice, kSenders);
    EXPECT_EQ(observer.Calls(), (Calls{"search", "wait:5000", "search"}));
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

// A window as the main window implements the observer: a worker's call is queued for the window
// thread and the worker waits until the window has taken it; the window's WaitProcessingEvents takes
// queued calls. A closing window drops what it takes.
class WindowObserver : public ICommandObserver {
public:
    explicit WindowObserver(std::thread::id windowThread) : m_windowThread(windowThread) {}

    void OnAuthResult(DEVICE_RECORD, int32_t result) override {
        CarryToWindow("auth:" + std::to_string(result));
    }
    void StartSearch() override { CarryToWindow("search"); }
    void WaitProcessingEvents(int ms) override {
        if (std::this_thread::get_id() != m_windowThread) {
            CarryToWindow("wait:" + std::to_string(ms));
            return;
        }
        std::unique_lock lock(m_lock);
        m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return !m_queue.empty(); });
        TakeQueued(lock);
    }

    void SetClosing() {
        std::lock_guard lock(m_lock);
        m_closing = true;
    }
    bool WaitQueued(std::chrono::milliseconds timeout) {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, timeout, [&] { return !m_queue.empty(); });
    }
    Calls Handled() {
        std::lock_guard lock(m_lock);
        return m_handled;
    }

private:
    struct Pending {
        std::string call;
        std::promise<void> done;
    };

    void CarryToWindow(std::string call) {
        std::future<void> done;
        {
            std::lock_guard lock(m_lock);
            m_queue.push_back({std::move(call), {}});
            done = m_queue.back().done.get_future();
            m_changed.notify_all();
        }
        done.wait();
    }
    void TakeQueued(std::unique_lock<std::mutex>&) {
        while (!m_queue.empty()) {
            if (!m_closing)
                m_handled.push_back(m_queue.front().call);
            m_queue.front().done.set_value();
            m_queue.pop_front();
        }
    }

    std::thread::id m_windowThread;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<Pending> m_queue;
    Calls m_handled;
    bool m_closing = false;
};

TEST(Commands, DetachingOnTheWindowThreadWhileAWorkerWaitsForItNeitherDeadlocksNorCallsLater) {
    CNetworkCommand network;
    WindowObserver window(std::this_thread::get_id());
    network.AddObserver(&window);

    // The worker's first StartSearch waits for the window thread, which is busy closing.
    std::thread worker([&] { network.TakeDatagram(Reply(7), kDevice, kSenders); });
    ASSERT_TRUE(window.WaitQueued(std::chrono::seconds(5)));
    window.SetClosing();
    network.RemoveObserver(&window);
    worker.join();

    // The call that was under way was taken (and dropped); the wait and the second search never came.
    EXPECT_TRUE(window.Handled().empty());
    EXPECT_FALSE(window.WaitQueued(std::chrono::milliseconds(0)));
}

TEST(Commands, AWindowThatKeepsRunningGetsTheWholeReaction) {
    CNetworkCommand network;
    WindowObserver window(std::this_thread::get_id());
    network.AddObserver(&window);
    std::atomic<bool> finished = false;
    std::thread worker([&] {
        network.TakeDatagram(Reply(7), kDevice, kSenders);
        finished = true;
    });
    while (!finished)
        window.WaitProcessingEvents(10);
    worker.join();
    EXPECT_EQ(window.Handled(), (Calls{"search", "wait:5000", "search"}));
}

} // namespace
