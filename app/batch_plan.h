// A batch of address changes and a site's plan, without widgets: the plan (one entry per device)
// read from a CSV file or made from a range of addresses, and the checks every static entry passes
// before anything is sent. The CLI, the batch dialog and the site check all read their plan here.
#pragma once

#include "app/network_settings.h"
#include "base/ipv4_address.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What one device is to take, and what the site expects of it.
struct BATCH_ENTRY {
    std::u16string mac;
    // An empty mode: the entry plans no change. A batch leaves the device alone; the entry's ip (when
    // given) and model are only what the site check expects.
    bool keep = false;
    bool keptIp = false; // a kept entry gave an ip
    bool dhcp = false;   // DHCP entries carry no address and are not checked
    Octets ip{};
    Octets mask{};
    Octets gateway{};
    Octets dns1{};
    Octets dns2{};
    std::u16string label;    // the device's name on the site plan
    std::u16string location; // where it is on the site
    std::u16string model;    // the model text the device should show; empty: any

    // The entry names the address the device is to have: a static entry's, or a kept entry's ip.
    bool HasPlannedIp() const { return keep ? keptIp : !dhcp; }
};

// Longest label and location, in UTF-16 code units.
inline constexpr size_t kPlanLabelMax = 63;
inline constexpr size_t kPlanLocationMax = 127;

// The columns a plan file may name, and the columns of the device list's CSV export that a plan
// accepts and ignores, so that an exported list opens as a plan.
inline constexpr std::string_view kPlanColumns[] = {"mac",  "mode", "ip",    "mask",     "gateway",
                                                    "dns1", "dns2", "label", "location", "model"};
inline constexpr std::string_view kIgnoredPlanColumns[] = {
    "no", "name", "brand", "port", "tag", "subnet", "adapter", "first_seen", "last_seen"};
// The header of a plan that only changes addresses, as the batch has always read it.
inline constexpr std::string_view kPlanHeader = "mac,mode,ip,mask,gateway,dns1,dns2";

// A plan file: CSV (fields quoted as RFC 4180 quotes them), a header naming the columns in any order,
// then one line per device. Blank lines are skipped; a line may end in CR LF; an unquoted field is
// trimmed of spaces and tabs; a field that begins with an apostrophe before '=', '+', '-', '@', tab
// or CR (the export's guard against spreadsheet formulas) is read without it. False with a message
// naming the line (and field or column) at the first fault: no header, an unknown or repeated column,
// no mac column, a wrong number of fields, a quote left open, a MAC that is not six hex pairs, a MAC
// given twice, a mode other than dhcp, static or empty, an address that is not strict dotted IPv4, a
// static entry without address, mask or gateway, a DHCP entry with any address, a label or location
// too long.
bool ParsePlanCsv(std::string_view text, std::vector<BATCH_ENTRY>& plan, std::string& error);
// The plan as a plan file with every column, header first; DNS servers 0.0.0.0 are written empty,
// texts quoted where CSV needs it and guarded against spreadsheet formulas.
std::string FormatPlanCsv(const std::vector<BATCH_ENTRY>& plan);
// The entries that plan a change (dhcp or static), in plan order: what a batch applies.
std::vector<BATCH_ENTRY> PlannedChanges(const std::vector<BATCH_ENTRY>& plan);

// "FIRST-LAST", both strict addresses, FIRST not above LAST.
bool ParseAddressRange(std::string_view text, Octets& first, Octets& last);
// Six pairs of hex digits, all separated by ':' or all by '-', or not at all.
bool IsMacText(std::string_view text);

struct ADDRESS_RANGE {
    Octets first{};
    Octets last{};
    Octets mask{};
    Octets gateway{};
    Octets dns1{};
    Octets dns2{};
};

// Gives the devices (MACs in the order they are to be served) the addresses of the range in
// ascending order, skipping every address in `used` (the pass's devices, this computer) and each
// one given already. False, with a message, when the range has too few free addresses.
bool ExpandRange(const ADDRESS_RANGE& range, const std::vector<std::u16string>& macs,
                 const std::vector<Octets>& used, std::vector<BATCH_ENTRY>& plan, std::string& error);

// Ascending MAC order (letter case and separators ignored): the order of --all and --foreign.
void SortByMac(std::vector<std::u16string>& macs);

// Rules A to D for each entry (Ok for DHCP and kept entries). Rule B looks at the pass's devices other than
// the entry's own and at every other static entry of the plan.
std::vector<ApplyCheck> CheckPlan(const std::vector<BATCH_ENTRY>& plan,
                                  const std::vector<LISTED_DEVICE>& pass);
