// The adapters a search pass or a command run was set up on, by name (what the capture helper and
// the kernel's settings know them by) and by address (what the sockets know them by).
#pragma once

#include "discovery/LOCAL_ADAPTER.h"

#include <netinet/in.h>
#include <string>
#include <vector>

struct PASS_ADAPTERS {
    std::vector<std::string> names;
    std::vector<in_addr_t> addresses;
};

// Looks each adapter's address up among the platform's adapters; an address no adapter holds any
// longer is left out of the names but kept among the addresses.
PASS_ADAPTERS NamePassAdapters(const LocalAdapterList& adapters);
