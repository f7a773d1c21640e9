// Reverse-path filtering: Linux drops an arriving datagram whose source it would not route back out
// of the adapter it came in on. A device in a foreign subnet answers from its own address, so its
// answers can vanish before any socket sees them: always possible in strict mode (1), and in loose
// mode (2) when the host has no default route. The effective value is the larger of the "all"
// setting and the adapter's own.
#pragma once

#include <string>
#include <vector>

// The effective setting of an adapter, or -1 when it cannot be read.
int EffectiveRpFilter(const std::string& adapter);
// The host has a default route (any table entry 0.0.0.0/0 in the main routing table).
bool HasDefaultRoute();
// Whether answers from a foreign subnet may be dropped on an adapter with this setting.
bool RpFilterHidesForeign(int rpFilter, bool defaultRoute);

// An adapter of a pass on which foreign devices may stay hidden because its filter drops their
// answers and no capture listens on it.
struct HIDDEN_ADAPTER {
    std::string name;
    int rpFilter = 0;
};
using HiddenAdapterList = std::vector<HIDDEN_ADAPTER>;

// The adapters among `adapters` whose filter hides foreign devices and that are not in `captured`.
HiddenAdapterList FindHiddenAdapters(const std::vector<std::string>& adapters,
                                     const std::vector<std::string>& captured);

// The commands that help, for an adapter: grant the helper the program uses (the installed one
// when none is found) its capability, or turn the adapter's filter off.
std::string SetcapCommand();
std::string SysctlCommand(const std::string& adapter);
