// The programs' side of the capture helper, against small stand-in helpers (shell scripts that write
// the helper's records): capture is used only when the helper reports an open capture, datagrams
// come through with their sender, and a helper that fails, hangs or writes nonsense is given up.
#include "discovery/CCaptureSession.h"

#include <arpa/inet.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace {

class StandIn {
public:
    explicit StandIn(const std::string& body) {
        char pattern[] = "/tmp/tovanix-capture-test-XXXXXX";
        m_dir = mkdtemp(pattern);
        m_path = m_dir + "/tovanix-capture";
        std::ofstream(m_path) << "#!/bin/sh\n" << body << "\n";
        chmod(m_path.c_str(), 0755);
    }
    ~StandIn() { std::filesystem::remove_all(m_dir); }
    const std::string& Path() const { return m_path; }

private:
    std::string m_dir, m_path;
};

// Records as printf escapes: 'O' eth0, 'R', and a 'D' from 198.51.100.20:14675 to 234.2.2.9 of "hi".
constexpr char kOpened[] = R"(\117\004\000\000eth0)";
constexpr char kReady[] = R"(\122\000\000\000)";
constexpr char kDatagram[] =
    R"(\104\004\000\022eth0\306\063\144\024\071\123\002\000\136\020\000\001\352\002\002\011hi)";

TEST(CaptureSession, HandsOnTheDatagramsOfAnOpenedCapture) {
    StandIn helper(std::string("printf '") + kOpened + kReady + kDatagram + "'; cat >/dev/null");
    CCaptureSession session;
    ASSERT_TRUE(session.Start({"eth0"}, helper.Path()));
    EXPECT_EQ(session.OpenedAdapters(), std::vector<std::string>{"eth0"});

    std::array<uint8_t, 1> small{};
    CCaptureSession::Datagram d;
    bool got = false;
    for (int i = 0; i < 100 && !(got = session.Next(small, d)); ++i)
        usleep(10'000);
    ASSERT_TRUE(got);
    char from[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &d.from.sin_addr, from, sizeof from);
    EXPECT_STREQ(from, "198.51.100.20");
    EXPECT_EQ(ntohs(d.from.sin_port), 14675);
    EXPECT_EQ(d.adapter, "eth0");
    EXPECT_EQ(d.length, 1u) << "the payload is cut to the buffer";
    EXPECT_EQ(small[0], 'h');
    session.Stop();
    EXPECT_FALSE(session.IsRunning());
}

TEST(CaptureSession, IsNotUsedWhenTheHelperCannotCapture) {
    struct Row {
        const char* name;
        std::string script;
    };
    const Row rows[] = {
        {"every capture failed", std::string(R"(printf '\106\004\000\004eth0perm)") + kReady + "'; cat"},
        {"helper exits at once", "exit 1"},
        {"helper writes nonsense", "printf 'garbage'; cat"},
        {"helper never reports", "exec sleep 30"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        StandIn helper(row.script);
        CCaptureSession session;
        EXPECT_FALSE(session.Start({"eth0"}, helper.Path()));
        EXPECT_FALSE(session.IsRunning());
        EXPECT_FALSE(session.Failures().empty());
    }
    CCaptureSession absent;
    EXPECT_FALSE(absent.Start({"eth0"}, "/nonexistent/tovanix-capture"));
}

} // namespace
