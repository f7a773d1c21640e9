// Devices that the host's kernel hides, end to end: the host's reverse-path filtering as
// distributions set it, a firewall that drops the answers, a held port and an adapter without
// multicast. Each scenario runs the real tovanix-cli (and once the window) with the capture helper
// able to capture (the tests run as root) and without it (the capability dropped from the bounding
// set), and `tovanix-cli doctor` names the finding that explains it.
#include "discovery/packets.h"
#include "lab/DeviceLab.h"

#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Json = nlohmann::ordered_json;

// Both inserts go to the front, so the one made last comes first: without capture the command line
// reads setpriv, its option, the program, then the arguments.
Lab::Result RunCli(Lab& lab, std::vector<std::string> args, bool capture) {
    args.insert(args.begin(), Lab::BinDir() + "/tovanix-cli");
    // The bounding set limits what a program can gain on exec. With net_raw removed from it,
    // neither running as root nor a file capability on the helper brings the right to capture
    // back.
    if (!capture)
        args.insert(args.begin(), {"setpriv", "--bounding-set=-net_raw"});
    return lab.Run("host", args, 60000);
}

std::set<std::string> Macs(const Lab::Result& search) {
    std::set<std::string> macs;
    // With exceptions off, unreadable output parses to a discarded value that is no array, so the
    // test fails with the output shown instead of a parse error.
    const Json list = Json::parse(search.out, nullptr, false);
    EXPECT_TRUE(list.is_array()) << "search --json prints a bare array: " << search.out;
    // The expectation above records the failure but does not stop, so the function has to leave
    // before it walks something that is no list.
    if (!list.is_array())
        return macs;
    for (const Json& device : list) {
        // A set would swallow a repeated MAC silently; the result of the insert reveals a device
        // listed twice, for example once per receiving path.
        EXPECT_TRUE(macs.insert(device["mac"].get<std::string>()).second) << "reported twice: " << device;
    }
    return macs;
}

// The level of the doctor's finding with this id (and adapter, when given); "" when there is none.
std::string Level(const Lab::Result& doctor, const std::string& id, const std::string& adapter = "") {
    const Json report = Json::parse(doctor.out, nullptr, false);
    // This text equals no level and is not empty either, so an unreadable report cannot pass for a
    // missing finding.
    if (!report.is_object() || !report["findings"].is_array())
        return "no report";
    for (const Json& f : report["findings"])
        if (f["id"] == id && (adapter.empty() || f["adapter"] == adapter))
            return f["level"].get<std::string>();
    return "";
}

// Detail and remedy of the first finding with this id and level, joined so that one search of the
// text covers both. An empty result makes the callers' find() fail, so a missing finding fails the
// test.
std::string Finding(const Lab::Result& doctor, const std::string& id, const std::string& level) {
    const Json report = Json::parse(doctor.out, nullptr, false);
    if (report.is_object() && report["findings"].is_array())
        for (const Json& f : report["findings"])
            if (f["id"] == id && f["level"] == level)
                return f["detail"].get<std::string>() + " | " + f["remedy"].get<std::string>();
    return "";
}

struct Scenario {
    const char* name;
    // The kernel's reverse-path setting: 0 is off, 1 strict (the way back to the sender must lead
    // through the receiving adapter), 2 loose (any route back will do).
    int rpFilter;
    bool defaultRoute;
    bool hides; // the foreign device's answers are dropped by the kernel
};

class ReversePathLab : public DeviceLab, public ::testing::WithParamInterface<Scenario> {
protected:
    Lab::Options LabOptions() const override {
        // Filter and route come from the test parameter, so each scenario gets a host network of
        // its own kind.
        return {.rpFilter = GetParam().rpFilter, .defaultRoute = GetParam().defaultRoute};
    }
};

TEST_P(ReversePathLab, ForeignDeviceShowsWithCaptureAndTheCliSaysWhyWithout) {
    const Scenario& s = GetParam();
    const std::set<std::string> all{kNearMac, kOtherMac, kFarMac};

    const auto captured = RunCli(lab(), {"search", "--json", "--seconds", "2"}, true);
    ASSERT_EQ(captured.exitCode, 0) << captured.err;
    // Capture takes packets before the kernel's reverse-path check, so the expected set is the
    // same in every scenario.
    EXPECT_EQ(Macs(captured), all) << "every device once, the foreign one too";
    EXPECT_EQ(captured.err.find("may stay hidden"), std::string::npos) << captured.err;

    const auto socketOnly = RunCli(lab(), {"search", "--json", "--seconds", "2"}, false);
    ASSERT_EQ(socketOnly.exitCode, 0) << socketOnly.err;
    if (s.hides) {
        EXPECT_EQ(Macs(socketOnly), (std::set<std::string>{kNearMac, kOtherMac}));
        EXPECT_NE(socketOnly.err.find("devices in other subnets may stay hidden on eth0"), std::string::npos)
            << socketOnly.err;
        EXPECT_NE(socketOnly.err.find("sudo setcap cap_net_raw+ep /"), std::string::npos) << socketOnly.err;
        // The kernel applies the higher of the "all" value and the adapter's own, so the advice
        // has to clear both; lowering one alone may change nothing.
        EXPECT_NE(socketOnly.err.find(
                      "sudo sysctl -w net.ipv4.conf.all.rp_filter=0 net.ipv4.conf.eth0.rp_filter=0"),
                  std::string::npos)
            << socketOnly.err;
    } else {
        EXPECT_EQ(Macs(socketOnly), all);
        EXPECT_EQ(socketOnly.err.find("may stay hidden"), std::string::npos) << socketOnly.err;
    }

    const auto doctor = RunCli(lab(), {"doctor", "--json"}, false);
    // The capture finding is a warning in every scenario here, and the exit code is still 0: a
    // warning alone does not make the doctor fail.
    EXPECT_EQ(doctor.exitCode, 0) << doctor.out << doctor.err;
    EXPECT_EQ(Level(doctor, "rp_filter", "eth0"), s.hides ? "warn" : "ok") << doctor.out;
    EXPECT_EQ(Level(doctor, "capture"), "warn") << doctor.out;
    // Works out to "warn" for one scenario only, loose without a default route. There a default
    // route would give the foreign sender a way back and let its answers through. The strict
    // scenario hides the device too but expects "ok" here, and with the filter off the route does
    // not matter.
    EXPECT_EQ(Level(doctor, "route"), s.defaultRoute ? "ok" : (s.hides && s.rpFilter == 2 ? "warn" : "ok"))
        << doctor.out;
    const auto doctorCaptured = RunCli(lab(), {"doctor", "--json"}, true);
    // The filter is still set as before; the finding drops to "ok" because capture makes it
    // harmless for the search.
    EXPECT_EQ(Level(doctorCaptured, "rp_filter", "eth0"), "ok") << doctorCaptured.out;
    EXPECT_EQ(Level(doctorCaptured, "capture"), "ok") << doctorCaptured.out;
}

// A suite of its own, so that it can be instantiated with fewer scenarios than its base.
class HidingLab : public ReversePathLab {};

TEST_P(HidingLab, ForeignDeviceMovesByMulticastWithCapture) {
    // RunCli() sets no password, so a test that logs in has to.
    setenv("TOVANIX_PASSWORD", kSimPassword, 1);
    const auto moved = RunCli(lab(),
                              {"set-network", "--mac", kFarMac, "--user", "admin", "--static", "--ip",
                               "192.0.2.30", "--seconds", "2"},
                              true);
    ASSERT_EQ(moved.exitCode, 0) << moved.err;
    EXPECT_NE(moved.err.find("multicast"), std::string::npos) << moved.err;
    EXPECT_NE(moved.out.find(std::string("192.0.2.30\t") + kFarMac), std::string::npos) << moved.out;
}

// Without a default route the host has no way back to the foreign subnet, so both strict and loose
// filtering drop its answers. The two scenarios are named because both suites below use them.
const Scenario kStrict{"strict", 1, false, true};
const Scenario kLooseWithoutRoute{"loose_without_default_route", 2, false, true};
// GoogleTest accepts only letters, digits and underscores in these names, and they must be unique
// within a suite.
std::string ScenarioName(const ::testing::TestParamInfo<Scenario>& info) {
    return info.param.name;
}
INSTANTIATE_TEST_SUITE_P(Scenarios, ReversePathLab,
                         ::testing::Values(kStrict, kLooseWithoutRoute, Scenario{"off", 0, false, false},
                                           Scenario{"loose_with_default_route", 2, true, false}),
                         ScenarioName);
// The move only where the kernel hides the device; elsewhere the CLI flow tests move it.
INSTANTIATE_TEST_SUITE_P(Scenarios, HidingLab, ::testing::Values(kStrict, kLooseWithoutRoute), ScenarioName);

class HiddenGuiLab : public DeviceLab {};

TEST_F(HiddenGuiLab, TheWindowSaysWhyAboveTheListOnlyWithoutCapture) {
    for (const bool capture : {false, true}) {
        SCOPED_TRACE(capture ? "with capture" : "without capture");
        const std::string rows = (m_dir / "rows.txt").string(), notice = (m_dir / "notice.txt").string();
        // The variables are set through env, so they reach the window alone and not the test
        // process. setpriv, when used, goes before env and so covers the window as well.
        std::vector<std::string> argv{"env",
                                      "QT_QPA_PLATFORM=offscreen",
                                      "TOVANIX_PROBE_EXIT_MS=2500",
                                      "TOVANIX_PROBE_SORT=2",
                                      "TOVANIX_PROBE_ROWS=" + rows,
                                      "TOVANIX_PROBE_NOTICE=" + notice,
                                      Lab::BinDir() + "/tovanix-probed"};
        if (!capture)
            argv.insert(argv.begin(), {"setpriv", "--bounding-set=-net_raw"});
        const auto run = lab().Run("host", argv, 60000);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::string shown = ReadFile(notice), listed = ReadFile(rows);
        // One comparison for both directions: the foreign device must be listed with capture and
        // must be missing without it.
        EXPECT_EQ(listed.find(kFarMac) != std::string::npos, capture) << listed;
        if (capture) {
            // With capture nothing is hidden, so the notice has to be entirely empty and not just
            // free of the warning.
            EXPECT_EQ(shown, "");
        } else {
            EXPECT_NE(shown.find("hidden on eth0"), std::string::npos) << shown;
            EXPECT_NE(shown.find("setcap cap_net_raw+ep"), std::string::npos) << shown;
            EXPECT_NE(shown.find("net.ipv4.conf.eth0.rp_filter=0"), std::string::npos) << shown;
        }
    }
}

class FieldProblemLab : public DeviceLab {};

TEST_F(FieldProblemLab, FirewallDropsTheAnswersAndOnlyCaptureHearsThem) {
    const auto table = lab().Run("host", {"nft", "add", "table", "inet", "tvx"});
    ASSERT_EQ(table.exitCode, 0) << table.err;
    // The chain goes into the table made above. nft gets the whole command as one argument and no
    // shell is involved, so braces and semicolons need no quoting. A drop policy without any rule
    // discards everything addressed to the host, the devices' answers included.
    const auto chain = lab().Run(
        "host", {"nft", "add chain inet tvx input { type filter hook input priority 0 ; policy drop ; }"});
    ASSERT_EQ(chain.exitCode, 0) << chain.err;

    // Unlike reverse-path filtering, the firewall also silences the devices in the host's own
    // subnet, so the search finds none. Capture reads the packets before the input hook and still
    // finds all three.
    EXPECT_EQ(Macs(RunCli(lab(), {"search", "--json", "--seconds", "2"}, false)), std::set<std::string>{});
    EXPECT_EQ(Macs(RunCli(lab(), {"search", "--json", "--seconds", "2"}, true)),
              (std::set<std::string>{kNearMac, kOtherMac, kFarMac}));

    const auto doctor = RunCli(lab(), {"doctor", "--json"}, false);
    // The same firewall is a failure (exit code 1) while the socket is the only way to hear, and
    // just a warning (exit code 0) once capture works.
    EXPECT_EQ(doctor.exitCode, 1) << doctor.out;
    EXPECT_NE(Finding(doctor, "firewall", "fail").find("inet tvx input"), std::string::npos) << doctor.out;
    EXPECT_NE(Finding(doctor, "firewall", "fail")
                  .find("sudo nft insert rule inet tvx input udp dport 14675 accept"),
              std::string::npos)
        << doctor.out;
    const auto doctorCaptured = RunCli(lab(), {"doctor", "--json"}, true);
    EXPECT_EQ(doctorCaptured.exitCode, 0) << doctorCaptured.out;
    EXPECT_NE(Finding(doctorCaptured, "firewall", "warn").find("hears them anyway"), std::string::npos)
        << doctorCaptured.out;
}

TEST_F(FieldProblemLab, DoctorNamesTheProcessThatHoldsThePort) {
    ASSERT_TRUE(lab().EnterNamespace("host"));
    const int holder = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    lab().LeaveNamespace();
    ASSERT_GE(holder, 0);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(wipcf::kPort);
    // The socket was created inside the host namespace and stays there, so this takes the port
    // that the search needs on the host.
    ASSERT_EQ(::bind(holder, reinterpret_cast<const sockaddr*>(&any), sizeof any), 0);
    // The socket has to stay open until the doctor is done, since it looks for the holder while it
    // runs.
    const auto doctor = RunCli(lab(), {"doctor", "--json"}, true);
    ::close(holder);
    EXPECT_EQ(doctor.exitCode, 1) << doctor.out;
    EXPECT_NE(Finding(doctor, "port", "fail").find("(pid " + std::to_string(getpid()) + ")"),
              std::string::npos)
        << doctor.out;
}

TEST_F(FieldProblemLab, DoctorFailsWithoutAMulticastAdapter) {
    // The link stays up and keeps its address; only its multicast flag goes, which sets this apart
    // from an adapter that is down.
    ASSERT_EQ(lab().Run("host", {"ip", "link", "set", "eth0", "multicast", "off"}).exitCode, 0);
    const auto doctor = RunCli(lab(), {"doctor", "--json"}, true);
    EXPECT_EQ(doctor.exitCode, 1) << doctor.out;
    // Two findings share the id "adapter": a warning for eth0 itself and a failure because no
    // usable adapter is left. The first is picked by adapter name, the second by level.
    EXPECT_EQ(Level(doctor, "adapter", "eth0"), "warn") << doctor.out;
    EXPECT_NE(Finding(doctor, "adapter", "fail").find("no adapter"), std::string::npos) << doctor.out;
}

} // namespace
