// The report's two forms, HTML and JSON, over a report whose device and plan texts are hostile:
// markup, quotes, ampersands, bytes that are not UTF-8, direction controls and a formula.
#include "app/report_html.h"
#include "app/report_json.h"
#include "app/strings.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// U+FFFD, the replacement character, as UTF-8 bytes.
constexpr char kReplacement[] = "\xef\xbf\xbd";

TEST(ReportHtml, TextIsEscapedAndMadeValid) {
    // The texts are std::string because one holds a NUL, where a C string would end. An ill-formed
    // sequence gives one replacement, not one per byte: the three bytes of the surrogate become a
    // single one. U+0085 (c2 85) is valid UTF-8 but a control character, so it is replaced as
    // well, while tab, CR and LF stay.
    struct CASE {
        const char* name;
        std::string text;
        std::string html;
    } const cases[] = {
        {"plain", "Gate 1", "Gate 1"},
        {"markup", "<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"attribute breakout", "\" onmouseover=\"x", "&quot; onmouseover=&quot;x"},
        {"single quotes", "it's", "it&#39;s"},
        {"ampersand", "R&D", "R&amp;D"},
        {"reference kept literal", "&lt;b&gt;", "&amp;lt;b&amp;gt;"},
        {"invalid byte",
         "a\xff"
         "b",
         std::string("a") + kReplacement + "b"},
        {"truncated sequence", "\xe5\xa4", kReplacement},
        {"overlong slash", "\xc0\xaf", kReplacement},
        {"encoded surrogate", "\xed\xa0\x80", kReplacement},
        {"control characters", std::string("a\x01\x1b[0m\x7f", 7) + "\xc2\x85",
         std::string("a") + kReplacement + kReplacement + "[0m" + kReplacement + kReplacement},
        {"NUL", std::string("a\0b", 3), std::string("a") + kReplacement + "b"},
        {"white space kept", "a\tb\r\nc", "a\tb\r\nc"},
        {"scripts kept", "\xe5\xa4\xa7\xe9\x97\xa8 \xe0\xb8\x9b\xe0\xb8\xb2\xe0\xb8\x81",
         "\xe5\xa4\xa7\xe9\x97\xa8 \xe0\xb8\x9b\xe0\xb8\xb2\xe0\xb8\x81"},
        {"direction override kept (isolated by its cell)",
         "\xe2\x80\xae"
         "abc",
         "\xe2\x80\xae"
         "abc"},
    };
    // An ampersand is escaped even where it already starts a reference, so the page shows the text
    // as it was typed.
    for (const CASE& c : cases)
        EXPECT_EQ(HtmlText(c.text), c.html) << c.name;
}

// The callers vary only what the tests look at; the other fields are the same for all devices. An
// empty state stands for a report without a plan.
REPORT_DEVICE Device(const std::string& name, const std::string& ip, const std::string& mac,
                     const std::string& state) {
    REPORT_DEVICE device;
    device.seen.name = name;
    device.seen.ip = ip;
    device.seen.mac = mac;
    device.seen.model = "HN-1608";
    device.seen.brand = "Halvorn NVR";
    device.seen.port = 80;
    device.seen.adapter = "veth0";
    device.seen.firstSeenMs = 1797375909000;
    device.seen.lastSeenMs = 1797375969000;
    device.state = state;
    return device;
}

// Three devices of the pass (one named with markup, one with a formula and a right-to-left
// override, one whose address text is not an address), a missing entry and two changes.
SITE_REPORT HostileReport(bool planned) {
    SITE_REPORT report;
    report.title = "Site <b>&</b> \"Nord\"";
    // 90 seconds after the devices were first seen, which gives 23:06:39Z in the JSON.
    report.madeMs = 1797375999000;
    report.host = "install-laptop";
    report.adapters = {{"veth0", "192.0.2.1", "255.255.255.0"}};
    report.planned = planned;
    report.devices = {
        Device("<script>alert(1)</script>", "192.0.2.10", "02:00:5e:10:00:01", planned ? "ok" : ""),
        Device("=HYPERLINK(\"x\")\xe2\x80\xae"
               "evil",
               "198.51.100.20", "02:00:5e:10:00:03", planned ? "moved" : ""),
        Device("odd \xff", "192.0.2.9\"><img src=x>", "02:00:5e:10:00:09", planned ? "unexpected" : "")};
    report.devices[2].seen.port = 8080;
    // Everything that comes from a plan is set here only. Without it labels, missing and
    // unexpected stay empty, which the tests of the unplanned report rely on.
    if (planned) {
        report.devices[0].label = "Gate <i>";
        report.devices[0].location = "Hall & stairs";
        report.devices[1].label = "Yard";
        report.devices[1].plannedIp = "192.0.2.20";
        report.missing = {{"02:00:5e:10:00:07", "Loading bay", "Dock 'B'", "192.0.2.27", "HN-0804"}};
        report.unexpected = {"02:00:5e:10:00:09"};
        // In order: ok, moved, model, conflict, missing, unexpected. The ok, moved and unexpected
        // ones add up to the three devices seen; the missing one is not among them.
        report.counts = {1, 1, 0, 0, 1, 1};
    }
    // Midnight UTC of 2026-12-15, so the change at 23:05:00Z lies after it.
    report.changesSinceMs = 1797292800000;
    REPORT_CHANGE move;
    move.id = "0123456789abcdef";
    move.time = "2026-12-15T23:05:00Z";
    move.mac = "02:00:5e:10:00:03";
    move.name = "Yard";
    move.path = "multicast";
    move.before.ip = "198.51.100.20";
    // The two empty texts are values known to be empty, while nullopt marks the last field as
    // unknown.
    move.after = {"static", "192.0.2.30", "255.255.255.0", "192.0.2.1", "", "", std::nullopt};
    move.state = "confirmed";
    // A copy of the first change with its own id and a link back to it. Before and after are then
    // swapped, because an undo leads from the new settings to the old ones.
    REPORT_CHANGE undo = move;
    undo.id = "fedcba9876543210";
    undo.undoes = move.id;
    undo.state = "unknown";
    std::swap(undo.before, undo.after);
    report.changes = {move, undo};
    return report;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    // The search goes on one character after each hit, so overlapping hits count too: "aa" is
    // found twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST(ReportHtml, HostileTextsStayTextAndNothingLoads) {
    SelectLanguage(9);
    const std::string page = WriteReportHtml(HostileReport(true));
    // The page is searched as a whole, so these tags must not occur in the writer's own markup
    // either. Each of the four is part of a text in the report.
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("<img"), std::string::npos);
    EXPECT_EQ(page.find("<b>"), std::string::npos);
    EXPECT_EQ(page.find("<i>"), std::string::npos);
    EXPECT_EQ(page.find('\xff'), std::string::npos);
    // The odd address's text holds " src=" as text; no element here could load it.
    for (const char* reference : {"url(", "@import", "<link", "<iframe", "<object", "<embed", "<form"})
        EXPECT_EQ(page.find(reference), std::string::npos) << reference;
    // The bdi element isolates the direction of its content. The override in the next text is
    // therefore kept, but cannot turn the text around it.
    EXPECT_NE(page.find("<bdi>&lt;script&gt;alert(1)&lt;/script&gt;</bdi>"), std::string::npos);
    EXPECT_NE(page.find("<bdi>=HYPERLINK(&quot;x&quot;)\xe2\x80\xae"
                        "evil</bdi>"),
              std::string::npos);
    EXPECT_NE(page.find("<title>Site &lt;b&gt;&amp;&lt;/b&gt; &quot;Nord&quot;</title>"), std::string::npos);
    // Links only where the address is an address; the odd one is shown, escaped, not linked.
    EXPECT_EQ(Count(page, "<a href="), 2u) << page;
    // The link carries no port, as 80 is the default for http. The two links belong to the first
    // two devices; addresses in the missing and changes tables are not linked.
    EXPECT_NE(page.find("<a href=\"http://192.0.2.10/\">192.0.2.10</a>"), std::string::npos);
    // The quote and bracket in this address would close an attribute if they were written
    // unescaped.
    EXPECT_NE(page.find("<bdi>192.0.2.9&quot;&gt;&lt;img src=x&gt;</bdi>"), std::string::npos);
    EXPECT_EQ(page.find("href=\"http://192.0.2.9"), std::string::npos);
}

TEST(ReportHtml, SectionsFollowThePlan) {
    // The headings below are English, so the language is chosen here and not left to whatever ran
    // before.
    SelectLanguage(9);
    const std::string planned = WriteReportHtml(HostileReport(true));
    for (const char* part :
         {"<h2>Network adapters</h2>", "<h2>Summary</h2>", "<h2>Devices</h2>",
          "<h2>Planned devices not seen</h2>", "<h2>Unexpected devices</h2>", "<h2>Changes since ",
          "<h2>Sign-off</h2>", "<th>Label</th>", "<th>Check</th>", "<bdi>Gate &lt;i&gt;</bdi>",
          "<bdi>Dock &#39;B&#39;</bdi>", "<td>Moved</td>", "<bdi>192.0.2.30/24</bdi>",
          "Undoes 0123456789abcdef", "<td>Multicast</td>", "<th>Installer</th><th>Customer</th>",
          "<th>As planned</th><td class=\"n\">1</td>"})
        EXPECT_NE(planned.find(part), std::string::npos) << part;
    // The sections come in the report's order.
    EXPECT_LT(planned.find("<h2>Devices</h2>"), planned.find("<h2>Planned devices not seen</h2>"));
    EXPECT_LT(planned.find("<h2>Unexpected devices</h2>"), planned.find("<h2>Changes since "));
    EXPECT_LT(planned.find("<h2>Changes since "), planned.find("<h2>Sign-off</h2>"));

    // The same devices without a plan and without changes, to see which sections depend on which.
    SITE_REPORT bare = HostileReport(false);
    bare.changes.clear();
    const std::string unplanned = WriteReportHtml(bare);
    for (const char* part : {"<th>Label</th>", "<th>Check</th>", "Planned devices not seen",
                             "Unexpected devices", "<th>As planned</th>"})
        EXPECT_EQ(unplanned.find(part), std::string::npos) << part;
    // Without a plan the summary still counts the devices.
    EXPECT_NE(unplanned.find("<th>Devices seen</th><td class=\"n\">3</td>"), std::string::npos);
    // The changes section stays when there are none, and says so.
    EXPECT_NE(unplanned.find("</h2>\n<p>None</p>"), std::string::npos) << "no changes";
}

TEST(ReportHtml, HeadingsTakeTheThreadsLanguage) {
    SelectLanguage(30);
    const std::string page = WriteReportHtml(HostileReport(true));
    // Reset as soon as the page is built, because the selection would otherwise carry over to
    // later tests on this thread.
    SelectLanguage(9);
    EXPECT_NE(page.find("<html lang=\"th\">"), std::string::npos);
    EXPECT_NE(page.find("<h2>\xe0\xb8\xaa\xe0\xb8\xa3\xe0\xb8\xb8\xe0\xb8\x9b</h2>"),
              std::string::npos); // Summary
    EXPECT_EQ(page.find("<h2>Summary</h2>"), std::string::npos);
}

TEST(ReportJson, HoldsTheReportAndStaysValid) {
    const nlohmann::json planned = nlohmann::json::parse(WriteReportJson(HostileReport(true)));
    // JSON carries the texts as they are; HTML escapes would be wrong here.
    EXPECT_EQ(planned["title"], "Site <b>&</b> \"Nord\"");
    EXPECT_EQ(planned["made"]["utc"], "2026-12-15T23:06:39Z");
    // The local time depends on the machine's zone, so only its length is checked: 19 characters
    // for date and time and 6 for an offset such as +01:00.
    EXPECT_EQ(planned["made"]["local"].get<std::string>().size(), 25u) << planned["made"]["local"];
    // Comparing parsed values leaves key order and white space out of the test.
    EXPECT_EQ(planned["adapters"],
              nlohmann::json::parse(R"([{"name":"veth0","ip":"192.0.2.1","mask":"255.255.255.0"}])"));
    ASSERT_EQ(planned["devices"].size(), 3u);
    const nlohmann::json& first = planned["devices"][0];
    EXPECT_EQ(first["name"], "<script>alert(1)</script>");
    EXPECT_EQ(first["label"], "Gate <i>");
    EXPECT_EQ(first["location"], "Hall & stairs");
    EXPECT_EQ(first["state"], "ok");
    EXPECT_EQ(first["subnet"], "same");
    EXPECT_EQ(first["first_seen"], "2026-12-15T23:05:09Z");
    EXPECT_EQ(planned["devices"][1]["planned_ip"], "192.0.2.20");
    // Bytes that are not UTF-8 are replaced as in the HTML, or the output could not be parsed.
    EXPECT_EQ(planned["devices"][2]["name"], std::string("odd ") + kReplacement);
    EXPECT_EQ(planned["missing"], nlohmann::json::parse(R"([{"mac":"02:00:5e:10:00:07","label":"Loading bay",
        "location":"Dock 'B'","planned_ip":"192.0.2.27","planned_model":"HN-0804"}])"));
    EXPECT_EQ(planned["unexpected"], nlohmann::json::parse(R"(["02:00:5e:10:00:09"])"));
    // The seen number is the count of devices; the others are those set in the report.
    EXPECT_EQ(planned["counts"], nlohmann::json::parse(R"({"seen":3,"ok":1,"moved":1,"model":0,"conflict":0,
        "missing":1,"unexpected":1})"));
    ASSERT_EQ(planned["changes"].size(), 2u);
    // All seven settings are listed, and the unknown ones are null, which keeps them apart from
    // the known empty texts.
    EXPECT_EQ(planned["changes"][0]["before"], nlohmann::json::parse(R"({"mode":null,"ip":"198.51.100.20",
        "mask":null,"gateway":null,"dns1":null,"dns2":null,"hostname":null})"));
    EXPECT_EQ(planned["changes"][0]["after"]["mode"], "static");
    // A change that undoes nothing has null here, not an empty text.
    EXPECT_EQ(planned["changes"][0]["undoes"], nullptr);
    EXPECT_EQ(planned["changes"][1]["undoes"], "0123456789abcdef");
    EXPECT_EQ(planned["changes"][1]["state"], "unknown");

    const nlohmann::json bare = nlohmann::json::parse(WriteReportJson(HostileReport(false)));
    // Without a plan only seen is left, so a reader cannot take absent plan results for zeros.
    EXPECT_EQ(bare["counts"], nlohmann::json::parse(R"({"seen":3})"));
    EXPECT_EQ(bare["devices"][0]["state"], "");
    // The missing list is still there, as an empty array.
    EXPECT_EQ(bare["missing"], nlohmann::json::array());
}

} // namespace
