// Moves an adapter of this machine (in the lab: of the device's network namespace) to another IPv4
// address, through rtnetlink: no program is started and no text from a packet reaches a shell.
#pragma once

#include <netinet/in.h>
#include <string>

// The prefix length of a contiguous subnet mask, or -1 when the mask has holes.
int PrefixLength(in_addr mask);

// Removes `from`/`fromPrefix` from the adapter and gives it `to`/`toPrefix`. The old address goes
// first, so that a new address in the same subnet does not become a secondary that leaves with it.
// When the new address cannot be added the old one is put back. False with a message on failure.
bool ReplaceAdapterAddress(int ifindex, in_addr from, int fromPrefix, in_addr to, int toPrefix,
                           std::string& error);

// Gives the adapter one more address (a device that leaves an address it shares with others). False
// with a message on failure.
bool AddAdapterAddress(int ifindex, in_addr address, int prefix, std::string& error);
