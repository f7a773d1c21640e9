// The real `tovanix` in the lab's host namespace (offscreen platform) walking the Setting flow
// through its probe (ui/CSettingFlowProbe.h): simulated devices in the host's subnet, reached over
// HTTP, and one in a foreign subnet on the same wire, reached only by multicast. What the dialogs
// showed comes back as the probe's event lines, what reached the devices from their logs.
#include "lab/LabFixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr char kNearMac[] = "02:00:5e:10:00:01";
constexpr char kOtherMac[] = "02:00:5e:10:00:02";
constexpr char kFarMac[] = "02:00:5e:10:00:03";

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Received datagrams of one type, counted from the simulator's request log (the type stands at
// offset 16 of the packet: hex digits 32..35).
int CountRequests(const std::string& log, const std::string& typeHex) {
    int count = 0;
    for (const std::string& line : Lines(log)) {
        const auto at = line.find("hex=");
        if (at != std::string::npos && line.size() >= at + 4 + 36 && line.substr(at + 4 + 32, 4) == typeHex) {
            ++count;
        }
    }
    return count;
}

// The index of the first event line starting with `prefix` at or after `from`; -1 when none.
int Find(const std::vector<std::string>& events, const std::string& prefix, int from = 0) {
    for (size_t i = static_cast<size_t>(from); i < events.size(); ++i) {
        if (events[i].rfind(prefix, 0) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

class GuiFlowsLab : public LabFixture {
protected:
    void SetUp() override {
        LabFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        m_dir = std::filesystem::temp_directory_path() / ("tovanix-guiflows-" + lab().Name());
        std::filesystem::create_directories(m_dir);
        // Passwords travel through the environment, never through a command line.
        setenv("TOVANIX_SIM_PASS", "nvr-pass", 1);
        // No fixed address in the configuration: a device answers with its adapter's address, which
        // follows a move.
        StartDevice("near", "192.0.2.10/24", "Near NVR", kNearMac, "1001");
        StartDevice("other", "192.0.2.12/24", "Other NVR", kOtherMac, "1002");
        StartDevice("far", "198.51.100.20/24", "Far NVR", kFarMac, "1003");
    }

    void TearDown() override {
        unsetenv("TOVANIX_PASSWORD");
        LabFixture::TearDown();
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    void StartDevice(const std::string& ns, const std::string& cidr, const std::string& name,
                     const std::string& mac, const std::string& tag) {
        ASSERT_TRUE(lab().AddDevice(ns, cidr)) << lab().LastError();
        const auto config = m_dir / (ns + ".conf");
        std::ofstream(config) << "[device]\nname = " << name << "\nmac = " << mac << "\ntag = " << tag
                              << "\nbrand = Halvorn NVR\nmodel = HN-1608\nweb_port = 80\n"
                              << "user = admin\npassword_env = TOVANIX_SIM_PASS\n";
        const pid_t pid =
            lab().Start(ns,
                        {Lab::BinDir() + "/tools/nvr-sim/tovanix-nvr-sim", "--config", config.string(),
                         "--log-requests", (m_dir / (ns + ".log")).string(), "--change-address"},
                        (m_dir / (ns + ".out")).string());
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(lab().WaitForGroup(ns, "234.2.2.9")) << ReadFile(m_dir / (ns + ".out"));
        ASSERT_TRUE(lab().WaitForTcpListen(ns, 80)) << ReadFile(m_dir / (ns + ".out"));
    }

    // Runs the program in the host namespace until its probe ends it after `exitMs`; returns the
    // probe's event lines. `probe` holds further TOVANIX_PROBE_* settings.
    std::vector<std::string> RunFlow(const std::string& flow, const char* password, int exitMs,
                                     const std::vector<std::string>& probe = {}) {
        setenv("TOVANIX_PASSWORD", password, 1);
        const auto events = m_dir / "events.txt";
        std::filesystem::remove(events);
        std::vector<std::string> argv{"env",
                                      "QT_QPA_PLATFORM=offscreen",
                                      "TOVANIX_PROBE_FLOW=" + flow,
                                      "TOVANIX_PROBE_USER=admin",
                                      "TOVANIX_PROBE_EVENTS=" + events.string(),
                                      "TOVANIX_PROBE_ROWS=" + (m_dir / "rows.txt").string(),
                                      "TOVANIX_PROBE_EXIT_MS=" + std::to_string(exitMs)};
        argv.insert(argv.end(), probe.begin(), probe.end());
        argv.push_back(Lab::BinDir() + "/ui/tovanix");
        const Lab::Result run = lab().Run("host", argv, exitMs + 30000);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        m_err = run.err;
        return Lines(ReadFile(events));
    }

    std::string Log(const std::string& ns) { return ReadFile(m_dir / (ns + ".log")); }
    std::string Out(const std::string& ns) { return ReadFile(m_dir / (ns + ".out")); }
    std::string Events(const std::vector<std::string>& events) {
        std::string text;
        for (const auto& line : events) {
            text += line + "\n";
        }
        return text + "stderr:\n" + m_err;
    }

    std::filesystem::path m_dir;
    std::string m_err;
};

} // namespace

// Setting > UPnP on the foreign device: the web login cannot reach it, so it logs in by multicast;
// the accepted multicast login opens the Network page (whatever the entry) with the proposal from
// the host's adapter (192.0.2.1/24, no gateway). Apply with a static address moves the device by
// multicast, and the two searches that follow list it at its new address.
TEST_F(GuiFlowsLab, ForeignDeviceLogsInByMulticastAndMovesIntoTheHostSubnet) {
    const auto events =
        RunFlow(std::string("upnp:") + kFarMac, "nvr-pass", 14000, {"TOVANIX_PROBE_APPLY=static"});
    const int login = Find(events, "login");
    ASSERT_GE(login, 0) << Events(events);
    const int setting = Find(events, "setting ", login);
    ASSERT_GE(setting, 0) << Events(events);
    EXPECT_EQ(events[static_cast<size_t>(setting)].rfind(
                  "setting tab=1 dhcp=1 ip=192.0.2.2 mask=255.255.255.0 gateway=192.0.2.1 ", 0),
              0u)
        << Events(events);
    EXPECT_NE(events[static_cast<size_t>(setting)].find("host=Far NVR"), std::string::npos) << Events(events);
    const int applied = Find(events, "applied ", setting);
    ASSERT_GE(applied, 0) << Events(events);
    EXPECT_EQ(events[static_cast<size_t>(applied)], "applied web=0 closed=1");
    const int first = Find(events, "cleared", applied);
    const int second = Find(events, "cleared", first + 1);
    ASSERT_GE(first, 0) << Events(events);
    ASSERT_GE(second, 0) << "the window searches twice after the device answered\n" << Events(events);
    EXPECT_GE(Find(events, "listed 192.0.2.2", second), 0) << Events(events);
    EXPECT_EQ(Find(events, "message"), -1) << Events(events);

    EXPECT_GE(CountRequests(Log("far"), "7100"), 1) << "the login went by multicast";
    EXPECT_EQ(CountRequests(Log("far"), "7500"), 1) << "one network request through the host's one adapter";
    EXPECT_NE(ReadFile(m_dir / "rows.txt").find(std::string("192.0.2.2\t") + kFarMac), std::string::npos)
        << ReadFile(m_dir / "rows.txt") << "\nsimulator:\n"
        << Out("far");
}

// The Setting button on a device of the host's subnet: a wrong password is refused by its web
// server with message 140 and the Login dialog stays open; no multicast request goes out. With the
// right one the Setting dialog reads the device, and a new address within its /24 is written
// through lan.cgi, after which the window searches again.
TEST_F(GuiFlowsLab, SameSubnetDeviceLogsInAndChangesByWeb) {
    const auto refused = RunFlow(std::string("setting:") + kNearMac, "wrong", 3000);
    const int message = Find(refused, "message 140", Find(refused, "login"));
    EXPECT_GE(message, 0) << Events(refused);
    EXPECT_GE(Find(refused, "login-open", message), 0) << Events(refused);
    EXPECT_EQ(Find(refused, "setting"), -1) << Events(refused);

    const auto changed = RunFlow(std::string("setting:") + kNearMac, "nvr-pass", 5000,
                                 {"TOVANIX_PROBE_APPLY=static", "TOVANIX_PROBE_APPLY_IP=192.0.2.11",
                                  "TOVANIX_PROBE_APPLY_GATEWAY=192.0.2.1"});
    const int setting = Find(changed, "setting ");
    ASSERT_GE(setting, 0) << Events(changed);
    EXPECT_EQ(changed[static_cast<size_t>(setting)].rfind("setting tab=1 ", 0), 0u) << Events(changed);
    EXPECT_NE(changed[static_cast<size_t>(setting)].find(" ip=192.0.2.10 "), std::string::npos)
        << Events(changed);
    const int applied = Find(changed, "applied web=1 closed=1", setting);
    ASSERT_GE(applied, 0) << Events(changed);
    const int cleared = Find(changed, "cleared", setting);
    EXPECT_TRUE(cleared > setting && cleared < applied) << "the search restarts within the apply\n"
                                                        << Events(changed);
    EXPECT_NE(Out("near").find("took web settings: static 192.0.2.11"), std::string::npos) << Out("near");
    EXPECT_EQ(CountRequests(Log("near"), "7100"), 0) << "no multicast login for a device on HTTP";
    EXPECT_EQ(CountRequests(Log("near"), "7500"), 0) << "no multicast command within the subnet";
}

// Rules A to D refuse the values before anything is sent: a typed address that another listed
// device uses gives message 145 and the dialog stays open.
TEST_F(GuiFlowsLab, ApplyRefusesAnAddressAnotherDeviceUses) {
    const auto events = RunFlow(std::string("setting:") + kNearMac, "nvr-pass", 4000,
                                {"TOVANIX_PROBE_APPLY=static", "TOVANIX_PROBE_APPLY_IP=192.0.2.12"});
    const int setting = Find(events, "setting ");
    ASSERT_GE(setting, 0) << Events(events);
    EXPECT_GE(Find(events, "message 145", setting), 0) << Events(events);
    EXPECT_GE(Find(events, "applied web=0 closed=0", setting), 0) << Events(events);
    EXPECT_EQ(Out("near").find("took web settings"), std::string::npos) << "nothing was written";
}
