/*
 * Extracts the IPv4 name servers from resolver configuration text. A file is read up to a size
 * limit and cut into lines, and the word after the keyword must pass a strict address check to be
 * kept. An unreadable file gives nullopt and a readable one without usable servers an empty list;
 * only the former makes the system lookup go on to its second file.
 */
#include "discovery/resolv_conf.h"

#include <arpa/inet.h>
#include <fstream>

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// Takes the word off the front of the caller's view, so repeated calls walk along the line; at its
// end the word is empty.
std::string_view NextWord(std::string_view& line) {
    size_t start = 0;
    while (start < line.size() && IsBlank(line[start]))
        ++start;
    size_t end = start;
    while (end < line.size() && !IsBlank(line[end]))
        ++end;
    const std::string_view word = line.substr(start, end - start);
    line.remove_prefix(end);
    return word;
}

// The address in its canonical dotted form, or empty when it is not a plain IPv4 address.
std::string CanonicalIPv4(std::string_view word) {
    constexpr size_t kMaxDotted = 15;
    // inet_pton reads a C string: a NUL or any other byte inside the word must not end it early.
    if (word.empty() || word.size() > kMaxDotted ||
        word.find_first_not_of("0123456789.") != std::string_view::npos)
        return {};
    const std::string text(word);
    in_addr address{};
    if (inet_pton(AF_INET, text.c_str(), &address) != 1)
        return {};
    char dotted[INET_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET, &address, dotted, sizeof dotted) == nullptr)
        return {};
    return dotted;
}

} // namespace

std::vector<std::string> ParseResolvConf(std::string_view text) {
    std::vector<std::string> servers;
    while (!text.empty() && servers.size() < kMaxNameservers) {
        const size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        if (NextWord(line) != "nameserver")
            continue;
        const std::string server = CanonicalIPv4(NextWord(line));
        if (!server.empty())
            servers.push_back(server);
    }
    return servers;
}

std::optional<std::vector<std::string>> ReadResolvConf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string text(kMaxResolvConfBytes, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer sets the fail bit but not the bad bit, so testing for failure
    // here would reject ordinary files.
    if (in.bad())
        return std::nullopt;
    text.resize(static_cast<size_t>(in.gcount()));
    return ParseResolvConf(text);
}

std::optional<std::vector<std::string>> ReadSystemDnsServers() {
    if (auto servers = ReadResolvConf("/run/systemd/resolve/resolv.conf"))
        return servers;
    return ReadResolvConf("/etc/resolv.conf");
}
