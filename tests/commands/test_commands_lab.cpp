// The two device commands end to end: the engine runs inside the lab's host namespace and
// tovanix-nvr-sim plays the devices, in the host's subnet and in a foreign one.
#include "RecordingObserver.h"
#include "SearchResponder.h"
#include "app/CAppContext.h"
#include "app/CSearchAgain.h"
#include "commands/CLoginCommand.h"
#include "commands/CNetworkCommand.h"
#include "commands/command_packets.h"
#include "commands/command_registry.h"
#include "discovery/CDeviceSearch.h"
#include "lab/LabFixture.h"

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <sched.h>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Calls = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

constexpr char kPassword[] = "Nvr-s3cret";
constexpr char kForeignIp[] = "198.51.100.20";
constexpr char kForeignMac[] = "02:00:5e:00:00:20";
constexpr char kHostAdapter[] = "192.0.2.1";

SimDevice Foreign() {
    SimDevice d;
    d.name = "Yard NVR";
    d.mac = kForeignMac;
    d.tag = {0x34, 0x12};
    d.brand = "Halvorn NVR";
    d.user = "admin";
    return d;
}

// The record a search would have made of the device's reply.
DEVICE_RECORD RecordOf(const SimDevice& device, const std::string& ip) {
    DEVICE_RECORD record;
    record.FillFromReply(SearchResponder::BuildReply(device, ip));
    return record;
}

// Sends one datagram to the group from an ephemeral port through the adapter with this address, as
// another program or computer would: its answers come back to port 14675 only through the group or
// to a socket bound there.
bool SendToGroup(const char* adapter, std::span<const uint8_t> bytes) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    in_addr iface{};
    ::inet_pton(AF_INET, adapter, &iface);
    const int ttl = 1;
    const unsigned char loop = 0;
    ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &iface, sizeof iface);
    ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
    ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(wipcf::kPort);
    ::inet_pton(AF_INET, wipcf::kGroup, &to.sin_addr);
    const bool sent = ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to),
                               sizeof to) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    return sent;
}

// The same from another namespace of the lab (another computer on the segment).
bool SendToGroupFrom(const std::string& netns, const char* adapter, std::span<const uint8_t> bytes) {
    bool sent = false;
    std::thread other([&] {
        const int ns = ::open(("/run/netns/" + netns).c_str(), O_RDONLY | O_CLOEXEC);
        if (ns < 0)
            return;
        if (::setns(ns, CLONE_NEWNET) == 0)
            sent = SendToGroup(adapter, bytes);
        ::close(ns);
    });
    other.join();
    return sent;
}

std::array<uint8_t, 128> AuthRequest(const SimDevice& device, const char16_t* user,
                                     const char16_t* password) {
    DEVICE_RECORD record = RecordOf(device, "");
    record.SetLoginUser(user);
    record.SetLoginPassword(password);
    std::array<uint8_t, 128> request{};
    wipcf::EncodeAuthRequest(record, request);
    return request;
}

std::array<uint8_t, 64> SearchRequest() {
    std::array<uint8_t, 64> request{};
    wipcf::EncodeSearchRequest({.nDhcpEnabled = 0,
                                .address = kHostAdapter,
                                .subnetMask = "255.255.255.0",
                                .gateway = kHostAdapter,
                                .dns1 = "",
                                .dns2 = ""},
                               request);
    return request;
}

// The request lines of a sim log whose datagram has this type.
std::vector<std::string> LoggedRequests(const std::string& path, uint16_t type) {
    char hexType[8];
    std::snprintf(hexType, sizeof hexType, "%02x%02x", type & 0xFF, type >> 8);
    const std::string marker = std::string("hex=5749504346") + std::string(22, '0') + hexType;
    std::vector<std::string> found;
    for (const auto& line : Lab::ReadLines(path))
        if (line.find(marker) != std::string::npos)
            found.push_back(line);
    return found;
}

std::string Field(const std::string& line, const std::string& key) {
    const auto at = line.find(key + "=");
    if (at == std::string::npos)
        return {};
    const auto begin = at + key.size() + 1;
    return line.substr(begin, line.find(' ', begin) - begin);
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!condition()) {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// Collects what a real search reports.
class FoundDevices : public IObserver {
public:
    void Notify(DEVICE_RECORD record) override {
        std::lock_guard lock(m_lock);
        m_found.push_back(record);
    }
    bool Saw(const std::u16string& mac, const std::u16string& ip) const {
        std::lock_guard lock(m_lock);
        for (const auto& r : m_found)
            if (r.GetMac() == mac && r.strIp == ip)
                return true;
        return false;
    }

private:
    mutable std::mutex m_lock;
    std::vector<DEVICE_RECORD> m_found;
};

class CommandLab : public LabFixture {
protected:
    void SetUp() override {
        LabFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ::setenv("TOVANIX_SIM_PASSWORD", kPassword, 1);
    }
    void TearDown() override {
        // The commands end before the lab that their threads live in goes away.
        m_commands.clear();
        LabFixture::TearDown();
    }

    std::string LogPath(const std::string& device) {
        return ::testing::TempDir() + "cmdlab-" + lab().Name() + "-" + device + ".log";
    }
    std::string Sim() const { return Lab::BinDir() + "/tovanix-nvr-sim"; }

    // Starts a simulated device in its own namespace and waits until it listens.
    void StartDevice(const std::string& ns, const std::string& cidr, const SimDevice& device,
                     std::vector<std::string> extra = {}, char segment = 'a') {
        ASSERT_TRUE(lab().AddDevice(ns, cidr, segment)) << lab().LastError();
        std::vector<std::string> argv{Sim(),       "--name",         device.name, "--mac",      device.mac,
                                      "--tag",     TagText(device),  "--brand",   device.brand, "--user",
                                      device.user, "--log-requests", LogPath(ns)};
        if (!device.dhcpAddress.empty())
            extra.insert(extra.end(), {"--dhcp", device.dhcpAddress});
        argv.insert(argv.end(), extra.begin(), extra.end());
        ASSERT_GT(lab().Start(ns, argv, LogPath(ns) + ".err"), 0);
        ASSERT_TRUE(lab().WaitForGroup(ns, wipcf::kGroup))
            << "the simulated device " << ns << " does not listen";
    }
    static std::string TagText(const SimDevice& d) {
        char text[5];
        std::snprintf(text, sizeof text, "%02x%02x", d.tag[0], d.tag[1]);
        return text;
    }

    // A command of the test's own, outside the registry: it goes when the test ends.
    template <class Command> Command& MakeOwnCommand() {
        auto command = std::make_unique<Command>();
        command->SetContext(&m_context);
        command->AddObserver(&observer);
        Command& ref = *command;
        m_commands.push_back(std::move(command));
        return ref;
    }

    CAppContext m_context;
    RecordingObserver observer;
    // Declared last, so the commands end before what they point at.
    std::vector<std::unique_ptr<CMulticastCommand>> m_commands;
};

TEST_F(CommandLab, ForeignDeviceAcceptsTheRightCredentialsOnceAndIgnoresALaterAnswer) {
    StartDevice("nvr1", std::string(kForeignIp) + "/24", Foreign());
    DEVICE_RECORD record = RecordOf(Foreign(), kForeignIp);
    ASSERT_TRUE(record.SetLoginUser(u"admin"));
    ASSERT_TRUE(record.SetLoginPassword(u"Nvr-s3cret"));
    m_context.m_pCurrentDevice = &record;

    auto& auth = MakeOwnCommand<CLoginCommand>();
    ASSERT_TRUE(lab().EnterNamespace("host"));
    ASSERT_TRUE(auth.Start());
    // The command took its copy: changing the record now changes nothing of this run.
    record.SetLoginPassword(u"changed");
    ASSERT_TRUE(observer.WaitForCalls(1, 10s));
    EXPECT_EQ(observer.Calls(), Calls{"answer:1"});
    EXPECT_EQ(wipcf::ReadU16(observer.LastRecord().Status.span(), wipcf::command_reply::Code), 3);

    // A second answer of the device in the same run (to a request with a wrong password that another
    // program sent) reaches the command's socket and changes nothing.
    ASSERT_TRUE(SendToGroup(kHostAdapter, AuthRequest(Foreign(), u"admin", u"wrong")));
    ASSERT_TRUE(
        WaitFor([&] { return LoggedRequests(LogPath("nvr1"), wipcf::kTypeAuthRequest).size() == 2; }, 5s));
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(observer.Calls(), Calls{"answer:1"});
    EXPECT_EQ(auth.GetThreadCount(), 1) << "the run keeps listening";

    // No password in the device's request log.
    for (const auto& line : LoggedRequests(LogPath("nvr1"), wipcf::kTypeAuthRequest))
        EXPECT_EQ(line.find("4e76722d7333637265"), std::string::npos) << line; // "Nvr-s3cre" in hex
}

TEST_F(CommandLab, ForeignDeviceRejectsWrongCredentials) {
    StartDevice("nvr1", std::string(kForeignIp) + "/24", Foreign());
    DEVICE_RECORD record = RecordOf(Foreign(), kForeignIp);
    ASSERT_TRUE(record.SetLoginUser(u"admin"));
    ASSERT_TRUE(record.SetLoginPassword(u"guess"));
    m_context.m_pCurrentDevice = &record;

    auto& auth = MakeOwnCommand<CLoginCommand>();
    ASSERT_TRUE(lab().EnterNamespace("host"));
    ASSERT_TRUE(auth.Start());
    ASSERT_TRUE(observer.WaitForCalls(1, 10s));
    EXPECT_EQ(observer.Calls(), Calls{"answer:0"});
    EXPECT_NE(wipcf::ReadU16(observer.LastRecord().Status.span(), wipcf::command_reply::Code), 3);
}

// Search replies (the device's own and another device's) and another computer's requests reach the
// command's socket before the device's answer; none of them decides.
TEST_F(CommandLab, ConcurrentSearchRepliesAndOtherRequestsDoNotDecide) {
    StartDevice("nvr1", std::string(kForeignIp) + "/24", Foreign());
    SimDevice local = Foreign();
    local.name = "Lobby NVR";
    local.mac = "02:00:5e:00:00:10";
    local.tag = {0x00, 0x10};
    StartDevice("nvr2", "192.0.2.10/24", local);
    ASSERT_TRUE(lab().AddDevice("pc", "192.0.2.30/24")) << lab().LastError();

    // The command's own request carries a tag no device has, so only the requests sent below
    // make anything answer, in a known order.
    SimDevice nobody = Foreign();
    nobody.tag = {0xEE, 0xEE};
    DEVICE_RECORD record = RecordOf(nobody, kForeignIp);
    ASSERT_TRUE(record.SetLoginUser(u"admin"));
    m_context.m_pCurrentDevice = &record;
    auto& auth = MakeOwnCommand<CLoginCommand>();
    ASSERT_TRUE(lab().EnterNamespace("host"));
    ASSERT_TRUE(auth.Start());
    ASSERT_TRUE(
        WaitFor([&] { return LoggedRequests(LogPath("nvr1"), wipcf::kTypeAuthRequest).size() == 1; }, 5s));

    // A search from another program of this computer: nvr1 answers through the group, nvr2 straight
    // to this computer's port 14675, where only the command listens.
    ASSERT_TRUE(SendToGroup(kHostAdapter, SearchRequest()));
    // Another computer logs in to nvr2; its request reaches the command through the group.
    ASSERT_TRUE(SendToGroupFrom(lab().Namespace("pc"), "192.0.2.30", AuthRequest(local, u"admin", u"x")));
    ASSERT_TRUE(
        WaitFor([&] { return LoggedRequests(LogPath("nvr2"), wipcf::kTypeAuthRequest).size() == 2; }, 5s));
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(observer.Calls().empty()) << observer.Calls().front();

    // Now nvr1 answers a request it accepts: that answer decides.
    ASSERT_TRUE(SendToGroup(kHostAdapter, AuthRequest(Foreign(), u"admin", u"Nvr-s3cret")));
    ASSERT_TRUE(observer.WaitForCalls(1, 10s));
    EXPECT_EQ(observer.Calls(), Calls{"answer:1"});
}

TEST_F(CommandLab, NetworkCommandMovesAForeignDeviceIntoTheHostSubnetWhereTheSearchesFindIt) {
    StartDevice("nvr1", std::string(kForeignIp) + "/24", Foreign(), {"--change-address"});
    DEVICE_RECORD record = RecordOf(Foreign(), kForeignIp);
    ASSERT_TRUE(record.SetNetConfig(false, "192.0.2.60", "255.255.255.0", "192.0.2.254", "192.0.2.254", ""));
    m_context.m_pCurrentDevice = &record;

    // After the answer, real searches as the main window runs them, on the owner's thread: this
    // test's, which runs each scheduled call when it falls due.
    CDeviceSearch search;
    search.SetBrandList({u"halvorn"});
    FoundDevices found;
    search.AddObserver(&found);
    struct DUE {
        std::chrono::steady_clock::time_point at;
        std::function<void()> call;
    };
    std::mutex dueLock;
    std::condition_variable scheduled;
    std::deque<DUE> due;
    CSearchAgain searchAgain([&] { search.Start(); },
                             [&](std::chrono::milliseconds delay, std::function<void()> call) {
                                 std::lock_guard lock(dueLock);
                                 due.push_back({std::chrono::steady_clock::now() + delay, std::move(call)});
                                 scheduled.notify_all();
                             });

    auto& network = MakeOwnCommand<CNetworkCommand>();
    network.AddObserver(&searchAgain);
    ASSERT_TRUE(lab().EnterNamespace("host"));
    ASSERT_TRUE(network.Start());
    for (int searches = 0; searches < 2; ++searches) {
        std::unique_lock lock(dueLock);
        ASSERT_TRUE(scheduled.wait_for(lock, 15s, [&] { return !due.empty(); }));
        DUE next = std::move(due.front());
        due.pop_front();
        lock.unlock();
        std::this_thread::sleep_until(next.at);
        next.call();
    }
    EXPECT_EQ(observer.Calls(), Calls{"answer:1"});
    ASSERT_TRUE(WaitFor([&] { return search.GetThreadCount() == 0; }, 15s));
    EXPECT_TRUE(found.Saw(u"02:00:5e:00:00:20", u"192.0.2.60"));
    EXPECT_FALSE(found.Saw(u"02:00:5e:00:00:20", u"198.51.100.20"));

    const auto addresses = lab().Run("nvr1", {"ip", "-4", "-o", "addr", "show", "dev", "eth0"});
    EXPECT_NE(addresses.out.find("192.0.2.60/24"), std::string::npos) << addresses.out;
    EXPECT_EQ(addresses.out.find(kForeignIp), std::string::npos) << addresses.out;
    m_commands.clear(); // before the search its observer starts
}

TEST_F(CommandLab, NetworkCommandWithDhcpMovesTheDeviceToItsDhcpAddress) {
    SimDevice device = Foreign();
    device.dhcpAddress = "192.0.2.77";
    StartDevice("nvr1", std::string(kForeignIp) + "/24", device, {"--change-address"});
    DEVICE_RECORD record = RecordOf(device, kForeignIp);
    ASSERT_TRUE(record.SetNetConfig(true, "", "", "", "", ""));
    m_context.m_pCurrentDevice = &record;

    auto& network = MakeOwnCommand<CNetworkCommand>();
    ASSERT_TRUE(lab().EnterNamespace("host"));
    ASSERT_TRUE(network.Start());
    ASSERT_TRUE(observer.WaitForCalls(1, 10s));
    const auto addresses = lab().Run("nvr1", {"ip", "-4", "-o", "addr", "show", "dev", "eth0"});
    EXPECT_NE(addresses.out.find("192.0.2.77/24"), std::string::npos) << addresses.out;
}

class TwoAdapterCommandLab : public CommandLab {
protected:
    Lab::Options LabOptions() const override { return {.twoHostAdapters = true}; }
};

// One identical request per host adapter; and with nobody answering, the run ends after its 30
// seconds and reports nothing.
TEST_F(TwoAdapterCommandLab, OneRequestPerAdapterAndNoAnswerEndsAfterThirtySecondsSilently) {
    SimDevice a = Foreign();
    a.tag = {0x00, 0xA0};
    SimDevice b = Foreign();
    b.tag = {0x00, 0xB0};
    StartDevice("nvra", "192.0.2.10/24", a);
    StartDevice("nvrb", "198.51.100.10/24", b, {}, 'b');

    SimDevice absent = Foreign(); // a tag neither device has: nobody answers
    DEVICE_RECORD record = RecordOf(absent, kForeignIp);
    ASSERT_TRUE(record.SetLoginUser(u"admin"));
    m_context.m_pCurrentDevice = &record;
    auto& auth = MakeOwnCommand<CLoginCommand>();
    ASSERT_TRUE(lab().EnterNamespace("host"));
    const auto started = Clock::now();
    ASSERT_TRUE(auth.Start());

    ASSERT_TRUE(WaitFor([&] { return auth.GetThreadCount() == 0; }, 40s));
    const auto ran = Clock::now() - started;
    EXPECT_GE(ran, 30s);
    EXPECT_LT(ran, 35s);
    EXPECT_TRUE(observer.Calls().empty());

    const auto onA = LoggedRequests(LogPath("nvra"), wipcf::kTypeAuthRequest);
    const auto onB = LoggedRequests(LogPath("nvrb"), wipcf::kTypeAuthRequest);
    ASSERT_EQ(onA.size(), 1u);
    ASSERT_EQ(onB.size(), 1u);
    EXPECT_EQ(Field(onA[0], "from").rfind("192.0.2.1:", 0), 0u) << onA[0];
    EXPECT_EQ(Field(onB[0], "from").rfind("198.51.100.1:", 0), 0u) << onB[0];
    EXPECT_EQ(Field(onA[0], "hex"), Field(onB[0], "hex"));
    EXPECT_EQ(Field(onA[0], "len"), "128");
}

// Nobody but the registry holds the command while its run listens: it is kept, and freed with the
// observer it owns once the run has ended.
TEST_F(CommandLab, ARunningCommandIsKeptAndFreedOnceItsRunHasEnded) {
    struct ListenBriefly {
        ListenBriefly() { CMulticastCommand::SetListenPeriod(500ms); }
        ~ListenBriefly() { CMulticastCommand::SetListenPeriod(CMulticastCommand::kListenPeriod); }
    } brief;
    bool ownedGone = false;
    std::weak_ptr<CLoginCommand> watched;
    ASSERT_TRUE(lab().EnterNamespace("host"));
    {
        const auto auth = MakeCommand<CLoginCommand>();
        auth->AddObserver(&observer);
        auth->AddOwnedObserver(std::make_unique<GoneFlagObserver>(ownedGone));
        ASSERT_TRUE(auth->StartFor(RecordOf(Foreign(), kForeignIp)));
        watched = auth;
    }
    FreeEndedCommands();
    EXPECT_FALSE(watched.expired()) << "freed while its run listens";
    EXPECT_FALSE(ownedGone);
    EXPECT_TRUE(WaitFor(
        [&] {
            FreeEndedCommands();
            return watched.expired();
        },
        5s));
    EXPECT_TRUE(ownedGone);
    DetachCommandObserver(&observer); // reaches only the commands that are left
    EXPECT_TRUE(observer.Calls().empty());
}

// The program may end while a command listens: exit() stops and waits for the workers before
// static destruction, within about a second, without a crash.
TEST_F(CommandLab, ProgramExitsPromptlyWhileACommandListens) {
    ASSERT_TRUE(lab().EnterNamespace("host"));
    const auto started = Clock::now();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        static RecordingObserver watcher;
        const auto auth = MakeCommand<CLoginCommand>(); // still held when exit() runs
        auth->AddObserver(&watcher);
        DEVICE_RECORD record = RecordOf(Foreign(), kForeignIp);
        const bool listening =
            auth->StartFor(record) && WaitFor([&] { return auth->GetThreadCount() == 1; }, 2s);
        std::this_thread::sleep_for(300ms);
        std::exit(listening ? 0 : 3);
    }
    int status = 0;
    if (!WaitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 10s)) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "the program hangs at exit while a command listens";
    }
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The workers ended by themselves; ShutdownCommands gives up on them only after 3 seconds.
    EXPECT_LT(Clock::now() - started, 3s);
}

} // namespace
