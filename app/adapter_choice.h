// The adapters a user chooses to search on (`--adapter NAME`): each must be one the search can use,
// listed by the system, up and with an IPv4 address. The CLI and the window check a choice here.
#pragma once

#include "discovery/local_adapters.h"

#include <string>
#include <vector>

// The usable adapters' names, in the platform's order.
std::vector<std::string> UsableAdapterNames(const std::vector<RAW_ADAPTER>& adapters);

// Empty when every named adapter is usable; else one line for the user naming the first that is
// not, why ("no such adapter", "down", "no IPv4 address"), and the usable ones.
std::string CheckAdapterChoice(const std::vector<std::string>& names,
                               const std::vector<RAW_ADAPTER>& adapters);
