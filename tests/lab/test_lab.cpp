// The lab's own promises, which every end-to-end test builds on: the group reaches the devices of the
// host's segment (the foreign one too) and nothing else, unicast to the foreign device has no route,
// the root namespace is left alone, and down removes everything it made.
#include "lab/LabFixture.h"

#include <arpa/inet.h>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Group and port shared by the helpers below, so a receiver and a sender always agree on the
// destination. Endpoint takes the port in host order.
constexpr const char* kGroup = "234.2.2.9";
constexpr uint16_t kPort = 14675;

// Owns one IPv4 UDP descriptor. A socket belongs to the network namespace its thread is in when it
// is created, and stays there, so where a Socket is constructed relative to EnterNamespace and
// LeaveNamespace decides which network it talks to.
class Socket {
public:
    Socket() : m_fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
    ~Socket() {
        // A failed socket() leaves -1, which must not be closed.
        if (m_fd >= 0)
            close(m_fd);
    }
    // A copy would close the same descriptor twice.
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

in_addr Ip(const char* text) {
    in_addr a{};
    inet_pton(AF_INET, text, &a);
    return a;
}

// Address and port end up in network byte order: 14675 is 0x3953 and goes out as the bytes 39 53.
// Port 0 lets bind pick a free port.
sockaddr_in Endpoint(const char* ip, uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr = Ip(ip);
    return to;
}

// A socket bound to the protocol port and joined to the group on `adapter`, created inside `ns`.
std::unique_ptr<Socket> Receiver(Lab& lab, const std::string& ns, const char* adapter) {
    if (!lab.EnterNamespace(ns))
        return nullptr;
    auto s = std::make_unique<Socket>();
    // Leaving straight after creation means no later return can strand the thread in the
    // namespace; the options and the bind below still act on the socket's own network.
    lab.LeaveNamespace();
    const int one = 1;
    setsockopt(s->fd(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Bound to the wildcard address, because on Linux a socket bound to the adapter's unicast
    // address would not receive datagrams addressed to the group.
    const sockaddr_in any = Endpoint("0.0.0.0", kPort);
    ip_mreq join{};
    join.imr_multiaddr = Ip(kGroup);
    join.imr_interface = Ip(adapter);
    // The join is tried only after a successful bind. On either failure the unique_ptr closes the
    // socket and the caller sees null.
    if (bind(s->fd(), reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0 ||
        setsockopt(s->fd(), IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join) != 0)
        return nullptr;
    return s;
}

// Sends `text` to the group from inside `ns`, through `adapter` when given, else by the route.
bool SendToGroup(Lab& lab, const std::string& ns, const char* adapter, const std::string& text) {
    if (!lab.EnterNamespace(ns))
        return false;
    Socket s;
    lab.LeaveNamespace();
    const unsigned char ttl = 1;
    // Without this, the sending namespace would hear itself. In the first test the host's receiver
    // would queue the host's own "request" and return it where "reply" is expected.
    const unsigned char loop = 0;
    setsockopt(s.fd(), IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
    setsockopt(s.fd(), IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop);
    // With no adapter given, the namespace's routing table picks the interface, so a missing group
    // route makes the send fail.
    if (adapter != nullptr) {
        const in_addr out = Ip(adapter);
        if (setsockopt(s.fd(), IPPROTO_IP, IP_MULTICAST_IF, &out, sizeof out) != 0)
            return false;
    }
    const sockaddr_in to = Endpoint(kGroup, kPort);
    return sendto(s.fd(), text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
           static_cast<ssize_t>(text.size());
}

// Takes one datagram from the queue. A timeout or a receive error gives nullopt, which is distinct
// from the empty string an empty datagram would give.
std::optional<std::string> ReceiveText(const Socket& s, int timeoutMs) {
    pollfd p{s.fd(), POLLIN, 0};
    if (poll(&p, 1, timeoutMs) != 1)
        return std::nullopt;
    char buffer[256];
    const ssize_t n = recv(s.fd(), buffer, sizeof buffer, 0);
    if (n < 0)
        return std::nullopt;
    return std::string(buffer, static_cast<size_t>(n));
}

// Alive and not a zombie waiting for its parent.
bool Alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    // The process name stands in parentheses and may itself contain spaces or parentheses, so the
    // state is found from the last one. In "123 (sleep) S 1" that is index 10, and the state
    // letter is at index 12.
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// A text snapshot with one line per link, so a plain string comparison shows a link that was
// added, removed or changed.
std::string RootLinks() {
    return RunProcess({"ip", "-o", "link", "show"}, 10000).out;
}

class TwoSegmentLab : public LabFixture {
protected:
    Lab::Options LabOptions() const override { return {.twoHostAdapters = true}; }
};

// "foreign" and "other" have addresses in the same subnet but sit on different segments, so what
// each one hears can only come from the wire and not from its address.
TEST_F(TwoSegmentLab, GroupReachesTheHostSegmentOnly) {
    ASSERT_TRUE(lab().AddDevice("local", "192.0.2.10/24")) << lab().LastError();
    ASSERT_TRUE(lab().AddDevice("foreign", "198.51.100.20/24")) << lab().LastError();
    ASSERT_TRUE(lab().AddDevice("other", "198.51.100.30/24", 'b')) << lab().LastError();
    // The receivers must have joined before the first send; after that, datagrams wait in their
    // sockets and can be read one after another.
    auto local = Receiver(lab(), "local", "192.0.2.10");
    auto foreign = Receiver(lab(), "foreign", "198.51.100.20");
    auto other = Receiver(lab(), "other", "198.51.100.30");
    auto host = Receiver(lab(), "host", "192.0.2.1");
    ASSERT_TRUE(local && foreign && other && host);

    ASSERT_TRUE(SendToGroup(lab(), "host", "192.0.2.1", "request"));
    EXPECT_EQ(ReceiveText(*local, 2000), "request");
    EXPECT_EQ(ReceiveText(*foreign, 2000), "request");
    // Absence can only be shown by waiting, so this wait is short. The two devices on segment a
    // already have the request by now.
    EXPECT_EQ(ReceiveText(*other, 300), std::nullopt) << "segment b heard segment a";

    // The foreign device answers by the group route alone and the host hears it.
    ASSERT_TRUE(SendToGroup(lab(), "foreign", nullptr, "reply"));
    EXPECT_EQ(ReceiveText(*host, 2000), "reply");
    EXPECT_EQ(ReceiveText(*local, 2000), "reply");

    ASSERT_TRUE(SendToGroup(lab(), "host", "198.51.100.1", "second adapter"));
    EXPECT_EQ(ReceiveText(*other, 2000), "second adapter");
    EXPECT_EQ(ReceiveText(*foreign, 300), std::nullopt) << "segment a heard segment b";
}

TEST_F(LabFixture, ForeignDeviceHasNoUnicastRoute) {
    ASSERT_TRUE(lab().AddDevice("foreign", "198.51.100.20/24")) << lab().LastError();
    const Lab::Result local = lab().Run("host", {"ip", "route", "get", "192.0.2.10"});
    EXPECT_EQ(local.exitCode, 0) << local.err;
    const Lab::Result foreign = lab().Run("host", {"ip", "route", "get", "198.51.100.20"});
    EXPECT_NE(foreign.exitCode, 0) << foreign.out;
    // The reason is checked too, so that an ip command failing for some other cause does not pass
    // as a missing route.
    EXPECT_NE(foreign.err.find("unreachable"), std::string::npos) << foreign.err;
}

// Drives Up and Down itself instead of using the fixture, and therefore has to make the root check
// itself.
TEST(LabLifecycle, LeavesRootNamespaceAloneAndCleansUp) {
    if (!Lab::IsRoot())
        GTEST_SKIP() << "network lab test: needs root to build network namespaces";
    const std::string before = RootLinks();
    Lab lab;
    ASSERT_TRUE(lab.Up({.twoHostAdapters = true})) << lab.LastError();
    ASSERT_TRUE(lab.AddDevice("nvr1", "192.0.2.10/24", 'a', "192.0.2.254")) << lab.LastError();
    // Compared while the lab is up as well as after Down, so a link that shows up in the root
    // namespace only for the lab's lifetime is caught too.
    EXPECT_EQ(RootLinks(), before);
    const pid_t sleeper = lab.Start("nvr1", {"sleep", "600"});
    ASSERT_GT(sleeper, 0);

    const Lab::Result addr = lab.Run("nvr1", {"ip", "-4", "-o", "addr", "show", "dev", "eth0"});
    EXPECT_EQ(addr.exitCode, 0);
    EXPECT_NE(addr.out.find("192.0.2.10/24"), std::string::npos) << addr.out;
    EXPECT_EQ(lab.Run("host", {"sh", "-c", "exit 3"}).exitCode, 3);
    // The command needs five seconds and gets 200 ms, so only the time limit can end it.
    const Lab::Result slow = lab.Run("host", {"sleep", "5"}, 200);
    EXPECT_TRUE(slow.timedOut);

    // A second `up` yields the same fresh lab: the device namespace is gone.
    ASSERT_TRUE(lab.Up()) << lab.LastError();
    EXPECT_FALSE(std::filesystem::exists("/run/netns/" + lab.Namespace("nvr1")));
    EXPECT_FALSE(Alive(sleeper));

    lab.Down();
    for (const char* ns : {"switch", "host"})
        EXPECT_FALSE(std::filesystem::exists("/run/netns/" + lab.Namespace(ns))) << ns;
    EXPECT_EQ(RootLinks(), before);
}

TEST_F(LabFixture, EnteredThreadSeesOnlyTheLab) {
    ASSERT_TRUE(lab().EnterNamespace("host"));
    Socket s;
    const sockaddr_in own = Endpoint("192.0.2.1", 0);
    EXPECT_EQ(bind(s.fd(), reinterpret_cast<const sockaddr*>(&own), sizeof own), 0);
    lab().LeaveNamespace();
    Socket outside;
    EXPECT_NE(bind(outside.fd(), reinterpret_cast<const sockaddr*>(&own), sizeof own), 0);
}

TEST_F(LabFixture, StopKillsTheWholeProcessGroup) {
    const std::string log = "/tmp/" + lab().Name() + "-group.log";
    // The shell prints the pid of its background sleep, and "wait" keeps the shell itself alive,
    // so both processes exist when Stop is called.
    const pid_t shell = lab().Start("host", {"sh", "-c", "sleep 600 & echo $!; wait"}, log);
    ASSERT_GT(shell, 0);
    std::string child;
    // Polls for up to two seconds (100 times 20 ms), since the log may not exist or may still be
    // empty just after the start.
    for (int i = 0; i < 100 && child.empty(); ++i) {
        usleep(20000);
        std::ifstream in(log);
        std::getline(in, child);
    }
    ASSERT_FALSE(child.empty());
    // A process ended by a signal is reported the way a shell does it: 128 + 15 = 143.
    EXPECT_EQ(lab().Stop(shell), 128 + SIGTERM);
    usleep(100000);
    EXPECT_FALSE(Alive(std::stoi(child))) << "the group's child survived";
    std::filesystem::remove(log);
}

} // namespace
