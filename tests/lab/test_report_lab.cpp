// tovanix-cli report end to end on the lab LAN, over the device lab's three simulated NVRs: "near"
// names itself with markup, "other" with a spreadsheet formula. The plan expects "near" where it
// is, "far" at another address and a device that is not there; "other" is not planned.
#include "app/journal.h"
#include "lab/DeviceLab.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// Text a device chooses for itself. The HTML page must hold it escaped, while the JSON must hold
// it unchanged.
constexpr char kMarkupName[] = "<script>alert(1)</script>";
constexpr char kFormulaName[] = "=HYPERLINK(\"http://x\")";
constexpr char kAbsentMac[] = "02:00:5e:10:00:09";
// Changed earlier the same day, but a device of another site.
constexpr char kElsewhereMac[] = "02:00:5e:77:00:01";

class ReportLab : public DeviceLab {
protected:
    // Extra configuration lines for one device's simulator, chosen by its namespace; the empty
    // result adds none.
    std::string DeviceConfig(const std::string& ns) const override {
        if (ns == "near")
            return std::string("name = ") + kMarkupName + "\n";
        if (ns == "other")
            return std::string("name = ") + kFormulaName + "\n";
        return {};
    }

    void SetUp() override {
        DeviceLab::SetUp();
        // A skip or a fatal failure in the base SetUp returns only from that function, so it has
        // to be tested here before m_dir and the lab are used.
        if (IsSkipped() || HasFatalFailure())
            return;
        m_plan = (m_dir / "site.csv").string();
        std::ofstream(m_plan) << "mac,label,location,mode,ip,mask,gateway,dns1,dns2,model\n"
                              << kNearMac << ",Gate <b>,Hall & stairs,,192.0.2.10,,,,,HN-1608\n"
                              << kFarMac << ",Yard,North fence,,192.0.2.20,,,,,\n"
                              << kAbsentMac << ",Loading bay,Dock B,,192.0.2.27,,,,,HN-0804\n";
        // The journal this test's programs read (DeviceLab gives each test a state folder of its own):
        // a move of "far" and its undo, and a change of another site's device.
        CJournal journal(JournalFolder());
        std::string error;
        JOURNAL_CHANGE move{kFarMac, "Yard cam", "HN-1608", JournalPath::Multicast, {}, {}, {}};
        move.before.ip = "192.0.2.20";
        move.after.mode = "static";
        move.after.ip = "198.51.100.20";
        // RecordWrite hands back the new entry's id, which the outcome, the undo and the checks on
        // the report then refer to.
        ASSERT_TRUE(journal.RecordWrite(move, m_moveId, error)) << error;
        ASSERT_TRUE(journal.RecordOutcome(m_moveId, JournalOutcome::Confirmed, error)) << error;
        JOURNAL_CHANGE undo = move;
        std::swap(undo.before, undo.after);
        undo.undoes = m_moveId;
        std::string undoId;
        ASSERT_TRUE(journal.RecordWrite(undo, undoId, error)) << error;
        // This MAC is neither in the plan nor on the LAN, so the entry must stay out of the report
        // although it is in the same journal.
        JOURNAL_CHANGE elsewhere{kElsewhereMac, "Other customer", "", JournalPath::Web, {}, {}, {}};
        elsewhere.after.mode = "dhcp";
        std::string elsewhereId;
        ASSERT_TRUE(journal.RecordWrite(elsewhere, elsewhereId, error)) << error;
    }

    // Runs the command in the host namespace. The extension of `out` selects the format. The title
    // mixes markup characters, quotes and a non-ASCII letter to test escaping and encoding
    // together; it is passed as one argument, so no shell quoting is involved.
    Lab::Result Report(const std::string& out) {
        return lab().Run("host",
                         {Lab::BinDir() + "/tovanix-cli", "report", "--plan", m_plan, "--seconds", "2",
                          "--title", "Site <Nord> & \"Süd\"", "--out", out},
                         60000);
    }

    std::string m_plan;
    std::string m_moveId;
};

} // namespace

TEST_F(ReportLab, HtmlAndJsonHoldTheSiteAndNothingHostile) {
    const std::string htmlPath = (m_dir / "r.html").string();
    const auto html = Report(htmlPath);
    ASSERT_EQ(html.exitCode, 0) << html.out << html.err;
    const std::string page = ReadFile(htmlPath);
    // Text from the plan, the devices and the command line is looked for in its escaped form: the
    // label "Gate <b>" has to appear as "Gate &lt;b&gt;".
    for (const char* text :
         {kNearMac, kOtherMac, kFarMac, "192.0.2.10", "192.0.2.12", "198.51.100.20", "Gate &lt;b&gt;",
          "Hall &amp; stairs", "Yard", "Loading bay", kAbsentMac, "&lt;script&gt;alert(1)&lt;/script&gt;",
          "=HYPERLINK(&quot;http://x&quot;)", "Site &lt;Nord&gt; &amp; &quot;Süd&quot;",
          "Planned devices not seen", "Unexpected devices", m_moveId.c_str()})
        EXPECT_NE(page.find(text), std::string::npos) << text;
    EXPECT_EQ(page.find(kElsewhereMac), std::string::npos);
    // The escaped device name contains "&lt;script" and does not match, so this holds only if the
    // page has no script element at all.
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find(kSimPassword), std::string::npos);
    // The page has to stand on its own: each of these could make a browser fetch or embed
    // something else.
    for (const char* reference : {" src=", "url(", "@import", "<link", "<iframe", "<object", "<embed"})
        EXPECT_EQ(page.find(reference), std::string::npos) << reference;
    // Every link goes to a device's own web page.
    for (size_t at = page.find("href="); at != std::string::npos; at = page.find("href=", at + 1))
        EXPECT_TRUE(page.compare(at, 21, "href=\"http://192.0.2.") == 0 ||
                    page.compare(at, 24, "href=\"http://198.51.100.") == 0)
            << page.substr(at, 40);

    const std::string jsonPath = (m_dir / "r.json").string();
    const auto data = Report(jsonPath);
    ASSERT_EQ(data.exitCode, 0) << data.out << data.err;
    // With exceptions turned off, bad JSON gives a discarded value, which fails the next assertion
    // and prints the file instead of throwing.
    const auto json = nlohmann::json::parse(ReadFile(jsonPath), nullptr, false);
    ASSERT_TRUE(json.is_object()) << ReadFile(jsonPath);
    EXPECT_EQ(json["title"], "Site <Nord> & \"Süd\"");
    // Keyed by MAC, so the checks do not depend on the order in which devices were found.
    std::map<std::string, nlohmann::json> devices;
    for (const auto& device : json["devices"])
        devices[device["mac"]] = device;
    ASSERT_EQ(devices.size(), 3u) << json.dump(2);
    EXPECT_EQ(devices[kNearMac]["name"], kMarkupName);
    EXPECT_EQ(devices[kNearMac]["ip"], "192.0.2.10");
    EXPECT_EQ(devices[kNearMac]["label"], "Gate <b>");
    EXPECT_EQ(devices[kNearMac]["state"], "ok");
    EXPECT_EQ(devices[kFarMac]["state"], "moved");
    EXPECT_EQ(devices[kFarMac]["planned_ip"], "192.0.2.20");
    EXPECT_EQ(devices[kFarMac]["subnet"], "foreign");
    EXPECT_EQ(devices[kOtherMac]["name"], kFormulaName);
    EXPECT_EQ(devices[kOtherMac]["state"], "unexpected");
    EXPECT_EQ(json["unexpected"], nlohmann::json::array({kOtherMac}));
    ASSERT_EQ(json["missing"].size(), 1u);
    EXPECT_EQ(json["missing"][0]["mac"], kAbsentMac);
    EXPECT_EQ(json["missing"][0]["label"], "Loading bay");
    EXPECT_EQ(json["missing"][0]["planned_model"], "HN-0804");
    // The three devices seen are near (ok), far (moved) and other (unexpected). The missing one
    // was never seen and is counted apart from them.
    EXPECT_EQ(json["counts"],
              nlohmann::json::parse(
                  R"({"seen":3,"ok":1,"moved":1,"model":0,"conflict":0,"missing":1,"unexpected":1})"));
    EXPECT_FALSE(json["host"].get<std::string>().empty());
    EXPECT_FALSE(json["adapters"].empty());
    EXPECT_EQ(ReadFile(jsonPath).find(kSimPassword), std::string::npos);
    // This site's changes, oldest first, the undo marked and never written yet ("unknown").
    ASSERT_EQ(json["changes"].size(), 2u) << json["changes"].dump(2);
    EXPECT_EQ(json["changes"][0]["id"], m_moveId);
    EXPECT_EQ(json["changes"][0]["mac"], kFarMac);
    EXPECT_EQ(json["changes"][0]["path"], "multicast");
    EXPECT_EQ(json["changes"][0]["state"], "confirmed");
    EXPECT_EQ(json["changes"][0]["after"]["ip"], "198.51.100.20");
    EXPECT_EQ(json["changes"][1]["undoes"], m_moveId);
    EXPECT_EQ(json["changes"][1]["state"], "unknown");
}

// An output name with an unsupported extension or none is a usage error, exit code 64. A good name
// in a folder that does not exist is a failure at run time, exit code 1.
TEST_F(ReportLab, UsageErrorsWriteNothing) {
    for (const char* name : {"r.pdf", "r.txt", "r"}) {
        SCOPED_TRACE(name);
        const auto path = m_dir / name;
        const auto r = Report(path.string());
        EXPECT_EQ(r.exitCode, 64) << r.err;
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    const auto folderMissing = Report((m_dir / "nowhere" / "r.html").string());
    EXPECT_EQ(folderMissing.exitCode, 1) << folderMissing.err;
}
