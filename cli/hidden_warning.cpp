/*
 * Warns on stderr about adapters on which devices may have stayed hidden, with two remedies for
 * each.
 */
#include "cli/hidden_warning.h"

#include <cstdio>

void WarnHiddenAdapters(const HiddenAdapterList& hidden) {
    static bool warned = false;
    // An empty list leaves the flag unset, so a later pass of the same run can still warn; after
    // one warning, further lists are ignored.
    if (hidden.empty() || warned)
        return;
    warned = true;
    for (const HIDDEN_ADAPTER& adapter : hidden) {
        std::fprintf(stderr,
                     "tovanix-cli: devices in other subnets may stay hidden on %s: its reverse-path filter "
                     "(rp_filter %d%s) drops their answers and tovanix-capture cannot capture there\n",
                     adapter.name.c_str(), adapter.rpFilter,
                     adapter.rpFilter == 2 ? ", no default route" : "");
        std::fprintf(stderr, "tovanix-cli:   let the capture helper listen:  %s\n", SetcapCommand().c_str());
        std::fprintf(stderr, "tovanix-cli:   or turn the filter off there:   %s\n",
                     SysctlCommand(adapter.name).c_str());
    }
}
