/*
 * Converts batch plans between CSV text and BATCH_ENTRY lists, fills a plan from an address range,
 * and checks a plan against the devices of a search pass. For reading, ParsePlanCsv takes one
 * record at a time from ReadRecord, lets ReadHeader map the plan columns to positions once, and
 * passes each later record through that map to ReadEntry. FormatPlanCsv writes the same columns,
 * where PlanField adds the quotes and apostrophes that ReadRecord takes off. Parsing and range
 * expansion stop at the first fault and return false with a message for the user.
 */
#include "app/batch_plan.h"

#include "app/device_selector.h"
#include "base/text.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <set>
#include <tuple>

namespace {

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    // The carriage return is dropped at the end only, which is where a file with CRLF line ends
    // leaves it on the last field.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

std::string DnsText(const Octets& o) {
    const std::string text = FormatOctets(o);
    return text == "0.0.0.0" ? std::string() : text;
}

// What a spreadsheet would take for the start of a formula.
bool StartsFormula(std::string_view text) {
    return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
}

// One record of the file: its fields, and the line it starts on (a quoted field may hold line feeds).
struct CSV_RECORD {
    int line = 0;
    std::vector<std::string> fields;
    bool blank = false; // nothing but spaces: skipped
};

// Reads the next record from `at`. False, with `error`, for a quote left open or text after a
// closing quote.
bool ReadRecord(std::string_view text, size_t& at, int& line, CSV_RECORD& record, std::string& error) {
    // The caller reuses one record for the whole file, so the fields of the previous one must go
    // first. The line is noted now because line feeds inside quotes advance the counter.
    record = CSV_RECORD{};
    record.line = line;
    bool anyQuoted = false;
    for (;;) {
        std::string field;
        // A quote opens a quoted field only as its very first character; after a leading space it
        // is ordinary text.
        if (at < text.size() && text[at] == '"') {
            anyQuoted = true;
            for (++at;; ++at) {
                if (at >= text.size()) {
                    error = "line " + std::to_string(record.line) + ": a quoted field is not closed";
                    return false;
                }
                if (text[at] == '"') {
                    // A doubled quote stands for one: "a""b" reads as a"b. The step here and the
                    // loop's own step together pass both characters.
                    if (at + 1 < text.size() && text[at + 1] == '"') {
                        field += '"';
                        ++at;
                        continue;
                    }
                    ++at;
                    break;
                }
                if (text[at] == '\n')
                    ++line;
                field += text[at];
            }
            while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r'))
                ++at;
            if (at < text.size() && text[at] != ',' && text[at] != '\n') {
                error = "line " + std::to_string(line) + ": text after a closing quote";
                return false;
            }
        } else {
            // With no comma or line feed left, find_first_of gives npos, and min turns that into
            // the end of the text.
            const size_t end = std::min(text.find_first_of(",\n", at), text.size());
            field = std::string(Trim(text.substr(at, end - at)));
            at = end;
        }
        // Takes off the apostrophe PlanField put before a formula sign, in quoted and unquoted
        // fields alike: '=A1 becomes =A1, while 'abc keeps its apostrophe.
        if (field.size() >= 2 && field.front() == '\'' && StartsFormula(std::string_view(field).substr(1)))
            field.erase(0, 1);
        record.fields.push_back(std::move(field));
        // The end of the text closes a record just as a line feed does, so the last line needs
        // none. Only a line feed that is really there is stepped over and counted.
        if (at >= text.size() || text[at] == '\n') {
            if (at < text.size()) {
                ++at;
                ++line;
            }
            // A line holding just "" is not blank, and neither is one of bare commas, which has
            // several fields; both go on to the field checks.
            record.blank = !anyQuoted && record.fields.size() == 1 && record.fields.front().empty();
            return true;
        }
        ++at; // the comma
    }
}

// A field as the plan file writes it: after an apostrophe when a spreadsheet would take it for a
// formula, and quoted when it holds a comma, a quote, CR or LF, or has blanks at an end (which an
// unquoted field loses when read).
std::string PlanField(const std::string& text) {
    // The apostrophe goes on before the quoting test, so that it ends up inside the quotes: =A,B
    // is written as "'=A,B". It also shields a leading tab from being trimmed on reading.
    std::string field = StartsFormula(text) ? "'" + text : text;
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    if (field.find_first_of(",\"\r\n") == std::string::npos &&
        (field.empty() || (!blank(field.front()) && !blank(field.back()))))
        return field;
    std::string quoted = "\"";
    for (const char c : field) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    return quoted + "\"";
}

// The plan columns in the order of kPlanColumns.
enum Column : size_t { kMac, kMode, kIp, kMask, kGateway, kDns1, kDns2, kLabel, kLocation, kModel, kColumns };
constexpr size_t kAbsent = SIZE_MAX;

// Where each plan column stands in the file's records (kAbsent when the header does not name it).
bool ReadHeader(const CSV_RECORD& header, std::vector<size_t>& columnOf, std::string& error) {
    const std::string where = "line " + std::to_string(header.line) + ": ";
    columnOf.assign(kColumns, kAbsent);
    std::set<std::string> named;
    for (size_t i = 0; i < header.fields.size(); ++i) {
        const std::string& name = header.fields[i];
        if (name.empty()) {
            error = where + "column " + std::to_string(i + 1) + " has no name";
            return false;
        }
        // Ignored columns are recorded here too, so naming one of them twice is refused as well.
        if (!named.insert(name).second) {
            error = where + "the column " + name + " is named twice";
            return false;
        }
        const auto* column = std::find(std::begin(kPlanColumns), std::end(kPlanColumns), name);
        if (column != std::end(kPlanColumns)) {
            // Columns may stand in any order: the header label,mac sets columnOf[kLabel] to 0 and
            // columnOf[kMac] to 1. Names must match exactly, including case.
            columnOf[static_cast<size_t>(column - std::begin(kPlanColumns))] = i;
            continue;
        }
        if (std::find(std::begin(kIgnoredPlanColumns), std::end(kIgnoredPlanColumns), name) ==
            std::end(kIgnoredPlanColumns)) {
            error = where + "unknown column: " + name;
            return false;
        }
    }
    if (columnOf[kMac] == kAbsent) {
        error = where + "the header names no mac column";
        return false;
    }
    return true;
}

// One entry from a record whose fields stand as the header says. False with the message's end (the
// field and what is wrong) at the first fault.
bool ReadEntry(const CSV_RECORD& record, const std::vector<size_t>& columnOf, BATCH_ENTRY& entry,
               std::string& error) {
    const auto field = [&](Column c) -> std::string_view {
        // A column the header leaves out reads as empty, so a file with a mac column alone gives
        // entries that keep their settings. The index is in range because ParsePlanCsv has already
        // compared the field count with the header's.
        return columnOf[c] == kAbsent ? std::string_view() : std::string_view(record.fields[columnOf[c]]);
    };
    const std::string_view mac = field(kMac);
    if (!IsMacText(mac)) {
        error = "mac: not a MAC address: " + std::string(mac);
        return false;
    }
    entry.mac = Utf8ToUtf16(mac);
    const std::string_view mode = field(kMode);
    if (mode.empty()) {
        entry.keep = true;
    } else if (mode == "dhcp") {
        entry.dhcp = true;
    } else if (mode != "static") {
        error = "mode: dhcp, static or empty expected, found " + std::string(mode);
        return false;
    }
    static constexpr Column kAddresses[] = {kIp, kMask, kGateway, kDns1, kDns2};
    Octets* targets[] = {&entry.ip, &entry.mask, &entry.gateway, &entry.dns1, &entry.dns2};
    for (size_t i = 0; i < std::size(kAddresses); ++i) {
        const std::string_view value = field(kAddresses[i]);
        const std::string name(kPlanColumns[kAddresses[i]]);
        // Any address in a DHCP row is refused rather than dropped, so a row that contradicts
        // itself does not pass unnoticed.
        if (entry.dhcp) {
            if (!value.empty()) {
                error = name + ": a DHCP entry carries no address";
                return false;
            }
            continue;
        }
        if (value.empty()) {
            // Indexes 0 to 2 are address, mask and gateway, which a static entry must have; the
            // DNS servers at 3 and 4 may be empty. A row with an empty mode may omit all five, but
            // what it does give must still parse.
            if (!entry.keep && i < 3) {
                error = name + ": a static entry needs it";
                return false;
            }
            continue;
        }
        if (!ParseStrictOctets(value, *targets[i])) {
            error = name + ": not a dotted IPv4 address: " + std::string(value);
            return false;
        }
    }
    // Records whether a row with an empty mode gave an address, which its entry.ip does not tell
    // by itself.
    entry.keptIp = entry.keep && !field(kIp).empty();
    const std::tuple<Column, std::u16string*, size_t> texts[] = {
        {kLabel, &entry.label, kPlanLabelMax},
        {kLocation, &entry.location, kPlanLocationMax},
        {kModel, &entry.model, SIZE_MAX}};
    for (const auto& [column, target, longest] : texts) {
        *target = Utf8ToUtf16(field(column));
        // The limit counts UTF-16 code units after conversion, so a character outside the basic
        // plane counts as two. SIZE_MAX leaves the model without a limit.
        if (target->size() > longest) {
            error = std::string(kPlanColumns[column]) + ": longer than " + std::to_string(longest) +
                    " characters";
            return false;
        }
    }
    return true;
}

} // namespace

bool ParseAddressRange(std::string_view text, Octets& first, Octets& last) {
    const size_t dash = text.find('-');
    if (dash == std::string_view::npos)
        return false;
    Octets a{}, b{};
    if (!ParseStrictOctets(text.substr(0, dash), a) || !ParseStrictOctets(text.substr(dash + 1), b))
        return false;
    // Equal ends are allowed and make a range of one address. The outputs are set only after this
    // last test, so a refused text leaves them unchanged.
    if (OctetsToNumber(a) > OctetsToNumber(b))
        return false;
    first = a;
    last = b;
    return true;
}

bool IsMacText(std::string_view text) {
    char separator = 0;
    size_t hex = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool isHex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (isHex) {
            ++hex;
            continue;
        }
        if (c != ':' && c != '-')
            return false;
        // A separator only between pairs, and the same one throughout.
        if (hex == 0 || hex % 2 != 0 || (separator && separator != c) ||
            (i > 0 && (text[i - 1] == ':' || text[i - 1] == '-')))
            return false;
        separator = c;
    }
    if (hex != 12)
        return false;
    // Separators are all or nothing: AABBCCDDEEFF has none and passes, while AABB:CCDDEEFF gets
    // through the loop but is refused here for having one instead of five.
    if (separator && std::count(text.begin(), text.end(), separator) != 5)
        return false;
    return true;
}

bool ParsePlanCsv(std::string_view text, std::vector<BATCH_ENTRY>& out, std::string& error) {
    out.clear();
    // Filled apart: a plan with a fault leaves nothing half-read behind.
    std::vector<BATCH_ENTRY> plan;
    // A UTF-8 byte order mark would otherwise become part of the first column's name and make it
    // unknown.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    bool headerSeen = false;
    std::vector<size_t> columnOf;
    size_t fieldCount = 0;
    std::set<std::u16string> macs;
    size_t at = 0;
    int line = 1;
    CSV_RECORD record;
    while (at < text.size()) {
        if (!ReadRecord(text, at, line, record, error))
            return false;
        if (record.blank)
            continue;
        if (!headerSeen) {
            if (!ReadHeader(record, columnOf, error))
                return false;
            fieldCount = record.fields.size();
            headerSeen = true;
            continue;
        }
        const std::string where = "line " + std::to_string(record.line) + ": ";
        // Must precede ReadEntry, which indexes the fields by header position without checking the
        // bounds.
        if (record.fields.size() != fieldCount) {
            error = where + std::to_string(fieldCount) + " fields expected, found " +
                    std::to_string(record.fields.size());
            return false;
        }
        BATCH_ENTRY entry;
        if (!ReadEntry(record, columnOf, entry, error)) {
            error = where + error;
            return false;
        }
        // Compares by MacKey instead of the text as written. The set covers every entry, including
        // those that change nothing.
        if (!macs.insert(MacKey(entry.mac)).second) {
            error = where + "mac: " + Utf16ToUtf8(entry.mac) + " is planned twice";
            return false;
        }
        plan.push_back(std::move(entry));
    }
    // Reached with an empty text or one of blank lines only. A header without any entries is
    // accepted and gives an empty plan.
    if (!headerSeen) {
        error = "line 1: no header: the first line names the columns, such as " + std::string(kPlanHeader);
        return false;
    }
    out = std::move(plan);
    return true;
}

std::string FormatPlanCsv(const std::vector<BATCH_ENTRY>& plan) {
    std::string out;
    for (const std::string_view column : kPlanColumns)
        out += (out.empty() ? "" : ",") + std::string(column);
    out += '\n';
    for (const auto& e : plan) {
        const char* mode = e.keep ? "" : e.dhcp ? "dhcp" : "static";
        const bool addresses = !e.keep && !e.dhcp;
        out += PlanField(Utf16ToUtf8(e.mac)) + "," + mode + ",";
        out += e.HasPlannedIp() ? FormatOctets(e.ip) : "";
        // The lone comma stands for an empty mask and gateway, so each row keeps all ten columns.
        // A DHCP row without texts is the MAC, then dhcp, then eight commas.
        out += "," + (addresses ? FormatOctets(e.mask) + "," + FormatOctets(e.gateway) : std::string(","));
        out += "," + (addresses ? DnsText(e.dns1) : "") + "," + (addresses ? DnsText(e.dns2) : "");
        out += "," + PlanField(Utf16ToUtf8(e.label)) + "," + PlanField(Utf16ToUtf8(e.location)) + "," +
               PlanField(Utf16ToUtf8(e.model)) + "\n";
    }
    return out;
}

std::vector<BATCH_ENTRY> PlannedChanges(const std::vector<BATCH_ENTRY>& plan) {
    std::vector<BATCH_ENTRY> changes;
    for (const auto& entry : plan)
        if (!entry.keep)
            changes.push_back(entry);
    return changes;
}

bool ExpandRange(const ADDRESS_RANGE& range, const std::vector<std::u16string>& macs,
                 const std::vector<Octets>& used, std::vector<BATCH_ENTRY>& plan, std::string& error) {
    plan.clear();
    std::set<uint32_t> taken;
    for (const auto& o : used)
        taken.insert(OctetsToNumber(o));
    const uint64_t last = OctetsToNumber(range.last);
    uint64_t next = OctetsToNumber(range.first);
    for (const auto& mac : macs) {
        // Skips addresses in use. For a range ending in .10 to .12 with .10 used, the first two
        // devices get .11 and .12, and a third fails with "2 of the 3".
        while (next <= last && taken.count(static_cast<uint32_t>(next)))
            ++next;
        if (next > last) {
            error = "the range " + FormatOctets(range.first) + "-" + FormatOctets(range.last) +
                    " has free addresses for " + std::to_string(plan.size()) + " of the " +
                    std::to_string(macs.size()) + " devices";
            // Cleared only after the message has taken its count from plan.size(). On failure the
            // caller gets no partial plan.
            plan.clear();
            return false;
        }
        BATCH_ENTRY entry;
        entry.mac = mac;
        entry.ip = OctetsFromNumber(static_cast<uint32_t>(next++));
        entry.mask = range.mask;
        entry.gateway = range.gateway;
        entry.dns1 = range.dns1;
        entry.dns2 = range.dns2;
        plan.push_back(entry);
    }
    return true;
}

void SortByMac(std::vector<std::u16string>& macs) {
    // ExpandRange hands out addresses in list order, so sorting the MACs first gives the lowest
    // free address to the lowest key.
    std::stable_sort(macs.begin(), macs.end(),
                     [](const std::u16string& a, const std::u16string& b) { return MacKey(a) < MacKey(b); });
}

std::vector<ApplyCheck> CheckPlan(const std::vector<BATCH_ENTRY>& plan,
                                  const std::vector<LISTED_DEVICE>& pass) {
    // Results stand at the same index as their plan entries. DHCP entries and those that keep
    // their settings stay Ok, as they set no static address to check.
    std::vector<ApplyCheck> checks(plan.size(), ApplyCheck::Ok);
    for (size_t i = 0; i < plan.size(); ++i) {
        const BATCH_ENTRY& entry = plan[i];
        if (entry.dhcp || entry.keep)
            continue;
        // The pass's other devices and the plan's other entries are the list the rule looks at; the
        // entry's own device never counts, whatever way its MAC is written.
        std::vector<LISTED_DEVICE> rows;
        for (const auto& row : pass)
            if (!SameMacText(row.mac, entry.mac))
                rows.push_back(row);
        // Other static entries join the list at their planned addresses, so two entries planned
        // for one address each see the other. A device that the plan moves also remains listed at
        // the address it had in the pass.
        for (size_t j = 0; j < plan.size(); ++j)
            if (j != i && !plan[j].dhcp && !plan[j].keep && !SameMacText(plan[j].mac, entry.mac))
                rows.push_back({AsciiToUtf16(FormatOctets(plan[j].ip)), plan[j].mac});
        NETWORK_VALUES values;
        values.dhcp = false;
        values.ip = entry.ip;
        values.mask = entry.mask;
        values.gateway = entry.gateway;
        values.dns1 = entry.dns1;
        values.dns2 = entry.dns2;
        checks[i] = CheckNetworkValues(values, rows, entry.mac);
    }
    return checks;
}
