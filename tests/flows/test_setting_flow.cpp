// The Setting flow object against a real simulated web server on 127.0.0.1, with device commands
// that send nothing and answer when the test says so.
#include "app/CSettingFlow.h"
#include "base/text.h"
#include "commands/CDeviceCommand.h"
#include "support/sim_device.h"
#include "web/cgi_codes.h"

#include <chrono>
#include <deque>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;

// Longer than the record's 29-unit login fields: only the web path can carry it.
constexpr char16_t kLongPassword[] = u"a-password-of-forty-characters-&=%+ é!!";
// The same password as the simulated server must know it, in UTF-8. The accented letter is one
// UTF-16 unit but the two bytes C3 A9, so 39 units become 40 bytes. The two literals must be
// changed together, or the web login fails.
constexpr char kLongPasswordUtf8[] = "a-password-of-forty-characters-&=%+ \xC3\xA9!!";

// Records its runs and answers on request, through the real observer bookkeeping of the commands.
class CAnsweringCommand final : public CDeviceCommand {
public:
    // Reports success without touching the network, so a flow believes its multicast login is
    // under way until the test calls Answer.
    bool Start() override {
        ++starts;
        return true;
    }
    std::thread::id GetThreadHandle() const override { return {}; }
    void OnReply(const DEVICE_RECORD&, bool) override {}
    void SetContext(ICommandContext*) override {}
    // Observers are called on the test's own thread, and the tests read MulticastAnswer straight
    // afterwards. An observer that has detached is no longer reached.
    void Answer(bool accepted) {
        ForEachObserver([&](ICommandObserver& o) { o.OnAnswer(DEVICE_RECORD{}, accepted); });
    }
    int starts = 0;
};

// The owner's thread of a window, reduced to a queue the test drains.
class CPostQueue {
public:
    // The returned function keeps a pointer to this queue, so the queue must outlive whatever
    // holds the poster. The flows are locals of the test bodies and end before the fixture's
    // m_queue.
    CSettingFlow::Poster Poster() {
        return [this](std::function<void()> call) {
            std::lock_guard lock(m_lock);
            m_calls.push_back(std::move(call));
        };
    }
    // Runs what was posted until `done` holds or `limit` passes.
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        const auto end = Clock::now() + limit;
        // The condition is tested before each call, so nothing more is run once it holds. The
        // limit is looked at only between calls and does not interrupt one that is running.
        while (!done() && Clock::now() < end) {
            std::function<void()> call;
            {
                // The lock covers just the removal from the queue. Were it still held during the
                // call, a call that posts again would lock the same non-recursive mutex twice on
                // one thread.
                std::lock_guard lock(m_lock);
                if (!m_calls.empty()) {
                    call = std::move(m_calls.front());
                    m_calls.pop_front();
                }
            }
            if (call)
                call();
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Asked once more because the last call may have fulfilled the condition just as the limit
        // passed.
        return done();
    }

private:
    std::mutex m_lock;
    std::deque<std::function<void()>> m_calls;
};

class SettingFlow : public ::testing::Test {
protected:
    // Port 0 lets the system pick a free port, so tests must ask m_device.Port() for the real one.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(m_device.Start("127.0.0.1", 0, error)) << error;
    }

    // The port decides which path a test takes: the simulator's own port gives a working web
    // login, a dead loopback port leaves multicast.
    CSettingFlow::SETUP Setup(int port, const std::string& mac = "02:00:5e:00:00:01") {
        CSettingFlow::SETUP setup;
        setup.device = sim_device::ReplyRecord("NVR1", "127.0.0.1", mac, port);
        setup.sameSubnet = true;
        // The flow receives a shared pointer while m_commands keeps another. A test can therefore
        // answer a command the flow has already let go, and the index in m_commands is the order
        // of creation.
        setup.makeAuthCommand = [this] {
            return m_commands.emplace_back(std::make_shared<CAnsweringCommand>());
        };
        setup.post = m_queue.Poster();
        return setup;
    }

    SimWebServer m_device{"admin", kLongPasswordUtf8, sim_device::LoopbackSettings()};
    std::deque<std::shared_ptr<CAnsweringCommand>> m_commands; // every command made, held to the end
    CPostQueue m_queue;
};

TEST_F(SettingFlow, LongPasswordLogsInReadsAndWritesByWeb) {
    CSettingFlow flow(Setup(m_device.Port()));
    EXPECT_EQ(flow.Login(u"admin", kLongPassword), CSettingFlow::LoginResult::LoggedIn);
    EXPECT_TRUE(flow.LoggedInByWeb());
    // A login by web must not even create a multicast command.
    EXPECT_TRUE(m_commands.empty());

    const SETTINGS_OPENING opening = flow.Open();
    ASSERT_TRUE(opening.fromDevice);
    EXPECT_EQ(opening.hostName, u"NVR-Lobby");

    NETWORK_VALUES values;
    values.dhcp = false;
    values.hostName = opening.hostName;
    values.ip = {127, 0, 0, 7};
    values.mask = {255, 255, 255, 0};
    values.gateway = {127, 0, 0, 254};
    EXPECT_EQ(flow.Check(values), ApplyCheck::Ok);
    // The choice of path compares the new values with the reference from Open, so Open has to come
    // first.
    ASSERT_TRUE(flow.ChoosesWebPath(values, opening.reference));
    EXPECT_EQ(flow.ApplyWeb(values).result, CGI_OK);
    // Read from the simulator itself: a result of CGI_OK alone would not show that the new address
    // arrived.
    EXPECT_EQ(m_device.Settings().ipAddress, "127.0.0.7");
}

TEST_F(SettingFlow, MulticastAnswerReachesOnlyItsOwnFlowAndRun) {
    const int dead = sim_device::DeadLoopbackPort();
    CSettingFlow a(Setup(dead, "02:00:5e:00:00:0a"));
    CSettingFlow b(Setup(dead, "02:00:5e:00:00:0b"));
    ASSERT_EQ(a.Login(u"admin", u"first"), CSettingFlow::LoginResult::MulticastStarted);
    ASSERT_EQ(b.Login(u"admin", u"x"), CSettingFlow::LoginResult::MulticastStarted);
    ASSERT_EQ(m_commands.size(), 2u);
    // These references stay valid when the next login adds a command, because they refer to the
    // command objects, which m_commands keeps alive through its pointers.
    CAnsweringCommand& aFirstRun = *m_commands[0];
    CAnsweringCommand& bRun = *m_commands[1];

    // A logs in again: the first run's late answer belongs to nobody any more.
    ASSERT_EQ(a.Login(u"admin", u"second"), CSettingFlow::LoginResult::MulticastStarted);
    // A second login makes a new command instead of reusing the first, which is how a late answer
    // can be told from a current one.
    ASSERT_EQ(m_commands.size(), 3u);
    aFirstRun.Answer(true);
    EXPECT_EQ(a.MulticastAnswer(), CSettingFlow::Answer::None);
    EXPECT_EQ(b.MulticastAnswer(), CSettingFlow::Answer::None);

    m_commands[2]->Answer(true);
    EXPECT_EQ(a.MulticastAnswer(), CSettingFlow::Answer::Accepted);
    EXPECT_EQ(b.MulticastAnswer(), CSettingFlow::Answer::None);
    bRun.Answer(false);
    EXPECT_EQ(b.MulticastAnswer(), CSettingFlow::Answer::Rejected);
    // B's rejection leaves A's result as it was: each flow keeps its own answer.
    EXPECT_EQ(a.MulticastAnswer(), CSettingFlow::Answer::Accepted);
}

TEST_F(SettingFlow, CredentialsTooLongForTheMulticastPacketAreRefused) {
    CSettingFlow flow(Setup(sim_device::DeadLoopbackPort()));
    // With no web server to reach, only the packet is left, and 39 units do not fit its 29-unit
    // field. The refusal comes before a command is made.
    EXPECT_EQ(flow.Login(u"admin", kLongPassword), CSettingFlow::LoginResult::Rejected);
    EXPECT_TRUE(m_commands.empty());
}

TEST_F(SettingFlow, CancelEndsATrickledLoginAndDropsItsCompletion) {
    SimWebBehaviour trickle;
    trickle.trickle = std::chrono::milliseconds(200);
    m_device.SetBehaviour(trickle);
    auto flow = std::make_unique<CSettingFlow>(Setup(m_device.Port()));
    bool completed = false;
    ASSERT_TRUE(
        flow->StartLogin(u"admin", kLongPassword, [&](CSettingFlow::LoginResult) { completed = true; }));
    EXPECT_TRUE(flow->Busy());
    // Waiting for the server to see a request makes sure that Cancel hits a login in progress, not
    // one that has yet to connect.
    ASSERT_TRUE(m_queue.RunUntil([&] { return !m_device.Requests().empty(); }, std::chrono::seconds(10)));
    const auto start = Clock::now();
    flow->Cancel();
    flow->Wait();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5)); // the trickle alone lasts 30 s
    EXPECT_FALSE(flow->Busy());
    // The condition never holds, so this runs whatever is posted for the full 50 ms. A completion
    // already queued when Cancel was called would show up here.
    m_queue.RunUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_FALSE(completed);
    EXPECT_TRUE(m_commands.empty()); // a cancelled login never falls back to multicast
}

TEST_F(SettingFlow, DestroyingABusyFlowEndsItsWorkerAndItsMulticastRun) {
    {
        SimWebBehaviour trickle;
        trickle.trickle = std::chrono::milliseconds(200);
        m_device.SetBehaviour(trickle);
        CSettingFlow flow(Setup(m_device.Port()));
        ASSERT_TRUE(
            flow.StartOpen([](const SETTINGS_OPENING&) { ADD_FAILURE() << "completed after its end"; }));
        // The flow leaves its scope right after this, with its request still being answered
        // slowly, so the destructor has to end a running worker.
        ASSERT_TRUE(m_queue.RunUntil([&] { return !m_device.Requests().empty(); }, std::chrono::seconds(10)));
    }
    {
        CSettingFlow flow(Setup(sim_device::DeadLoopbackPort()));
        ASSERT_EQ(flow.Login(u"admin", u"pw"), CSettingFlow::LoginResult::MulticastStarted);
    }
    // Opening settings made no command; the single one belongs to the login of the second flow.
    ASSERT_EQ(m_commands.size(), 1u);
    EXPECT_TRUE(m_commands[0]->IsStopped());
    m_commands[0]->Answer(true); // reaches nothing: the flow detached itself
    // Gives a completion left over from the first flow the chance to run, which would report the
    // failure set in its callback.
    m_queue.RunUntil([] { return false; }, std::chrono::milliseconds(20));
}

} // namespace
