// Why a search pass could not search, as the window tells the user.
#pragma once

#include "discovery/ISearch.h"

#include <cstdint>
#include <string>

struct PASS_PROBLEM {
    enum Kind { None, PortHeld, NoAdapter, Failed } kind = None;
    std::string holder; // the program holding the port ("avahi-daemon (pid 812)"), when known
};

// Reads the problem of the pass that just ended from the search; `failedBefore` is the search's count
// of failed passes when the pass started. A multicast search is asked, and for a held port the
// system is asked which program holds it; any other search has none.
PASS_PROBLEM ReadPassProblem(ISearch& search, int32_t failedBefore);
// The search's count of failed passes so far (0 for a search that does not count them).
int32_t FailedPassCount(ISearch& search);
