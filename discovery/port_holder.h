// Which program holds a local UDP port: the field's most common reason why a search cannot listen.
// Read from /proc: the sockets bound to the port (/proc/net/udp and udp6 of this network namespace)
// and the processes whose open files include one of them (/proc/<pid>/fd). Without root only the
// caller's own processes can be looked into; the others are reported as unknown.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct PORT_HOLDER {
    int pid = 0;      // 0: a socket holds the port, but its process could not be seen
    std::string name; // the process's command name (/proc/<pid>/comm); empty when pid is 0
};

// The holders of UDP `port` (IPv4 or IPv6, any local address), at most one entry per process, in
// pid order; `exceptPid` (e.g. the caller itself) is left out. One entry with pid 0 when sockets
// hold the port but none of them belongs to a process that can be seen. Empty when no socket is
// bound to the port. `procRoot` is "/proc" except in tests.
std::vector<PORT_HOLDER> FindUdpPortHolders(uint16_t port, int exceptPid = 0,
                                            const std::filesystem::path& procRoot = "/proc");

// One line for a user: "held by avahi-daemon (pid 812)", "held by a program that could not be
// identified (run as root to see which)"; empty when `holders` is empty.
std::string DescribePortHolders(const std::vector<PORT_HOLDER>& holders);

// The socket inodes bound to local UDP `port` in one /proc/net/udp or udp6 text.
std::vector<uint64_t> UdpSocketInodes(std::string_view table, uint16_t port);
