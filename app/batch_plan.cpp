#include "app/batch_plan.h"

#include "app/device_selector.h"
#include "base/text.h"

#include <algorithm>
#include <set>

namespace {

std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (;;) {
        const size_t comma = line.find(',', start);
        fields.push_back(
            line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos)
            return fields;
        start = comma + 1;
    }
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

std::u16string MacKey(std::u16string_view mac) {
    std::u16string key;
    for (char16_t c : mac)
        if (c != u'-' && c != u':')
            key.push_back(c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c);
    return key;
}

std::string DnsText(const Octets& o) {
    const std::string text = FormatOctets(o);
    return text == "0.0.0.0" ? std::string() : text;
}

} // namespace

bool ParseAddressRange(std::string_view text, Octets& first, Octets& last) {
    const size_t dash = text.find('-');
    if (dash == std::string_view::npos)
        return false;
    Octets a{}, b{};
    if (!ParseStrictOctets(text.substr(0, dash), a) || !ParseStrictOctets(text.substr(dash + 1), b))
        return false;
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
    if (separator && std::count(text.begin(), text.end(), separator) != 5)
        return false;
    return true;
}

bool ParsePlanCsv(std::string_view text, std::vector<BATCH_ENTRY>& out, std::string& error) {
    out.clear();
    // Filled apart: a plan with a fault leaves nothing half-read behind.
    std::vector<BATCH_ENTRY> plan;
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    bool headerSeen = false;
    std::set<std::u16string> macs;
    int lineNumber = 0;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = text.find('\n', start);
        const std::string_view line =
            Trim(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        start = end == std::string_view::npos ? text.size() + 1 : end + 1;
        ++lineNumber;
        const std::string where = "line " + std::to_string(lineNumber) + ": ";
        if (line.empty())
            continue;
        if (!headerSeen) {
            if (line != kPlanHeader) {
                error = where + "the header must be " + std::string(kPlanHeader);
                return false;
            }
            headerSeen = true;
            continue;
        }
        auto fields = SplitFields(line);
        if (fields.size() != 7) {
            error = where + "7 fields expected, found " + std::to_string(fields.size());
            return false;
        }
        for (auto& f : fields)
            f = Trim(f);
        BATCH_ENTRY entry;
        if (!IsMacText(fields[0])) {
            error = where + "mac: not a MAC address: " + std::string(fields[0]);
            return false;
        }
        entry.mac = Utf8ToUtf16(fields[0]);
        if (!macs.insert(MacKey(entry.mac)).second) {
            error = where + "mac: " + std::string(fields[0]) + " is planned twice";
            return false;
        }
        if (fields[1] == "dhcp") {
            entry.dhcp = true;
        } else if (fields[1] != "static") {
            error = where + "mode: dhcp or static expected, found " + std::string(fields[1]);
            return false;
        }
        static constexpr const char* kNames[] = {"ip", "mask", "gateway", "dns1", "dns2"};
        Octets* targets[] = {&entry.ip, &entry.mask, &entry.gateway, &entry.dns1, &entry.dns2};
        for (size_t i = 0; i < 5; ++i) {
            const std::string_view value = fields[i + 2];
            const std::string name = kNames[i];
            if (entry.dhcp) {
                if (!value.empty()) {
                    error = where + name + ": a DHCP entry carries no address";
                    return false;
                }
                continue;
            }
            if (value.empty()) {
                if (i < 3) {
                    error = where + name + ": a static entry needs it";
                    return false;
                }
                continue;
            }
            if (!ParseStrictOctets(value, *targets[i])) {
                error = where + name + ": not a dotted IPv4 address: " + std::string(value);
                return false;
            }
        }
        plan.push_back(entry);
    }
    if (!headerSeen) {
        error = "line 1: the header must be " + std::string(kPlanHeader);
        return false;
    }
    out = std::move(plan);
    return true;
}

std::string FormatPlanCsv(const std::vector<BATCH_ENTRY>& plan) {
    std::string out(kPlanHeader);
    out += '\n';
    for (const auto& e : plan) {
        out += Utf16ToUtf8(e.mac);
        if (e.dhcp) {
            out += ",dhcp,,,,,\n";
            continue;
        }
        out += ",static," + FormatOctets(e.ip) + "," + FormatOctets(e.mask) + "," + FormatOctets(e.gateway) +
               "," + DnsText(e.dns1) + "," + DnsText(e.dns2) + "\n";
    }
    return out;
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
        while (next <= last && taken.count(static_cast<uint32_t>(next)))
            ++next;
        if (next > last) {
            error = "the range " + FormatOctets(range.first) + "-" + FormatOctets(range.last) +
                    " has free addresses for " + std::to_string(plan.size()) + " of the " +
                    std::to_string(macs.size()) + " devices";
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
    std::stable_sort(macs.begin(), macs.end(),
                     [](const std::u16string& a, const std::u16string& b) { return MacKey(a) < MacKey(b); });
}

std::vector<ApplyCheck> CheckPlan(const std::vector<BATCH_ENTRY>& plan,
                                  const std::vector<LISTED_DEVICE>& pass) {
    std::vector<ApplyCheck> checks(plan.size(), ApplyCheck::Ok);
    for (size_t i = 0; i < plan.size(); ++i) {
        const BATCH_ENTRY& entry = plan[i];
        if (entry.dhcp)
            continue;
        // The pass's other devices and the plan's other entries are the list the rule looks at; the
        // entry's own device never counts, whatever way its MAC is written.
        std::vector<LISTED_DEVICE> rows;
        for (const auto& row : pass)
            if (!SameMacText(row.mac, entry.mac))
                rows.push_back(row);
        for (size_t j = 0; j < plan.size(); ++j)
            if (j != i && !plan[j].dhcp && !SameMacText(plan[j].mac, entry.mac))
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
