// tovanix-cli batch-network end to end on the lab LAN. Beside the three devices of the device lab
// ("near" and "other" in the host's subnet, "far" in a foreign one): a second foreign device, one
// whose password differs, and three devices in one machine that share the factory address
// 198.51.100.50. Each scenario is one batch over the same lab.
#include "lab/DeviceLab.h"

#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

namespace {

constexpr char kFar2Mac[] = "02:00:5e:10:00:04";
constexpr char kLockedMac[] = "02:00:5e:10:00:05";
constexpr char kShared1[] = "02:00:5e:20:00:01";
constexpr char kShared2[] = "02:00:5e:20:00:02";
constexpr char kShared3[] = "02:00:5e:20:00:03";

// A scenario checks both what the command reports and what the simulated devices logged, so a
// request sent unasked shows up even when the report looks right.
class BatchLab : public DeviceLab {
protected:
    void SetUp() override {
        DeviceLab::SetUp();
        // A skip or fatal failure in the base only returns from the base's SetUp, so without this
        // check machines would be started with no lab to hold them.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The section for the locked machine names this variable, not the password, so it is set
        // before that machine starts.
        setenv("TOVANIX_SIM_LOCKED_PASS", "another-pass", 1);
        StartMachine("far2", "198.51.100.21/24", Section("Far NVR 2", kFar2Mac, "1004"));
        StartMachine("locked", "192.0.2.13/24",
                     Section("Locked NVR", kLockedMac, "1005", "TOVANIX_SIM_LOCKED_PASS"));
        // One machine, three sections: the devices share an address and a request log and differ
        // by MAC and by the tags 2001 to 2003.
        StartMachine("shared", "198.51.100.50/24",
                     Section("Shared 1", kShared1, "2001") + Section("Shared 2", kShared2, "2002") +
                         Section("Shared 3", kShared3, "2003"));
    }

    Lab::Result Batch(std::vector<std::string> args) {
        setenv("TOVANIX_PASSWORD", kSimPassword, 1);
        args.insert(args.begin(),
                    {Lab::BinDir() + "/tovanix-cli", "batch-network", "--user", "admin", "--seconds", "2"});
        return lab().Run("host", args, 120000);
    }

    // The tab lines by MAC: old address, new address, path, state, message.
    static std::map<std::string, std::vector<std::string>> Lines(const std::string& out) {
        std::map<std::string, std::vector<std::string>> lines;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) {
            std::vector<std::string> fields;
            std::istringstream parts(line);
            for (std::string f; std::getline(parts, f, '\t');)
                fields.push_back(f);
            // getline yields no field after a trailing tab, so a line with an empty message has
            // five fields and one with a message six; shorter lines are dropped. The MAC becomes
            // the key, which shifts the rest: index 0 is the old address, 3 the state, and 4 the
            // message, present only when not empty.
            if (fields.size() >= 5)
                lines[fields[0]] = std::vector<std::string>(fields.begin() + 1, fields.end());
        }
        return lines;
    }

    // Connections the machine's web server accepted so far.
    long PassiveOpens(const std::string& ns) {
        const auto r = lab().Run(ns, {"cat", "/proc/net/snmp"});
        std::istringstream in(r.out);
        std::string names, values;
        // The file comes in pairs of lines, names then values, both starting with the protocol.
        // Reading the two word by word in step matches each name to its value, "Tcp:" against
        // "Tcp:" first. A missing counter gives -1.
        while (std::getline(in, names) && std::getline(in, values)) {
            if (names.rfind("Tcp:", 0) != 0)
                continue;
            std::istringstream n(names), v(values);
            for (std::string name, value; n >> name && v >> value;)
                if (name == "PassiveOpens")
                    return std::stol(value);
        }
        return -1;
    }

    std::string WritePlan(const std::string& body) {
        const auto path = m_dir / "plan.csv";
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before a command reads it. Each call replaces the previous plan.
        std::ofstream(path) << "mac,mode,ip,mask,gateway,dns1,dns2\n" << body;
        return path.string();
    }
};

} // namespace

TEST_F(BatchLab, PlanMovesForeignDevicesByMulticastAndANearOneByWebWhileTheLockedOneFails) {
    const std::string plan =
        WritePlan(std::string(kFarMac) + ",static,192.0.2.30,255.255.255.0,192.0.2.1,,\n" + kFar2Mac +
                  ",static,192.0.2.31,255.255.255.0,192.0.2.1,192.0.2.53,\n" + kNearMac +
                  ",static,192.0.2.32,255.255.255.0,192.0.2.1,,\n" + kLockedMac +
                  ",static,192.0.2.33,255.255.255.0,192.0.2.1,,\n");
    const auto r = Batch({"--plan", plan});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 4u) << r.out << r.err;
    const std::vector<std::string> far = {"198.51.100.20", "192.0.2.30", "multicast", "confirmed"};
    const std::vector<std::string> far2 = {"198.51.100.21", "192.0.2.31", "multicast", "confirmed"};
    const std::vector<std::string> near = {"192.0.2.10", "192.0.2.32", "web", "confirmed"};
    EXPECT_EQ(std::vector<std::string>(lines[kFarMac].begin(), lines[kFarMac].begin() + 4), far)
        << r.out << r.err;
    EXPECT_EQ(std::vector<std::string>(lines[kFar2Mac].begin(), lines[kFar2Mac].begin() + 4), far2) << r.out;
    EXPECT_EQ(std::vector<std::string>(lines[kNearMac].begin(), lines[kNearMac].begin() + 4), near)
        << r.out << Output("near");
    EXPECT_EQ(lines[kLockedMac][3], "login-failed") << r.out;
    EXPECT_EQ(CountRequestsFor(RequestLog("near"), "7500", "1001"), 0)
        << "the near device was changed by web";
    EXPECT_EQ(CountRequestsFor(RequestLog("locked"), "7500", "1005"), 0)
        << "nothing is sent after a failed login";
}

TEST_F(BatchLab, RangeSkipsAUsedAddressAndMovesThreeDevicesSharingOneAddressApart) {
    // 192.0.2.12 and 192.0.2.13 are "other"'s and "locked"'s: the range skips them.
    const auto r = Batch({"--range", "192.0.2.11-192.0.2.17", "--mask", "255.255.255.0", "--gateway",
                          "192.0.2.1", "--mac", kFarMac, kFar2Mac, kShared1, kShared2, kShared3, "--json"});
    // The range holds seven addresses, .11 to .17; without the two in use, five are left for the
    // five MACs, so one skip too many would leave a device without an address.
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err << Output("shared");
    // With exceptions off, text that is not JSON parses to a discarded value, so the next
    // assertion fails and shows the output instead of the test throwing.
    const auto json = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_TRUE(json.is_array()) << r.out;
    ASSERT_EQ(json.size(), 5u);
    const std::vector<std::pair<std::string, std::string>> expected = {{kFarMac, "192.0.2.11"},
                                                                       {kFar2Mac, "192.0.2.14"},
                                                                       {kShared1, "192.0.2.15"},
                                                                       {kShared2, "192.0.2.16"},
                                                                       {kShared3, "192.0.2.17"}};
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].first);
        EXPECT_EQ(json[i]["mac"], expected[i].first);
        EXPECT_EQ(json[i]["new_ip"], expected[i].second);
        EXPECT_EQ(json[i]["path"], "multicast");
        EXPECT_EQ(json[i]["state"], "confirmed") << json[i]["message"];
    }
    EXPECT_EQ(json[2]["old_ip"], "198.51.100.50");
    // Each shared device was logged in to and moved by its own commands only.
    for (const char* tag : {"2001", "2002", "2003"})
        EXPECT_EQ(CountRequestsFor(RequestLog("shared"), "7500", tag), 1) << tag;
}

TEST_F(BatchLab, DryRunAndRefusalsSendNothing) {
    const long httpBefore = PassiveOpens("near");
    // The failure value -1 must not pass as a baseline: two failed reads would compare equal at
    // the end.
    ASSERT_GE(httpBefore, 0);
    const auto dry = Batch({"--range", "192.0.2.40-192.0.2.50", "--mask", "255.255.255.0", "--gateway",
                            "192.0.2.1", "--all", "--dry-run"});
    EXPECT_EQ(dry.exitCode, 0) << dry.err;
    EXPECT_EQ(dry.out.rfind("mac,mode,ip,mask,gateway,dns1,dns2,label,location,model\n", 0), 0u) << dry.out;
    // Ascending MAC order: near (..10:00:01) first.
    EXPECT_NE(dry.out.find(std::string(kNearMac) + ",static,192.0.2.40,255.255.255.0,192.0.2.1,,,,,\n"),
              std::string::npos)
        << dry.out;

    // A gateway outside the subnet and an address another device holds: refused, each naming its device.
    // An entry with an empty mode plans no change: its device is left alone and not listed.
    const std::string plan =
        WritePlan(std::string(kFarMac) + ",static,192.0.2.30,255.255.255.0,192.0.3.1,,\n" + kFar2Mac +
                  ",static,192.0.2.12,255.255.255.0,192.0.2.1,,\n" + kNearMac + ",,192.0.2.10,,,,\n");
    const auto refused = Batch({"--plan", plan});
    EXPECT_EQ(refused.exitCode, 1);
    const auto lines = Lines(refused.out);
    ASSERT_EQ(lines.size(), 2u) << refused.out;
    EXPECT_EQ(lines.at(kFarMac)[3], "refused");
    EXPECT_EQ(lines.at(kFarMac)[4], "Invalid Default Gateway address!");
    EXPECT_EQ(lines.at(kFar2Mac)[4], "The IP has been used.");

    // No device in the lab has this MAC; a planned device that is not found gives 2, apart from
    // the 1 for refusals.
    const auto missing = Batch({"--plan", WritePlan("02:00:5e:99:99:99,dhcp,,,,,\n")});
    EXPECT_EQ(missing.exitCode, 2) << missing.out << missing.err;

    // Checked after the dry run, the refused plan and the plan for an absent device, so a request
    // from any of them would show.
    for (const char* ns : {"near", "other", "far", "far2", "locked", "shared"}) {
        SCOPED_TRACE(ns);
        EXPECT_EQ(CountRequests(RequestLog(ns), "7100"), 0);
        EXPECT_EQ(CountRequests(RequestLog(ns), "7500"), 0);
    }
    EXPECT_EQ(PassiveOpens("near"), httpBefore) << "no HTTP request reached a device";
    // A static row with no gateway at all ends the command with 64, unlike a gateway in the wrong
    // subnet, which is refused for its device with 1.
    EXPECT_EQ(
        Batch({"--plan", WritePlan(std::string(kFarMac) + ",static,192.0.2.30,255.255.255.0,,,\n")}).exitCode,
        64);
}
