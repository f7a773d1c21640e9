// A batch of address changes, without widgets: the plan (one entry per device) read from a CSV file
// or made from a range of addresses, and the checks every static entry passes before anything is
// sent. The CLI and the batch dialog both build their plan here.
#pragma once

#include "app/network_settings.h"
#include "base/ipv4_address.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What one device is to take.
struct BATCH_ENTRY {
    std::u16string mac;
    bool dhcp = false; // DHCP entries carry no address and are not checked
    Octets ip{};
    Octets mask{};
    Octets gateway{};
    Octets dns1{};
    Octets dns2{};
};

// The plan file's header, and the only one accepted.
inline constexpr std::string_view kPlanHeader = "mac,mode,ip,mask,gateway,dns1,dns2";

// A plan file: the header, then one line per device. Blank lines are skipped; a line may end in
// CR LF. False with a message naming the line (and field) at the first fault: a wrong header, a
// wrong number of fields, a MAC that is not six hex pairs, a MAC given twice, a mode other than
// dhcp or static, an address that is not strict dotted IPv4, a static entry without address, mask
// or gateway, a DHCP entry with any address.
bool ParsePlanCsv(std::string_view text, std::vector<BATCH_ENTRY>& plan, std::string& error);
// The plan in the same form, header first; DNS servers 0.0.0.0 are written empty.
std::string FormatPlanCsv(const std::vector<BATCH_ENTRY>& plan);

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

// Rules A to D for each entry (Ok for DHCP entries). Rule B looks at the pass's devices other than
// the entry's own and at every other static entry of the plan.
std::vector<ApplyCheck> CheckPlan(const std::vector<BATCH_ENTRY>& plan,
                                  const std::vector<LISTED_DEVICE>& pass);
