// Several segments and answers that cannot be told apart, end to end with tovanix-cli: two host
// links standing for two VLANs of a trunk, the adapter choice, and devices that share a MAC or a
// device tag.
#include "app/journal.h"
#include "lab/DeviceLab.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::json;

// Request types in a simulator's log: search, authentication, network configuration.
constexpr char kSearch[] = "6e00";
constexpr char kAuth[] = "7100";
constexpr char kNetwork[] = "7500";
// Both ends share this value: SetUp exports it as TOVANIX_SIM_PASS, which each simulator's config
// names in password_env, and Cli exports it as TOVANIX_PASSWORD for the client.
constexpr char kPassword[] = "nvr-pass";

// Runs tovanix-cli in the lab's "host" namespace. The password goes through this process's
// environment, not the argument list, so it stays set after the call until something unsets it;
// args is a copy because the program path is inserted in front.
Lab::Result Cli(Lab& lab, std::vector<std::string> args) {
    setenv("TOVANIX_PASSWORD", kPassword, 1);
    args.insert(args.begin(), Lab::BinDir() + "/tovanix-cli");
    return lab.Run("host", args, 90000);
}

// The entries of `search --json` whose MAC is `mac`.
std::vector<Json> EntriesOf(const Lab::Result& search, const std::string& mac) {
    std::vector<Json> entries;
    // With exceptions switched off, broken output gives a discarded value that is no array. The
    // expectation below then fails with the output shown and the result is empty, so a caller that
    // expects no entries cannot pass on unreadable output.
    const Json list = Json::parse(search.out, nullptr, false);
    EXPECT_TRUE(list.is_array()) << search.out << search.err;
    if (list.is_array())
        for (const Json& entry : list)
            if (entry.value("mac", "") == mac)
                entries.push_back(entry);
    return entries;
}

// eth0 in 192.0.2.0/24 and eth1 in 203.0.113.0/24, each a segment of its own (a VLAN of a trunk
// where the kernel can build one): "lan" behind eth0, "vlan" behind eth1, and "far", in a subnet
// of neither (198.51.100.0/24), behind eth1.
class SegmentsLab : public LabFixture {
protected:
    static constexpr char kLanMac[] = "02:00:5e:40:00:01";
    static constexpr char kVlanMac[] = "02:00:5e:40:00:02";
    static constexpr char kFarMac[] = "02:00:5e:40:00:03";

    Lab::Options LabOptions() const override { return {.twoSegments = true}; }

    void SetUp() override {
        LabFixture::SetUp();
        // A skip or fatal failure in the base SetUp returns from that function alone, so it has to
        // be asked for here; otherwise devices would be started without a working lab.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The lab's name is part of the path, so labs with different names keep their configs and
        // logs apart.
        m_dir = std::filesystem::temp_directory_path() / ("tovanix-segments-" + lab().Name());
        std::filesystem::create_directories(m_dir);
        // Set before the devices start: their config files hold just the variable's name, and the
        // config parser refuses a password_env that is not set.
        setenv("TOVANIX_SIM_PASS", kPassword, 1);
        // An ASSERT inside StartDevice leaves that call alone, so the next devices are still
        // tried; GoogleTest then skips the test body because SetUp had a fatal failure.
        StartDevice("lan", "192.0.2.10/24", 'a', kLanMac, "4001");
        StartDevice("vlan", "203.0.113.10/24", 'b', kVlanMac, "4002");
        StartDevice("far", "198.51.100.20/24", 'b', kFarMac, "4003");
    }
    // Also runs after a skipped or failed SetUp, when m_dir may still be empty; hence the
    // error_code form of remove_all, which reports a failure instead of throwing.
    void TearDown() override {
        // Cli set this in the test process itself, so without the unset it would carry over into
        // later tests.
        unsetenv("TOVANIX_PASSWORD");
        LabFixture::TearDown();
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    // Reads the log anew on each call, so a test can take a count, run a command and compare.
    std::string Log(const std::string& ns) const { return ReadFile(m_dir / (ns + ".log")); }

private:
    // Brings up one simulator in its own namespace, with .conf, .log and .out files named after
    // it. It returns once the device can answer; segment 'a' is the link behind eth0 and 'b' the
    // one behind eth1.
    void StartDevice(const std::string& ns, const std::string& cidr, char segment, const std::string& mac,
                     const std::string& tag) {
        ASSERT_TRUE(lab().AddDevice(ns, cidr, segment)) << lab().LastError();
        const auto config = m_dir / (ns + ".conf");
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the simulator opens it.
        std::ofstream(config) << "[device]\nname = " << ns << "\nmac = " << mac << "\ntag = " << tag
                              << "\nbrand = Halvorn NVR\nuser = admin\npassword_env = TOVANIX_SIM_PASS\n";
        const pid_t pid =
            lab().Start(ns,
                        {Lab::BinDir() + "/tovanix-nvr-sim", "--config", config.string(), "--log-requests",
                         (m_dir / (ns + ".log")).string(), "--change-address"},
                        (m_dir / (ns + ".out")).string());
        // A pid proves just that the process started. The two waits below hold the test back until
        // the multicast group is joined and the web port is open, since a search sent earlier
        // could go unanswered. Port 80 is the default, as the config sets no web_port.
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(lab().WaitForGroup(ns, "234.2.2.9"));
        ASSERT_TRUE(lab().WaitForTcpListen(ns, 80));
    }

    std::filesystem::path m_dir;
};

} // namespace

TEST_F(SegmentsLab, EachDeviceIsListedOnceWithItsAdapterAndSubnet) {
    const auto search = Cli(lab(), {"search", "--json", "--seconds", "3"});
    ASSERT_EQ(search.exitCode, 0) << search.err;
    struct Expected {
        const char* mac;
        const char* ip;
        const char* adapter;
        const char* subnet;
    };
    const Expected expected[] = {{kLanMac, "192.0.2.10", "eth0", "same"},
                                 {kVlanMac, "203.0.113.10", "eth1", "same"},
                                 {kFarMac, "198.51.100.20", "eth1", "foreign"}};
    for (const Expected& e : expected) {
        const std::vector<Json> entries = EntriesOf(search, e.mac);
        // Exactly one entry: a device listed once per adapter would give 2. The ASSERT also guards
        // the entries[0] accesses below.
        ASSERT_EQ(entries.size(), 1u) << e.mac << "\n" << search.out;
        EXPECT_EQ(entries[0]["ip"], e.ip);
        EXPECT_EQ(entries[0]["adapter"], e.adapter) << e.mac;
        EXPECT_EQ(entries[0]["subnet"], e.subnet) << e.mac;
        EXPECT_EQ(entries[0]["duplicate_mac"], false) << e.mac;
    }
}

TEST_F(SegmentsLab, AnAdapterChoiceSearchesOnlyThereAndNamesTheUsableOnes) {
    const auto lan = Cli(lab(), {"search", "--json", "--seconds", "3", "--adapter", "eth0"});
    ASSERT_EQ(lan.exitCode, 0) << lan.err;
    EXPECT_EQ(EntriesOf(lan, kLanMac).size(), 1u) << lan.out;
    EXPECT_TRUE(EntriesOf(lan, kVlanMac).empty()) << lan.out;
    EXPECT_TRUE(EntriesOf(lan, kFarMac).empty()) << lan.out;
    // At least one, because the test does not fix how often a search repeats its request; the
    // zeros below are exact.
    EXPECT_GE(CountRequests(Log("lan"), kSearch), 1);
    EXPECT_EQ(CountRequests(Log("vlan"), kSearch), 0) << "nothing is sent on the other link";
    EXPECT_EQ(CountRequests(Log("far"), kSearch), 0);

    // The logs keep growing through the test, so "lan" already holds the requests of the first
    // search. Later checks compare with this count instead of 0.
    const int lanRequests = CountRequests(Log("lan"), kSearch);
    const auto vlan = Cli(lab(), {"search", "--json", "--seconds", "3", "--adapter", "eth1"});
    ASSERT_EQ(vlan.exitCode, 0) << vlan.err;
    EXPECT_TRUE(EntriesOf(vlan, kLanMac).empty()) << vlan.out;
    EXPECT_EQ(EntriesOf(vlan, kVlanMac).size(), 1u) << vlan.out;
    EXPECT_EQ(EntriesOf(vlan, kFarMac).size(), 1u) << vlan.out;
    EXPECT_EQ(CountRequests(Log("lan"), kSearch), lanRequests);

    // The name is refused before any search: exit code 64, where a refused set-network or undo
    // exits with 1, and the message lists the adapters that would work.
    const auto unknown = Cli(lab(), {"search", "--adapter", "eth9"});
    EXPECT_EQ(unknown.exitCode, 64);
    EXPECT_NE(unknown.err.find("--adapter eth9: no such adapter; usable adapters: eth0, eth1"),
              std::string::npos)
        << unknown.err;
    EXPECT_EQ(CountRequests(Log("lan"), kSearch), lanRequests) << "a refused choice sends nothing";
}

TEST_F(SegmentsLab, TheForeignDeviceIsMovedByMulticastOnItsOwnLink) {
    const auto moved = Cli(lab(), {"set-network", "--mac", kFarMac, "--user", "admin", "--static", "--ip",
                                   "203.0.113.30", "--gateway", "203.0.113.1", "--seconds", "3"});
    ASSERT_EQ(moved.exitCode, 0) << moved.err;
    EXPECT_NE(moved.err.find("multicast"), std::string::npos) << moved.err;
    EXPECT_NE(moved.out.find(std::string("203.0.113.30\t") + kFarMac), std::string::npos) << moved.out;
    // Exactly one, so a repeated network command fails too. The check below covers "lan" alone:
    // "vlan" shares eth1's segment with "far" and can hear the same multicast.
    EXPECT_EQ(CountRequests(Log("far"), kNetwork), 1);
    EXPECT_EQ(CountRequests(Log("lan"), kAuth) + CountRequests(Log("lan"), kNetwork), 0)
        << "the commands went out on eth1 only";
}

TEST_F(SegmentsLab, DoctorNamesTheVethAdaptersVirtual) {
    const auto doctor = Cli(lab(), {"doctor", "--json"});
    EXPECT_EQ(doctor.exitCode, 0) << "info findings never fail the doctor\n" << doctor.out;
    const Json report = Json::parse(doctor.out, nullptr, false);
    // On output that did not parse, contains() is false, so this stops the test before
    // report["findings"] is read from a value without that key.
    ASSERT_TRUE(report.contains("findings")) << doctor.out;
    std::vector<std::string> virtualAdapters;
    for (const Json& f : report["findings"])
        if (f.value("id", "") == "virtual") {
            EXPECT_EQ(f.value("level", ""), "info");
            EXPECT_NE(f.value("detail", "").find("veth"), std::string::npos) << f.dump();
            virtualAdapters.push_back(f.value("adapter", ""));
        }
    // Comparing whole vectors checks count and order as well: one finding per adapter, eth0 before
    // eth1.
    EXPECT_EQ(virtualAdapters, (std::vector<std::string>{"eth0", "eth1"})) << doctor.out;
}

namespace {

// "other" answers with the MAC of "near": a family of devices shipped with one MAC.
class SharedMacLab : public DeviceLab {
protected:
    // Gives extra config lines for one namespace; an empty string adds nothing for the others.
    std::string DeviceConfig(const std::string& ns) const override {
        return ns == "other" ? std::string("mac = ") + kNearMac + "\n" : std::string();
    }
};

// "far" holds the device tag of "near" under a MAC of its own.
class SharedTagLab : public DeviceLab {
protected:
    std::string DeviceConfig(const std::string& ns) const override {
        return ns == "far" ? "tag = 1001\n" : std::string();
    }
};

// Counts logins as well as network changes, so a run that authenticates and then gives up is
// noticed. Searches are left out, because a refused command may still search to find its device.
int CommandsSent(const std::string& log) {
    return CountRequests(log, kAuth) + CountRequests(log, kNetwork);
}

} // namespace

TEST_F(SharedMacLab, BothDevicesAreListedMarkedAndAChangeByThatMacIsRefused) {
    const auto search = Cli(lab(), {"search", "--json", "--seconds", "3"});
    ASSERT_EQ(search.exitCode, 0) << search.err;
    const std::vector<Json> shared = EntriesOf(search, kNearMac);
    ASSERT_EQ(shared.size(), 2u) << search.out;
    // A set, because the two devices may answer in either order; two entries with the same address
    // would leave one element and fail the comparison.
    std::set<std::string> addresses;
    for (const Json& entry : shared) {
        EXPECT_EQ(entry["duplicate_mac"], true);
        addresses.insert(entry.value("ip", ""));
    }
    EXPECT_EQ(addresses, (std::set<std::string>{"192.0.2.10", "192.0.2.12"}));
    // at() throws when "far" is missing from the list, which GoogleTest reports as a failure,
    // where [0] would be undefined behaviour.
    EXPECT_EQ(EntriesOf(search, kFarMac).at(0)["duplicate_mac"], false);

    const auto text = Cli(lab(), {"search", "--seconds", "3"});
    EXPECT_NE(text.err.find(std::string("several devices answered with MAC ") + kNearMac), std::string::npos)
        << text.err;

    const auto refused = Cli(lab(), {"set-network", "--mac", kNearMac, "--user", "admin", "--static", "--ip",
                                     "198.51.100.40", "--gateway", "198.51.100.1", "--seconds", "3"});
    EXPECT_EQ(refused.exitCode, 1) << refused.err;
    EXPECT_NE(refused.err.find("192.0.2.10"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("192.0.2.12"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("--at"), std::string::npos) << refused.err;
    EXPECT_EQ(CommandsSent(RequestLog("near")) + CommandsSent(RequestLog("other")), 0);
}

TEST_F(SharedTagLab, AMulticastChangeOrUndoOfEitherDeviceIsRefusedAndNotJournaled) {
    // Both directions matter: whichever of the two MACs is asked for, the other device holds tag
    // 1001 too.
    for (const char* mac : {kFarMac, kNearMac}) {
        const auto refused = Cli(lab(), {"set-network", "--mac", mac, "--user", "admin", "--static", "--ip",
                                         "203.0.113.40", "--gateway", "203.0.113.1", "--seconds", "3"});
        EXPECT_EQ(refused.exitCode, 1) << mac << "\n" << refused.err;
        EXPECT_NE(refused.err.find("tag 1001"), std::string::npos) << refused.err;
    }
    CJournal journal(JournalFolder());
    EXPECT_TRUE(journal.Read().empty());

    // An undo takes the same path: "far" as a multicast change would have left it.
    JOURNAL_CHANGE change;
    // The entry is written by hand because the refused changes left none. Its before part holds
    // just an address, so the undo below gets mask and gateway as options; RecordWrite fills the
    // id that --entry needs.
    change.mac = kFarMac;
    change.path = JournalPath::Multicast;
    change.before.ip = "198.51.100.25";
    change.after = {"static", "198.51.100.20", "255.255.255.0", "198.51.100.1", {}, {}, {}};
    std::string id, error;
    ASSERT_TRUE(journal.RecordWrite(change, id, error)) << error;
    const auto undo = Cli(lab(), {"undo", "--entry", id, "--user", "admin", "--mask", "255.255.255.0",
                                  "--gateway", "198.51.100.1", "--seconds", "3"});
    EXPECT_EQ(undo.exitCode, 1) << undo.err;
    EXPECT_NE(undo.err.find("tag 1001"), std::string::npos) << undo.err;
    // Still the one entry recorded above: the refused undo added none of its own.
    EXPECT_EQ(journal.Read().size(), 1u);

    EXPECT_EQ(CommandsSent(RequestLog("near")) + CommandsSent(RequestLog("far")) +
                  CommandsSent(RequestLog("other")),
              0);
}
