// The system's DNS servers as the resolver configuration names them. Linux keeps one list for the
// whole host, so every adapter reports the same servers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The IPv4 "nameserver" entries of a resolv.conf text, dotted, in file order, at most
// kMaxNameservers (the resolver uses no more). Comments, other keywords, IPv6 and malformed
// addresses are ignored.
inline constexpr size_t kMaxNameservers = 3;
std::vector<std::string> ParseResolvConf(std::string_view text);

// Reads `path` (at most kMaxResolvConfBytes of it) and parses it; nullopt when it cannot be read.
inline constexpr size_t kMaxResolvConfBytes = 64 * 1024;
std::optional<std::vector<std::string>> ReadResolvConf(const std::string& path);

// The servers of systemd-resolved's upstream list when it exists (/etc/resolv.conf then only names
// its local stub), else of /etc/resolv.conf; nullopt when neither can be read.
std::optional<std::vector<std::string>> ReadSystemDnsServers();
