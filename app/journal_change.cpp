/*
 * Builds the settings and outcomes that the journal stores from the program's device and network
 * types. DescribeChange joins SettingsBefore and SettingsAfter with the device's names and leaves
 * `undoes` empty. A value with no source here stays unset, which differs from the empty text used
 * for a dns2 of 0.0.0.0.
 */
#include "app/journal_change.h"

#include "base/text.h"
#include "web/cgi_codes.h"

namespace {

// An alternate DNS server of 0.0.0.0 is sent as an empty text by both paths.
std::string DnsOrEmpty(const Octets& o) {
    const std::string text = FormatOctets(o);
    return text == "0.0.0.0" ? std::string() : text;
}

} // namespace

JOURNAL_SETTINGS SettingsBefore(const DEVICE_RECORD& device, const SETTINGS_OPENING* opening) {
    JOURNAL_SETTINGS before;
    // Without an opening marked fromDevice, the address in the record is the one setting filled
    // in.
    if (!opening || !opening->fromDevice) {
        before.ip = Utf16ToUtf8(device.strIp);
        return before;
    }
    before.mode = opening->staticIp ? "static" : "dhcp";
    before.ip = FormatOctets(opening->ip);
    before.mask = FormatOctets(opening->mask);
    before.gateway = FormatOctets(opening->gateway);
    before.dns1 = FormatOctets(opening->dns1);
    before.dns2 = DnsOrEmpty(opening->dns2);
    before.hostname = Utf16ToUtf8(opening->hostName);
    return before;
}

JOURNAL_SETTINGS SettingsAfter(const NETWORK_VALUES& values, JournalPath path) {
    JOURNAL_SETTINGS after;
    after.mode = values.dhcp ? "dhcp" : "static";
    // For multicast the host name stays unset, so the entry does not claim one.
    if (path == JournalPath::Web)
        after.hostname = Utf16ToUtf8(values.hostName);
    // With DHCP the addresses stay unset, even if `values` holds some.
    if (values.dhcp)
        return after;
    after.ip = FormatOctets(values.ip);
    after.mask = FormatOctets(values.mask);
    after.gateway = FormatOctets(values.gateway);
    after.dns1 = FormatOctets(values.dns1);
    after.dns2 = DnsOrEmpty(values.dns2);
    return after;
}

JOURNAL_CHANGE DescribeChange(const DEVICE_RECORD& device, const SETTINGS_OPENING* opening,
                              const NETWORK_VALUES& values, JournalPath path) {
    JOURNAL_CHANGE change;
    change.mac = Utf16ToUtf8(device.GetMac());
    change.name = Utf16ToUtf8(device.GetName());
    change.model = Utf16ToUtf8(device.GetModel());
    change.path = path;
    change.before = SettingsBefore(device, opening);
    change.after = SettingsAfter(values, path);
    return change;
}

// A timeout or cancel gives NoAnswer, not NotSent; codes without a case of their own count as
// NotSent.
JournalOutcome WebWriteOutcome(int cgiResult) {
    switch (cgiResult) {
    case CGI_OK:
        return JournalOutcome::Written;
    case CGI_TIMEOUT:
    case CGI_CANCELLED:
        return JournalOutcome::NoAnswer;
    default:
        return JournalOutcome::NotSent;
    }
}
