// The change journal end to end on the lab LAN: what set-network and batch-network record, what
// `journal` shows, and `undo` putting devices back, with real programs and simulated devices.
#include "lab/DeviceLab.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace {

using json = nlohmann::json;

class JournalLab : public DeviceLab {
protected:
    // "near" reports a gateway, so its change records every value an undo needs.
    std::string DeviceConfig(const std::string& ns) const override {
        // "far" gets no gateway here; its change goes by multicast and records the old address
        // only, which the first test relies on.
        return ns == "near" || ns == "other" ? "gateway = 192.0.2.1\n" : "";
    }

    // All commands of a test share the lab's folder, so a later journal or undo sees what earlier
    // calls recorded.
    Lab::Result Cli(std::vector<std::string> args) {
        setenv("TOVANIX_PASSWORD", kSimPassword, 1);
        args.insert(args.begin(), Lab::BinDir() + "/tovanix-cli");
        return lab().Run("host", args, 120000);
    }

    // Names address, mask and gateway explicitly, so the change does not depend on what the device
    // reported.
    Lab::Result Change(const std::string& mac, const std::string& ip) {
        return Cli({"set-network", "--mac", mac, "--user", "admin", "--static", "--ip", ip, "--mask",
                    "255.255.255.0", "--gateway", "192.0.2.1", "--seconds", "3"});
    }

    // Extra options, such as --force or the values an entry lacks, follow the fixed ones.
    Lab::Result Undo(const std::string& id, std::vector<std::string> more = {}) {
        std::vector<std::string> args = {"undo", "--entry", id, "--user", "admin", "--seconds", "3"};
        args.insert(args.end(), more.begin(), more.end());
        return Cli(args);
    }

    json Journal() {
        const auto r = Cli({"journal", "--json"});
        // An expectation and not an assertion, because an assertion cannot be used in a function
        // that returns a value.
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return json::parse(r.out, nullptr, false);
    }

    // Where each device answers a search, by MAC.
    std::map<std::string, std::string> Addresses() {
        const auto r = Cli({"search", "--json", "--seconds", "3"});
        std::map<std::string, std::string> at;
        const json devices = json::parse(r.out, nullptr, false);
        // Unreadable output is treated as an empty list, so the callers see a missing device and
        // no exception.
        for (const auto& device : devices.is_array() ? devices : json::array())
            at[device.value("mac", "")] = device.value("ip", "");
        return at;
    }

    std::filesystem::path Folder() const { return m_dir / "state" / "tovanix"; }
};

int Mode(const std::filesystem::path& path) {
    struct stat st {};
    // Only the permission bits are kept, without the file type. A path that cannot be read gives
    // -1, which matches no expected mode.
    return ::stat(path.c_str(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

} // namespace

TEST_F(JournalLab, WebAndMulticastChangesAreJournaledAndUndoPutsEachDeviceBack) {
    ASSERT_EQ(Change(kNearMac, "192.0.2.40").exitCode, 0);
    // "far" is in a foreign subnet, so this change takes the multicast path while the one above
    // went by web. The journal lists changes in the order they were made, which the indexes below
    // depend on.
    ASSERT_EQ(Cli({"set-network", "--mac", kFarMac, "--user", "admin", "--static", "--ip", "192.0.2.41",
                   "--seconds", "3"})
                  .exitCode,
              0);

    json changes = Journal();
    ASSERT_EQ(changes.size(), 2u) << changes.dump();
    const json web = changes[0];
    const json moved = changes[1];
    EXPECT_EQ(web["mac"], kNearMac);
    EXPECT_EQ(web["path"], "web");
    EXPECT_EQ(web["name"], "Near NVR");
    EXPECT_EQ(web["before"]["ip"], "192.0.2.10");
    EXPECT_EQ(web["before"]["gateway"], "192.0.2.1");
    EXPECT_EQ(web["after"]["ip"], "192.0.2.40");
    EXPECT_EQ(web["state"], "written");
    EXPECT_EQ(moved["mac"], kFarMac);
    EXPECT_EQ(moved["path"], "multicast");
    // Compared as a whole object: values the multicast path could not learn must be there as null,
    // not left out.
    EXPECT_EQ(moved["before"], json({{"mode", nullptr},
                                     {"ip", "198.51.100.20"},
                                     {"mask", nullptr},
                                     {"gateway", nullptr},
                                     {"dns1", nullptr},
                                     {"dns2", nullptr},
                                     {"hostname", nullptr}}));
    EXPECT_EQ(moved["after"]["ip"], "192.0.2.41");
    EXPECT_EQ(moved["state"], "written");
    EXPECT_TRUE(moved["undoes"].is_null());

    // The multicast move recorded only the old address: the undo names what it needs and sends nothing.
    const int commands = CountRequests(RequestLog("far"), "7500");
    const auto lacking = Undo(moved["id"]);
    EXPECT_EQ(lacking.exitCode, 64) << lacking.err;
    EXPECT_NE(lacking.err.find("--mask and --gateway"), std::string::npos) << lacking.err;
    const auto unknown = Undo("0123456789abcdef");
    EXPECT_EQ(unknown.exitCode, 64) << unknown.err;
    EXPECT_EQ(CountRequests(RequestLog("far"), "7500"), commands);

    // The entry for "near" holds all the old values, so the undo needs nothing beyond its id.
    const auto webBack = Undo(web["id"], {"--json"});
    ASSERT_EQ(webBack.exitCode, 0) << webBack.err;
    const json webUndo = json::parse(webBack.out, nullptr, false);
    ASSERT_TRUE(webUndo.is_object()) << webBack.out;
    // An undo is journaled as a change of its own that points back to the one it reversed; the
    // original entry stays.
    EXPECT_EQ(webUndo["undoes"], web["id"]);
    EXPECT_EQ(webUndo["path"], "web");
    EXPECT_EQ(webUndo["after"]["ip"], "192.0.2.10");
    // Supplies the two values the earlier refusal asked for, both from the device's old subnet.
    const auto farBack = Undo(moved["id"], {"--mask", "255.255.255.0", "--gateway", "198.51.100.1"});
    ASSERT_EQ(farBack.exitCode, 0) << farBack.err;

    const auto at = Addresses();
    // at() throws for a missing key, so a device that did not answer is compared as empty text and
    // reported as a plain failure.
    EXPECT_EQ(at.count(kNearMac) ? at.at(kNearMac) : "", "192.0.2.10");
    EXPECT_EQ(at.count(kFarMac) ? at.at(kFarMac) : "", "198.51.100.20");
    changes = Journal();
    // Two changes and their two undos make four entries; the last is the undo for "far".
    ASSERT_EQ(changes.size(), 4u) << changes.dump();
    EXPECT_EQ(changes[3]["undoes"], moved["id"]);
    EXPECT_EQ(changes[3]["path"], "multicast");
    EXPECT_EQ(changes[3]["after"]["ip"], "198.51.100.20");

    // The raw file is read here because the journal command shows only what it chooses to print.
    const std::string file = ReadFile(Folder() / "journal.jsonl");
    EXPECT_EQ(file.find(kSimPassword), std::string::npos) << "no password text in the journal";
    EXPECT_NE(file.find("\"program\":\"tovanix-cli\""), std::string::npos);
    // The folder and the file are open to their owner alone.
    EXPECT_EQ(Mode(Folder()), 0700);
    EXPECT_EQ(Mode(Folder() / "journal.jsonl"), 0600);
}

TEST_F(JournalLab, UndoRefusesAnOlderChangeAndADeviceThatIsElsewhereUnlessForced) {
    ASSERT_EQ(Change(kNearMac, "192.0.2.40").exitCode, 0);
    ASSERT_EQ(Change(kNearMac, "192.0.2.41").exitCode, 0);
    const json changes = Journal();
    ASSERT_EQ(changes.size(), 2u) << changes.dump();

    const auto older = Undo(changes[0]["id"]);
    EXPECT_EQ(older.exitCode, 1) << older.err;
    EXPECT_NE(older.err.find("later change"), std::string::npos) << older.err;
    EXPECT_EQ(Output("near").find("took web settings: static 192.0.2.10 "), std::string::npos)
        << "nothing is sent when the undo is refused";

    // A change recorded for "other" that left it elsewhere than where it answers now (192.0.2.12).
    std::ofstream(Folder() / "journal.jsonl", std::ios::app)
        << R"({"id":"00000000000000e1","time":"2026-01-01T00:00:00.000Z","event":"write","mac":")"
        << kOtherMac
        << R"(","name":"Other NVR","model":"HN-1608","path":"web","before":{"mode":"static","ip":"192.0.2.14",)"
        << R"("mask":"255.255.255.0","gateway":"192.0.2.1","dns1":null,"dns2":null,"hostname":null},)"
        << R"("after":{"mode":"static","ip":"192.0.2.99","mask":"255.255.255.0","gateway":"192.0.2.1",)"
        << R"("dns1":null,"dns2":null,"hostname":null},"program":"tovanix"})"
        << "\n";
    const auto elsewhere = Undo("00000000000000e1");
    EXPECT_EQ(elsewhere.exitCode, 1) << elsewhere.err;
    EXPECT_NE(elsewhere.err.find("192.0.2.12"), std::string::npos) << elsewhere.err;
    EXPECT_EQ(Output("other").find("took web settings"), std::string::npos);

    // --force skips the comparison with the present address and writes the recorded old values,
    // here 192.0.2.14.
    const auto forced = Undo("00000000000000e1", {"--force"});
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_NE(Output("other").find("took web settings: static 192.0.2.14 "), std::string::npos)
        << Output("other");
}

// Six more foreign devices in one machine, so that a batch has several commands out at once.
class JournalKillLab : public JournalLab {
protected:
    static constexpr int kMany = 6;

    void SetUp() override {
        JournalLab::SetUp();
        // A fatal failure or skip in the base only leaves the base's SetUp(), so it has to be
        // checked here before the lab is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(lab().AddDevice("many", "198.51.100.100/24")) << lab().LastError();
        std::string config;
        for (int i = 1; i <= kMany; ++i) {
            if (i > 1)
                lab().Run("many", {"ip", "addr", "add", "198.51.100." + std::to_string(99 + i) + "/24", "dev",
                                   "eth0"});
            // One simulator plays all six devices, each with its own section, MAC and tag, so the
            // shared request log can still be split by device.
            config +=
                "[device]\nname = Many " + std::to_string(i) + "\nmac = " + Mac(i) + "\ntag = " + Tag(i) +
                "\nip = 198.51.100." + std::to_string(99 + i) +
                "\nbrand = Halvorn NVR\nmodel = HN-1608\nuser = admin\npassword_env = TOVANIX_SIM_PASS\n";
        }
        std::ofstream(m_dir / "many.conf") << config;
        ASSERT_GT(lab().Start("many",
                              {Lab::BinDir() + "/tovanix-nvr-sim", "--config", (m_dir / "many.conf").string(),
                               "--log-requests", (m_dir / "many.log").string(), "--change-address"},
                              (m_dir / "many.out").string()),
                  0);
        // A search sent before the simulator has joined the group would miss these devices.
        ASSERT_TRUE(lab().WaitForGroup("many", "234.2.2.9")) << Output("many");
    }

    // The number fills the last digit, so this form holds up to 9. For i = 3 the MAC ends in 03
    // and the tag is 4003.
    static std::string Mac(int i) { return "02:00:5e:40:00:0" + std::to_string(i); }
    static std::string Tag(int i) { return "400" + std::to_string(i); }
};

TEST_F(JournalKillLab, ABatchKilledAfterItsFirstCommandLeavesAnEntryForEveryDeviceReached) {
    setenv("TOVANIX_PASSWORD", kSimPassword, 1);
    // Started in the background, because Run() would come back only after the batch had ended and
    // there would be nothing left to kill.
    const pid_t batch = lab().Start("host",
                                    {Lab::BinDir() + "/tovanix-cli", "batch-network", "--user", "admin",
                                     "--seconds", "2", "--range", "192.0.2.100-192.0.2.200", "--mask",
                                     "255.255.255.0", "--gateway", "192.0.2.1", "--foreign"},
                                    (m_dir / "batch.out").string());
    ASSERT_GT(batch, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Polls at short intervals so that the kill comes right after the first command is logged,
    // while others may still be outstanding. The deadline keeps a batch that sends nothing from
    // hanging the test. The kill that follows uses a negative number and so reaches the whole
    // process group.
    while (CountRequests(RequestLog("many"), "7500") == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ::kill(-batch, SIGKILL);
    int exitCode = 0;
    ASSERT_TRUE(lab().WaitExit(batch, 5000, exitCode));
    // 128 plus 9 is 137, the code for a death by SIGKILL. Another value would mean the batch had
    // ended by itself and the test had shown nothing.
    ASSERT_EQ(exitCode, 128 + SIGKILL) << ReadFile(m_dir / "batch.out");
    // Every request that left before the kill has reached the devices' logs by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    std::map<std::string, std::string> reached; // tag -> MAC
    const std::string log = RequestLog("many");
    if (CountRequestsFor(log, "7500", "1003") > 0)
        reached["1003"] = kFarMac;
    for (int i = 1; i <= kMany; ++i)
        if (CountRequestsFor(log, "7500", Tag(i)) > 0)
            reached[Tag(i)] = Mac(i);
    // With no device reached, the loop over them further down would pass without checking
    // anything.
    ASSERT_FALSE(reached.empty());

    // Ids that have an outcome line in the file: the others must read as unknown.
    std::set<std::string> settled;
    // The file holds one JSON value per line. The kill may have cut a line short, so a line that
    // does not parse to an object is passed over.
    std::istringstream lines(ReadFile(Folder() / "journal.jsonl"));
    for (std::string line; std::getline(lines, line);) {
        const json entry = json::parse(line, nullptr, false);
        if (entry.is_object() && entry.value("event", "") == "outcome")
            settled.insert(entry.value("id", ""));
    }
    std::map<std::string, std::string> stateByMac;
    for (const auto& change : Journal()) {
        stateByMac[change["mac"]] = change["state"];
        // Changes with an outcome line may have any state here; those without one must not be
        // shown as written or failed.
        if (!settled.count(change["id"])) {
            EXPECT_EQ(change["state"], "unknown") << change.dump();
        }
    }
    // Checked in this direction only: a device that got its command must have an entry, which
    // requires the entry to be on disk before the command leaves. An entry whose command was never
    // sent is allowed.
    for (const auto& [tag, mac] : reached) {
        EXPECT_TRUE(stateByMac.count(mac)) << mac << " received its command but has no journal entry";
    }

    const auto text = Cli({"journal"});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    // If every change was settled before the kill, there is no unknown line to look for. The
    // counts can be compared because the batch makes one change per device.
    if (settled.size() < stateByMac.size()) {
        EXPECT_NE(text.out.find("\tunknown\n"), std::string::npos) << text.out;
    }
}
