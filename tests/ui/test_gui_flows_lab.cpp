// The real `tovanix` in the lab's host namespace (offscreen platform) walking the Setting flow
// through its probe (ui/CSettingFlowProbe.h): simulated devices in the host's subnet, reached over
// HTTP, and one in a foreign subnet on the same wire, reached only by multicast. What the dialogs
// showed comes back as the probe's event lines, what reached the devices from their logs.
#include "lab/DeviceLab.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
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

class GuiFlowsLab : public DeviceLab {
protected:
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
        argv.push_back(Lab::BinDir() + "/tovanix-probed");
        const Lab::Result run = lab().Run("host", argv, exitMs + 30000);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        m_err = run.err;
        return Lines(ReadFile(events));
    }

    std::string Events(const std::vector<std::string>& events) {
        std::string text;
        for (const auto& line : events) {
            text += line + "\n";
        }
        return text + "stderr:\n" + m_err;
    }

    std::string m_err;
};

} // namespace

// Setting > UPnP on the foreign device: the web login cannot reach it, so it logs in by multicast;
// the accepted multicast login opens the Network page (whatever the entry) with the proposal from
// the host's adapter (192.0.2.1/24, no gateway). Apply with a static address moves the device by
// multicast, and the two searches that follow list it at its new address.
TEST_F(GuiFlowsLab, ForeignDeviceLogsInByMulticastAndMovesIntoTheHostSubnet) {
    const auto events =
        RunFlow(std::string("upnp:") + kFarMac, kSimPassword, 14000, {"TOVANIX_PROBE_APPLY=static"});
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

    EXPECT_GE(CountRequests(RequestLog("far"), "7100"), 1) << "the login went by multicast";
    EXPECT_EQ(CountRequests(RequestLog("far"), "7500"), 1)
        << "one network request through the host's one adapter";
    EXPECT_NE(ReadFile(m_dir / "rows.txt").find(std::string("192.0.2.2\t") + kFarMac), std::string::npos)
        << ReadFile(m_dir / "rows.txt") << "\nsimulator:\n"
        << Output("far");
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

    const auto changed = RunFlow(std::string("setting:") + kNearMac, kSimPassword, 5000,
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
    EXPECT_NE(Output("near").find("took web settings: static 192.0.2.11"), std::string::npos)
        << Output("near");
    EXPECT_EQ(CountRequests(RequestLog("near"), "7100"), 0) << "no multicast login for a device on HTTP";
    EXPECT_EQ(CountRequests(RequestLog("near"), "7500"), 0) << "no multicast command within the subnet";
}

namespace {

// "near" has a default gateway, so its settings before a change pass the checks an undo makes.
class UndoGuiLab : public GuiFlowsLab {
protected:
    std::string DeviceConfig(const std::string& ns) const override {
        return ns == "near" ? "gateway = 192.0.2.1\n" : "";
    }
};

} // namespace

// A change made in the Setting dialog is listed by View > Changes (before, after, path); its Undo
// logs in again, writes the old address back through lan.cgi, and the window's search lists the
// device where it was. The undo is journaled as undoing the change. The probe closes the window
// once the device is back, so the run ends on that, not on a clock.
TEST_F(UndoGuiLab, ChangesListsASettingChangeAndUndoPutsTheDeviceBack) {
    const auto state = m_dir / "undo-state";
    const auto events = RunFlow(std::string("setting:") + kNearMac, kSimPassword, 40000,
                                {"TOVANIX_PROBE_APPLY=static", "TOVANIX_PROBE_APPLY_IP=192.0.2.11",
                                 "TOVANIX_PROBE_APPLY_GATEWAY=192.0.2.1", "TOVANIX_PROBE_UNDO_AT=192.0.2.11",
                                 "XDG_STATE_HOME=" + state.string()});
    const int applied = Find(events, "applied web=1 closed=1");
    ASSERT_GE(applied, 0) << Events(events);
    const int change = Find(events, "change ", Find(events, "listed 192.0.2.11", applied));
    ASSERT_GE(change, 0) << Events(events);
    EXPECT_NE(events[static_cast<size_t>(change)].find("\t192.0.2.10\t192.0.2.11\t"), std::string::npos)
        << Events(events);
    const int clicked = Find(events, "undo clicked", change);
    ASSERT_GE(clicked, 0) << Events(events);
    ASSERT_GE(Find(events, "undone", clicked), 0) << Events(events);
    EXPECT_GE(Find(events, "login", clicked), 0) << "the undo logs in as the Setting flow does\n"
                                                 << Events(events);
    // Listed there again once the undo began (the device was at .11 until then), whether the
    // search after the write found it before the click returned or after.
    EXPECT_GE(Find(events, "listed 192.0.2.10", clicked), 0) << Events(events);
    EXPECT_EQ(Find(events, "message"), -1) << Events(events);
    EXPECT_EQ(Find(events, "question"), -1) << Events(events);

    const std::string output = Output("near");
    const size_t moved = output.find("took web settings: static 192.0.2.11");
    ASSERT_NE(moved, std::string::npos) << output;
    EXPECT_NE(output.find("took web settings: static 192.0.2.10", moved), std::string::npos) << output;
    const std::string journal = ReadFile(state / "tovanix" / "journal.jsonl");
    EXPECT_NE(journal.find("\"undoes\""), std::string::npos) << journal;
    EXPECT_EQ(journal.find(kSimPassword), std::string::npos);
}

// Rules A to D refuse the values before anything is sent: a typed address that another listed
// device uses gives message 145 and the dialog stays open.
TEST_F(GuiFlowsLab, ApplyRefusesAnAddressAnotherDeviceUses) {
    const auto events = RunFlow(std::string("setting:") + kNearMac, kSimPassword, 4000,
                                {"TOVANIX_PROBE_APPLY=static", "TOVANIX_PROBE_APPLY_IP=192.0.2.12"});
    const int setting = Find(events, "setting ");
    ASSERT_GE(setting, 0) << Events(events);
    EXPECT_GE(Find(events, "message 145", setting), 0) << Events(events);
    EXPECT_GE(Find(events, "applied web=0 closed=0", setting), 0) << Events(events);
    EXPECT_EQ(Output("near").find("took web settings"), std::string::npos) << "nothing was written";
}

namespace {

// "near" lists its settings gateway first, every line ended by CR LF.
class FieldLayoutGuiLab : public GuiFlowsLab {
protected:
    std::string DeviceConfig(const std::string& ns) const override {
        return ns == "near" ? "gateway = 192.0.2.1\ndns1 = 192.0.2.53\ndns2 = 198.51.100.53\n"
                              "settings_layout = gateway-first-crlf\n"
                            : "";
    }
};

} // namespace

TEST_F(FieldLayoutGuiLab, SettingDialogShowsTheDeviceOwnValues) {
    const auto events = RunFlow(std::string("setting:") + kNearMac, kSimPassword, 3000);
    const int setting = Find(events, "setting ");
    ASSERT_GE(setting, 0) << Events(events);
    EXPECT_EQ(events[static_cast<size_t>(setting)],
              "setting tab=1 dhcp=0 ip=192.0.2.10 mask=255.255.255.0 gateway=192.0.2.1 dns1=192.0.2.53 "
              "dns2=198.51.100.53 host=Near NVR")
        << Events(events);
}

namespace {

// Longer than the 29 characters a multicast login can carry: only the web path takes it.
constexpr char kLongPassword[] = "a long pass phrase & more: 40 characters";

class GuiLongPasswordLab : public GuiFlowsLab {
protected:
    std::string NearPassword() const override { return kLongPassword; }
};

} // namespace

// The Login dialog, the Setting dialog's read and its apply all use the long password as typed.
TEST_F(GuiLongPasswordLab, LongPasswordReadsAndWritesByWeb) {
    const auto changed = RunFlow(std::string("setting:") + kNearMac, kLongPassword, 5000,
                                 {"TOVANIX_PROBE_APPLY=static", "TOVANIX_PROBE_APPLY_IP=192.0.2.11",
                                  "TOVANIX_PROBE_APPLY_GATEWAY=192.0.2.1"});
    const int setting = Find(changed, "setting ");
    ASSERT_GE(setting, 0) << Events(changed);
    EXPECT_NE(changed[static_cast<size_t>(setting)].find(" ip=192.0.2.10 "), std::string::npos)
        << "the settings were read with it\n"
        << Events(changed);
    EXPECT_GE(Find(changed, "applied web=1 closed=1", setting), 0) << Events(changed);
    EXPECT_NE(Output("near").find("took web settings: static 192.0.2.11"), std::string::npos)
        << Output("near");
}

namespace {

// Multicast login requests (type 7100) in a simulator's request log that carry the device tag
// `tagHex` (four hex digits, wire order; the tag stands at offset 18).
int LoginsFor(const std::string& log, const std::string& tagHex) {
    int count = 0;
    for (const std::string& line : Lines(log)) {
        const auto at = line.find("hex=");
        if (at != std::string::npos && line.size() >= at + 4 + 40 && line.substr(at + 4 + 32, 4) == "7100" &&
            line.substr(at + 4 + 36, 4) == tagHex) {
            ++count;
        }
    }
    return count;
}

// Two devices reached only by multicast: "far", which takes the password, and "other", moved into
// the foreign subnet too, which never answers a multicast login.
class TwoForeignDevicesLab : public GuiFlowsLab {
protected:
    std::string DeviceCidr(const std::string& ns, const std::string& standard) const override {
        return ns == "other" ? "198.51.100.21/24" : standard;
    }
    std::string DeviceConfig(const std::string& ns) const override {
        return ns == "other" ? "multicast_login = silent\n" : "";
    }
};

} // namespace

// The multicast acceptance of "far" opens far's Setting dialog and nothing else: the Setting
// button on "other" next sends other's own multicast login, which goes unanswered until its
// (shortened) listening period ends: message 340, and the Login dialog stays; no Setting dialog
// opens for "other", however recently "far" said yes.
TEST_F(TwoForeignDevicesLab, AnswerForOneDeviceNeverOpensAnother) {
    const auto events = RunFlow(std::string("setting:") + kFarMac + ",setting:" + kOtherMac, kSimPassword,
                                15000, {"TOVANIX_PROBE_LISTEN_MS=3000"});
    const int far = Find(events, std::string("flow setting:") + kFarMac);
    ASSERT_GE(far, 0) << Events(events);
    const int farSetting = Find(events, "setting ", far);
    ASSERT_GE(farSetting, 0) << Events(events);
    EXPECT_NE(events[static_cast<size_t>(farSetting)].find("host=Far NVR"), std::string::npos)
        << Events(events);

    const int other = Find(events, std::string("flow setting:") + kOtherMac, farSetting);
    ASSERT_GE(other, 0) << "the second flow started\n" << Events(events);
    EXPECT_GE(Find(events, "login", other), 0) << Events(events);
    EXPECT_EQ(Find(events, "setting ", other), -1) << Events(events);
    const int unanswered = Find(events, "message 340", other);
    EXPECT_EQ(Find(events, "message"), unanswered) << "no message before, and other's login goes unanswered\n"
                                                   << Events(events);
    EXPECT_GE(Find(events, "login-open", unanswered), 0) << Events(events);

    // Every device hears every multicast request; those for "other" carry its tag, 1002.
    EXPECT_GE(LoginsFor(RequestLog("other"), "1002"), 1) << "other was asked by multicast";
}

// "far" answers its multicast login two seconds late, or never.
class LateForeignDeviceLab : public GuiFlowsLab {
protected:
    std::string DeviceConfig(const std::string& ns) const override {
        return ns == "far" ? "login_delay_ms = 2000\n" : "";
    }
};

class SilentForeignDeviceLab : public GuiFlowsLab {
protected:
    std::string DeviceConfig(const std::string& ns) const override {
        return ns == "far" ? "multicast_login = silent\n" : "";
    }
};

// The Login dialog waits, busy, for the late acceptance, which opens far's Network page.
TEST_F(LateForeignDeviceLab, LateAcceptanceOpensTheSettingDialog) {
    const auto events = RunFlow(std::string("setting:") + kFarMac, kSimPassword, 9000);
    const int login = Find(events, "login");
    ASSERT_GE(login, 0) << Events(events);
    const int setting = Find(events, "setting ", login);
    ASSERT_GE(setting, 0) << Events(events);
    EXPECT_EQ(events[static_cast<size_t>(setting)].rfind("setting tab=1 ", 0), 0u) << Events(events);
    EXPECT_NE(events[static_cast<size_t>(setting)].find("host=Far NVR"), std::string::npos) << Events(events);
    EXPECT_EQ(Find(events, "message"), -1) << Events(events);
    EXPECT_EQ(Find(events, "login-open"), -1) << Events(events);
    EXPECT_EQ(LoginsFor(RequestLog("far"), "1003"), 1) << "one login, answered late";
}

// With the listening period shortened, silence ends in message 340 and the Login dialog stays up.
TEST_F(SilentForeignDeviceLab, UnansweredLoginSaysSoAndKeepsTheLoginDialog) {
    const auto events =
        RunFlow(std::string("setting:") + kFarMac, kSimPassword, 6000, {"TOVANIX_PROBE_LISTEN_MS=1500"});
    const int login = Find(events, "login");
    ASSERT_GE(login, 0) << Events(events);
    const int message = Find(events, "message 340", login);
    EXPECT_GE(message, 0) << Events(events);
    EXPECT_GE(Find(events, "login-open", message), 0) << Events(events);
    EXPECT_EQ(Find(events, "setting "), -1) << Events(events);
}

// Setting > Assign addresses... over the three lab devices, as the list shows them: the two in the
// host's subnet change through their web interfaces, the foreign one by multicast, each to the next
// address of the range (192.0.2.31 is skipped: a lab device is moved there first). The window's
// confirming search then lists every device at its new address.
class BatchGuiLab : public GuiFlowsLab {
protected:
    std::string DeviceCidr(const std::string& ns, const std::string& standard) const override {
        return ns == "other" ? "192.0.2.31/24" : standard;
    }
};

TEST_F(BatchGuiLab, DialogMovesTheSelectedDevicesAndTheListShowsThemConfirmed) {
    setenv("TOVANIX_PASSWORD", kSimPassword, 1);
    const auto events = m_dir / "batch.txt";
    std::filesystem::remove(events);
    const Lab::Result run =
        lab().Run("host",
                  {"env", "QT_QPA_PLATFORM=offscreen", "TOVANIX_PROBE_USER=admin",
                   "TOVANIX_PROBE_BATCH=192.0.2.30-192.0.2.40/192.0.2.1", "TOVANIX_PROBE_BATCH_ROWS=3",
                   "TOVANIX_PROBE_BATCH_EVENTS=" + events.string(), "TOVANIX_PROBE_EXIT_MS=40000",
                   Lab::BinDir() + "/tovanix-probed"},
                  70000);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string text = ReadFile(events);
    const auto lines = Lines(text);
    int previews = 0;
    for (const auto& line : lines)
        previews += line.rfind("preview ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(previews, 3) << text << run.err;

    // Which device got which address follows the list's order; check each device's own line.
    std::vector<std::string> newAddresses;
    for (const char* mac : {kNearMac, kOtherMac, kFarMac}) {
        const std::string upper = [&] {
            std::string s = mac;
            for (auto& c : s)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            return s;
        }();
        int found = -1;
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].rfind("batch ", 0) == 0 &&
                (lines[i].find(mac) != std::string::npos || lines[i].find(upper) != std::string::npos))
                found = static_cast<int>(i);
        ASSERT_GE(found, 0) << mac << "\n" << text << run.err;
        std::istringstream in(lines[static_cast<size_t>(found)]);
        std::string word, macText, oldIp, newIp, path, state;
        in >> word >> macText >> oldIp >> newIp >> path >> state;
        EXPECT_EQ(state, "Confirmed") << lines[static_cast<size_t>(found)] << "\n" << text;
        EXPECT_EQ(path, std::string(mac) == kFarMac ? "Multicast" : "Web")
            << lines[static_cast<size_t>(found)];
        EXPECT_NE(newIp, "192.0.2.31") << "an address in use is skipped";
        newAddresses.push_back(newIp);
        EXPECT_NE(text.find("listed " + macText + " " + newIp), std::string::npos)
            << "the window's list shows the device at its new address\n"
            << text;
    }
    std::sort(newAddresses.begin(), newAddresses.end());
    EXPECT_EQ(newAddresses, (std::vector<std::string>{"192.0.2.30", "192.0.2.32", "192.0.2.33"}));
    EXPECT_EQ(CountRequests(RequestLog("far"), "7500"), 1) << "one network command for the foreign device";
}
