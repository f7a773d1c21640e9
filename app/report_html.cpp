/*
 * Writes a site report as one HTML page that needs no other file. WriteReportHtml emits the head,
 * then calls one function per section in page order, and each appends to the same Page string.
 * Report texts go through HtmlText for escaping, and those from a device or a plan are also
 * isolated by Outside; Raw escapes nothing and is kept for markup, numbers and fixed words. The
 * planned columns, the state counts and the sections on missing and unexpected devices appear only
 * when report.planned is set.
 */
#include "app/report_html.h"

#include "app/string_ids.h"
#include "app/strings.h"
#include "base/ipv4_address.h"
#include "base/text.h"

#include <bit>

namespace {

// Printed: no page margin tricks, so the user's paper size (A4 or Letter) decides; table headers
// repeat on every page and no row is split. Fonts are the system's own, named so that CJK and Thai
// names find a face; nothing is fetched.
constexpr char kStyle[] =
    R"(body{font:10pt/1.35 system-ui,"Noto Sans","Noto Sans CJK SC","Noto Sans Thai",sans-serif;color:#111;margin:1.5em}
h1{font-size:16pt;margin:0 0 .4em}
h2{font-size:12pt;margin:1.2em 0 .4em;break-after:avoid;page-break-after:avoid}
table{border-collapse:collapse;margin-bottom:.5em}
th,td{border:1px solid #999;padding:2px 5px;text-align:left;vertical-align:top;overflow-wrap:anywhere}
th{background:#eee}
thead{display:table-header-group}
tr{break-inside:avoid;page-break-inside:avoid}
.list{width:100%}
.n{text-align:right}
.small{font-size:85%;color:#444}
.moved,.model{background:#fff4d6}
.conflict,.missing{background:#fde2e1}
.unexpected{background:#e6eefc}
.sign{width:100%;break-inside:avoid;page-break-inside:avoid}
.sign td{height:2.6em;width:42%}
.sign th{width:16%}
@page{margin:12mm}
@media print{body{margin:0;font-size:8pt}h1{font-size:13pt}h2{font-size:10pt}a{color:inherit;text-decoration:none}}
)";

// The result is plain UTF-8 and not yet escaped, so it has to reach the page through Text or a
// helper that calls it.
std::string Ui(StringId id) {
    return Utf16ToUtf8(UiString(id));
}

std::string Ui(StringId id, const std::string& arg) {
    std::string text = Ui(id);
    // Only the first "%1" is replaced, and the inserted text is not searched again. A string
    // without the mark comes back unchanged.
    const auto at = text.find("%1");
    if (at != std::string::npos)
        text.replace(at, 2, arg);
    return text;
}

// The page's language for the browser's choice of fonts and hyphenation.
const char* LanguageTag(uint16_t langId) {
    // Chinese is tagged by script, not by region, because the browser needs to know whether to
    // pick traditional or simplified letter forms. A language without a case here falls back to
    // English.
    switch (langId) {
    case 0x0404:
        return "zh-Hant";
    case 0x0804:
        return "zh-Hans";
    case 0x0407:
        return "de";
    case 0x040A:
        return "es";
    case 0x040C:
        return "fr";
    case 0x0410:
        return "it";
    case 0x0411:
        return "ja";
    case 0x0413:
        return "nl";
    case 0x0415:
        return "pl";
    case 0x0416:
        return "pt-BR";
    case 0x0419:
        return "ru";
    case 0x041E:
        return "th";
    default:
        return "en";
    }
}

StringId StateText(const std::string& state) {
    // The position links this table to kReportStates, so both must hold the same states in the
    // same order. A state added to one alone would shift the labels or read past the end of this
    // table.
    static constexpr StringId kIds[] = {IDS_REPORT_STATE_OK,      IDS_REPORT_STATE_MOVED,
                                        IDS_REPORT_STATE_MODEL,   IDS_REPORT_STATE_CONFLICT,
                                        IDS_REPORT_STATE_MISSING, IDS_REPORT_STATE_UNEXPECTED};
    for (size_t i = 0; i < kReportStates.size(); ++i)
        if (state == kReportStates[i])
            return kIds[i];
    return IDS_REPORT_UNKNOWN;
}

// A word not handled here gives the text for "unknown", so the row is still written.
StringId OutcomeText(const std::string& state) {
    if (state == "confirmed")
        return IDS_BATCH_CONFIRMED;
    if (state == "not-seen")
        return IDS_BATCH_NOT_SEEN;
    if (state == "no-answer")
        return IDS_BATCH_NO_ANSWER;
    if (state == "not-sent")
        return IDS_REPORT_NOT_SENT;
    if (state == "written")
        return IDS_BATCH_WRITTEN;
    return IDS_REPORT_UNKNOWN;
}

// The page is one string that grows; each helper appends one piece.
class Page {
public:
    // Gives the string itself, which WriteReportHtml needs to reserve room at the start and to
    // move the result out at the end.
    std::string& Out() { return m_out; }
    // Nothing is escaped here. A text from outside passed to this method could open tags of its
    // own, so it belongs in Text or Outside.
    Page& Raw(std::string_view markup) {
        m_out += markup;
        return *this;
    }
    // Fit for element content and for quoted attributes alike, since HtmlText replaces both kinds
    // of quotes as well; Devices uses it inside a class attribute.
    Page& Text(std::string_view text) {
        m_out += HtmlText(text);
        return *this;
    }
    // A text from a device or a plan: isolated, so right-to-left text or a stray direction control
    // in it cannot reorder what follows.
    Page& Outside(std::string_view text) {
        // An empty text adds nothing, not even an empty element, so its cell stays empty.
        if (!text.empty())
            Raw("<bdi>").Text(text).Raw("</bdi>");
        return *this;
    }
    // Cell escapes only; OutsideCell also isolates the direction of the text. Use the second for
    // whatever a device or a plan supplies.
    Page& Cell(std::string_view text) { return Raw("<td>").Text(text).Raw("</td>"); }
    Page& OutsideCell(std::string_view text) { return Raw("<td>").Outside(text).Raw("</td>"); }
    Page& Heading(StringId id) { return Raw("<th>").Text(Ui(id)).Raw("</th>"); }
    Page& Head(std::initializer_list<StringId> ids) {
        Raw("<thead><tr>");
        for (const StringId id : ids)
            Heading(id);
        return Raw("</tr></thead>");
    }
    // Takes a finished text instead of an id because Changes puts a time into its title.
    Page& Section(const std::string& title) { return Raw("<h2>").Text(title).Raw("</h2>\n"); }
    Page& None() { return Raw("<p>").Text(Ui(IDS_REPORT_NONE)).Raw("</p>\n"); }

private:
    std::string m_out;
};

// The device's address, linked to its web page when it is a plain address and the port a real one:
// the link is built from the numbers, never from the device's text.
void AddressCell(Page& page, const EXPORT_ROW& device) {
    Octets octets{};
    page.Raw("<td>");
    // Both tests must pass before a link is made. Otherwise the address is shown as plain text, so
    // an odd value stays visible in the report but cannot be followed.
    if (ParseStrictOctets(std::string_view(device.ip), octets) && device.port > 0 && device.port <= 65535) {
        std::string url = "http://" + FormatOctets(octets);
        if (device.port != 80)
            url += ":" + std::to_string(device.port);
        // The visible part is still the device's own text, so it is escaped, while the URL holds
        // only digits, dots and fixed characters.
        page.Raw("<a href=\"").Raw(url).Raw("/\">").Text(device.ip).Raw("</a>");
    } else {
        page.Outside(device.ip);
    }
    page.Raw("</td>");
}

int PrefixLength(const std::string& mask) {
    Octets octets{};
    if (!ParseStrictOctets(std::string_view(mask), octets))
        return -1;
    const uint32_t bits = OctetsToNumber(octets);
    const int length = std::popcount(bits);
    // Only a contiguous mask has a prefix length.
    return bits == (length == 0 ? 0u : ~0u << (32 - length)) ? length : -1;
}

void SettingsCell(Page& page, const REPORT_SETTINGS& settings) {
    page.Raw("<td>");
    // DHCP hides any addresses that are known. With neither DHCP nor a known address the cell
    // stays empty, even if a mask or gateway is there.
    if (settings.mode == "dhcp") {
        page.Text("DHCP");
    } else if (settings.ip) {
        const int prefix = settings.mask ? PrefixLength(*settings.mask) : -1;
        page.Outside(prefix >= 0 ? *settings.ip + "/" + std::to_string(prefix) : *settings.ip);
        // A mask that cannot be written as a prefix gets its own line, so the report does not lose
        // it.
        if (prefix < 0 && settings.mask)
            page.Raw("<br><span class=\"small\">")
                .Text(Ui(IDS_SUBNET_MASK))
                .Raw(" ")
                .Outside(*settings.mask)
                .Raw("</span>");
        // A gateway known to be empty is treated like an unknown one: no line is written.
        if (settings.gateway && !settings.gateway->empty())
            page.Raw("<br><span class=\"small\">")
                .Text(Ui(IDS_DEFAULT_GATEWAY))
                .Raw(" ")
                .Outside(*settings.gateway)
                .Raw("</span>");
    }
    page.Raw("</td>");
}

void Facts(Page& page, const SITE_REPORT& report) {
    page.Raw("<table>\n<tr><th>").Text(Ui(IDS_REPORT_MADE)).Raw("</th><td>");
    // The local time is for the reader on site; the UTC time beside it stays clear when the report
    // is read in another time zone.
    page.Text(LocalDisplayTime(report.madeMs)).Raw(" <span class=\"small\">(").Text(IsoUtc(report.madeMs));
    page.Raw(")</span></td></tr>\n<tr><th>").Text(Ui(IDS_REPORT_HOST)).Raw("</th><td>").Outside(report.host);
    page.Raw("</td></tr>\n</table>\n");

    page.Section(Ui(IDS_REPORT_ADAPTERS));
    if (report.adapters.empty()) {
        page.None();
    } else {
        page.Raw("<table>").Head({IDS_COLUMN_ADAPTER, IDS_IP_ADDRESS, IDS_SUBNET_MASK}).Raw("<tbody>\n");
        for (const REPORT_ADAPTER& adapter : report.adapters)
            page.Raw("<tr>").OutsideCell(adapter.name).Cell(adapter.ip).Cell(adapter.mask).Raw("</tr>\n");
        page.Raw("</tbody></table>\n");
    }
}

void Summary(Page& page, const SITE_REPORT& report) {
    page.Section(Ui(IDS_REPORT_SUMMARY)).Raw("<table>\n");
    page.Raw("<tr><th>").Text(Ui(IDS_REPORT_SEEN)).Raw("</th><td class=\"n\">");
    page.Raw(std::to_string(report.devices.size())).Raw("</td></tr>\n");
    // The counts arrive ready made in report.counts, indexed like kReportStates; nothing is
    // counted again here. Without a plan only the number of devices is shown.
    if (report.planned) {
        for (size_t i = 0; i < kReportStates.size(); ++i) {
            // The state's word doubles as the CSS class that kStyle colours, so a renamed state
            // needs its rule there renamed too.
            page.Raw("<tr class=\"")
                .Raw(kReportStates[i])
                .Raw("\"><th>")
                .Text(Ui(StateText(kReportStates[i])));
            page.Raw("</th><td class=\"n\">").Raw(std::to_string(report.counts[i])).Raw("</td></tr>\n");
        }
    }
    page.Raw("</table>\n");
}

void Devices(Page& page, const SITE_REPORT& report) {
    page.Section(Ui(IDS_REPORT_DEVICES));
    if (report.devices.empty()) {
        page.None();
        return;
    }
    page.Raw("<table class=\"list\"><thead><tr>");
    // The planned columns stand at both ends of the table. Each row below repeats the same two
    // tests, and heads and cells must stay in step or the columns shift.
    if (report.planned)
        page.Heading(IDS_REPORT_LABEL).Heading(IDS_REPORT_LOCATION);
    for (const StringId id :
         {IDS_COLUMN_NAME, IDS_MODEL_NAME, IDS_COLUMN_BRAND, IDS_MAC_ADDRESS, IDS_IP_ADDRESS, IDS_COLUMN_PORT,
          IDS_COLUMN_SUBNET, IDS_COLUMN_ADAPTER, IDS_COLUMN_FIRST_SEEN, IDS_COLUMN_LAST_SEEN})
        page.Heading(id);
    if (report.planned)
        page.Heading(IDS_REPORT_CHECK).Heading(IDS_REPORT_PLANNED_IP);
    page.Raw("</tr></thead><tbody>\n");
    // Looked up once here instead of for each row.
    const std::string same = Ui(IDS_SUBNET_SAME), foreign = Ui(IDS_SUBNET_FOREIGN);
    for (const REPORT_DEVICE& device : report.devices) {
        const EXPORT_ROW& seen = device.seen;
        // The state is a text of the report, so it is escaped even as a class name.
        if (report.planned)
            page.Raw("<tr class=\"")
                .Text(device.state)
                .Raw("\">")
                .OutsideCell(device.label)
                .OutsideCell(device.location);
        else
            page.Raw("<tr>");
        page.OutsideCell(seen.name).OutsideCell(seen.model).OutsideCell(seen.brand).OutsideCell(seen.mac);
        AddressCell(page, seen);
        page.Raw("<td class=\"n\">").Raw(std::to_string(seen.port)).Raw("</td>");
        page.Cell(seen.foreign ? foreign : same).OutsideCell(seen.adapter);
        page.Cell(LocalDisplayTime(seen.firstSeenMs)).Cell(LocalDisplayTime(seen.lastSeenMs));
        if (report.planned)
            page.Cell(Ui(StateText(device.state))).OutsideCell(device.plannedIp);
        page.Raw("</tr>\n");
    }
    page.Raw("</tbody></table>\n");
}

void Missing(Page& page, const SITE_REPORT& report) {
    page.Section(Ui(IDS_REPORT_MISSING));
    if (report.missing.empty()) {
        page.None();
        return;
    }
    // The heads are in the order of the cells written in the loop; a change to one needs the same
    // change to the other.
    page.Raw("<table class=\"list\">")
        .Head({IDS_MAC_ADDRESS, IDS_REPORT_LABEL, IDS_REPORT_LOCATION, IDS_REPORT_PLANNED_IP,
               IDS_REPORT_PLANNED_MODEL})
        .Raw("<tbody>\n");
    for (const REPORT_MISSING& entry : report.missing) {
        page.Raw("<tr class=\"missing\">")
            .OutsideCell(entry.mac)
            .OutsideCell(entry.label)
            .OutsideCell(entry.location);
        page.OutsideCell(entry.plannedIp).OutsideCell(entry.plannedModel).Raw("</tr>\n");
    }
    page.Raw("</tbody></table>\n");
}

void Unexpected(Page& page, const SITE_REPORT& report) {
    page.Section(Ui(IDS_REPORT_UNEXPECTED));
    // This list only decides whether there is a table. The rows come from report.devices, which
    // hold the address, port and names, so the two must agree: an entry here needs a device whose
    // state is "unexpected".
    if (report.unexpected.empty()) {
        page.None();
        return;
    }
    page.Raw("<table class=\"list\">")
        .Head({IDS_MAC_ADDRESS, IDS_IP_ADDRESS, IDS_COLUMN_NAME, IDS_MODEL_NAME, IDS_COLUMN_BRAND})
        .Raw("<tbody>\n");
    for (const REPORT_DEVICE& device : report.devices) {
        if (device.state != "unexpected")
            continue;
        page.Raw("<tr class=\"unexpected\">").OutsideCell(device.seen.mac);
        AddressCell(page, device.seen);
        page.OutsideCell(device.seen.name).OutsideCell(device.seen.model).OutsideCell(device.seen.brand);
        page.Raw("</tr>\n");
    }
    page.Raw("</tbody></table>\n");
}

void Changes(Page& page, const SITE_REPORT& report) {
    // The title carries the time from which changes are listed, so an empty section still says
    // which period it covers.
    page.Section(Ui(IDS_REPORT_CHANGES, LocalDisplayTime(report.changesSinceMs)));
    if (report.changes.empty()) {
        page.None();
        return;
    }
    page.Raw("<table class=\"list\">")
        .Head({IDS_REPORT_TIME, IDS_MAC_ADDRESS, IDS_COLUMN_NAME, IDS_BATCH_PATH, IDS_REPORT_BEFORE,
               IDS_REPORT_AFTER, IDS_BATCH_STATE})
        .Raw("<tbody>\n");
    const std::string web = Ui(IDS_BATCH_PATH_WEB), multicast = Ui(IDS_BATCH_PATH_MULTICAST);
    for (const REPORT_CHANGE& change : report.changes) {
        page.Raw("<tr><td>").Text(change.time).Raw("<br><span class=\"small\">").Outside(change.id);
        page.Raw("</span></td>").OutsideCell(change.mac).OutsideCell(change.name);
        // A path word other than these two is shown as it stands instead of being dropped.
        page.Cell(change.path == "web" ? web : change.path == "multicast" ? multicast : change.path);
        SettingsCell(page, change.before);
        SettingsCell(page, change.after);
        page.Raw("<td>").Text(Ui(OutcomeText(change.state)));
        // The line names the id of the change this one took back; an empty id means it undid none.
        if (!change.undoes.empty())
            page.Raw("<br><span class=\"small\">").Text(Ui(IDS_REPORT_UNDOES, change.undoes)).Raw("</span>");
        page.Raw("</td></tr>\n");
    }
    page.Raw("</tbody></table>\n");
}

// Takes no report, because its cells are left blank to be filled in by hand on the printed page.
void SignOff(Page& page) {
    page.Section(Ui(IDS_REPORT_SIGN_OFF));
    // The empty first cell stands above the row titles, so that the two headings line up with the
    // columns to sign in.
    page.Raw("<table class=\"sign\"><thead><tr><td></td>")
        .Heading(IDS_REPORT_INSTALLER)
        .Heading(IDS_REPORT_CUSTOMER);
    page.Raw("</tr></thead><tbody>\n");
    for (const StringId id : {IDS_COLUMN_NAME, IDS_REPORT_DATE, IDS_REPORT_SIGNATURE})
        page.Raw("<tr>").Heading(id).Raw("<td></td><td></td></tr>\n");
    page.Raw("</tbody></table>\n");
}

} // namespace

std::string HtmlText(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    // Decoding replaces every invalid sequence by U+FFFD; the text is then encoded again.
    const std::u16string text = Utf8ToUtf16(utf8);
    // Ordinary characters gather here and are converted together. A character outside the basic
    // plane takes two char16_t units, and converting them one at a time would break it.
    std::u16string run;
    for (const char16_t c : text) {
        const char* reference = nullptr;
        switch (c) {
        case u'&':
            reference = "&amp;";
            break;
        case u'<':
            reference = "&lt;";
            break;
        case u'>':
            reference = "&gt;";
            break;
        case u'"':
            reference = "&quot;";
            break;
        case u'\'':
            reference = "&#39;";
            break;
        default:
            // Control characters other than tab, line feed and carriage return become U+FFFD, as
            // do 0x7F to 0x9F; an escape character (0x1B) thus shows as a replacement mark. The
            // `continue` skips the flush below, which is for the five replaced characters only.
            if ((c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || (c >= 0x7F && c <= 0x9F))
                run += u'\uFFFD';
            else
                run += c;
            continue;
        }
        // The gathered text must go out before the reference, or the order would change. For "a<b"
        // this appends "a", then "&lt;", and the "b" follows after the loop.
        out += Utf16ToUtf8(run);
        run.clear();
        out += reference;
    }
    out += Utf16ToUtf8(run);
    return out;
}

std::string WriteReportHtml(const SITE_REPORT& report) {
    Page page;
    // A rough size to save repeated growth; a wrong guess costs only time. Ten devices and five
    // changes reserve 1024 + 7000 + 2000 = 10024 bytes.
    page.Out().reserve(1024 + report.devices.size() * 700 + report.changes.size() * 400);
    page.Raw("<!DOCTYPE html>\n<html lang=\"").Raw(LanguageTag(CurrentLanguage())).Raw("\">\n<head>\n");
    page.Raw("<meta charset=\"utf-8\">\n");
    // Even if a text slipped through unescaped, the page could neither run a script nor load anything.
    page.Raw("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src "
             "'unsafe-inline'\">\n");
    page.Raw("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n");
    // The title is escaped but not isolated here, because a browser shows tags inside a title
    // element as text. The heading below can use Outside.
    page.Raw("<title>")
        .Text(report.title)
        .Raw("</title>\n<style>\n")
        .Raw(kStyle)
        .Raw("</style>\n</head>\n<body>\n");
    page.Raw("<h1>").Outside(report.title).Raw("</h1>\n");
    Facts(page, report);
    Summary(page, report);
    Devices(page, report);
    // Both sections compare the devices with a plan, so without one they are left out entirely
    // instead of being shown as empty.
    if (report.planned) {
        Missing(page, report);
        Unexpected(page, report);
    }
    Changes(page, report);
    SignOff(page);
    page.Raw("</body>\n</html>\n");
    // Out returns a reference, so without the move the whole page would be copied. `page` ends
    // here and is not read again.
    return std::move(page.Out());
}
