// What `tovanix-cli doctor` reports: why a device may not show on this machine. Each finding has a
// stable id, a level, the adapter it concerns (empty when none), a detail and a one-line remedy
// (empty when nothing needs doing). The ids are part of the command's interface; the README lists
// them.
#pragma once

#include "discovery/local_adapters.h"

#include <string>
#include <string_view>
#include <vector>

// Info tells what the user may want to know and never changes the exit code.
enum class FindingLevel { Ok, Warn, Fail, Info };

struct FINDING {
    std::string id; // adapter, wifi, virtual, vlan, port, group, rp_filter, capture, firewall, route
    FindingLevel level = FindingLevel::Ok;
    std::string adapter;
    std::string detail;
    std::string remedy;
};

std::string_view LevelName(FindingLevel level);

// Looks at this machine (its network namespace) and returns the findings in a fixed order:
// adapter (one per adapter), the kind findings, port, group (one per usable adapter), rp_filter
// (one per usable adapter), capture, firewall, route. Starts the capture helper once, on the usable
// adapters.
std::vector<FINDING> Diagnose();

// What the kinds of the usable adapters (those with an address) mean for a search, in adapter
// order: wifi (warn: multicast over Wi-Fi is often dropped), virtual (info: bridges, veths, tunnels
// reach no recorder unless one sits behind them) and vlan (info: one per VLAN, with id and parent).
std::vector<FINDING> KindFindings(const std::vector<RAW_ADAPTER>& adapters);

// The verdict on an nftables ruleset (`nft list ruleset` text) for the protocol's answers: whether
// an input hook drops UDP to the protocol port by its policy or a rule. `where` names the chain.
struct FIREWALL_VERDICT {
    bool drops = false;
    std::string where;  // "inet filter input"
    std::string remedy; // an nft command that lets the answers in
};
FIREWALL_VERDICT JudgeRuleset(std::string_view ruleset);
