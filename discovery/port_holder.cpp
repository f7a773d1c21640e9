/*
 * Finds the processes behind a UDP port by joining two views of /proc on the socket inode number.
 * The socket tables are reduced to the set of inodes bound to the port; the fd links of the
 * numbered process folders are then compared with that set, and a match supplies a pid and a
 * command name. Turning the list into a line for the user is a separate step. Nothing is kept
 * between calls, so a result describes only the moment of its scan.
 */
#include "discovery/port_holder.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

namespace {

// A file that cannot be opened gives an empty text, so a missing udp6 table simply adds no inodes.
std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Fields of a /proc/net/udp line, split at runs of spaces.
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t at = 0;
    while (at < line.size()) {
        const size_t start = line.find_first_not_of(' ', at);
        if (start == std::string_view::npos)
            break;
        // The last field has no space after it: find gives npos, and min cuts that to the end of
        // the line.
        const size_t end = std::min(line.find(' ', start), line.size());
        fields.push_back(line.substr(start, end - start));
        at = end;
    }
    return fields;
}

} // namespace

std::vector<uint64_t> UdpSocketInodes(std::string_view table, uint16_t port) {
    // Each line after the header: "sl local_address rem_address st ... uid timeout inode ...", the
    // local address as hex address ":" hex port; the inode is the tenth field.
    std::vector<uint64_t> inodes;
    // Starting at the first newline skips the header line.
    size_t start = table.find('\n');
    while (start != std::string_view::npos && start < table.size()) {
        const size_t end = std::min(table.find('\n', start + 1), table.size());
        const auto fields = Fields(table.substr(start + 1, end - start - 1));
        // Moved on before the checks, so that each continue below goes to the next line instead of
        // repeating this one.
        start = end;
        if (fields.size() < 10)
            continue;
        // For port 14675 a local address of "0100007F:3953" matches, since hex 3953 is 14675.
        const size_t colon = fields[1].rfind(':');
        if (colon == std::string_view::npos)
            continue;
        unsigned localPort = 0;
        const std::string_view hexPort = fields[1].substr(colon + 1);
        if (std::from_chars(hexPort.data(), hexPort.data() + hexPort.size(), localPort, 16).ec !=
                std::errc() ||
            localPort != port)
            continue;
        uint64_t inode = 0;
        if (std::from_chars(fields[9].data(), fields[9].data() + fields[9].size(), inode).ec == std::errc() &&
            inode != 0)
            inodes.push_back(inode);
    }
    return inodes;
}

std::vector<PORT_HOLDER> FindUdpPortHolders(uint16_t port, int exceptPid,
                                            const std::filesystem::path& procRoot) {
    std::set<uint64_t> inodes;
    for (const char* table : {"net/udp", "net/udp6"})
        for (uint64_t inode : UdpSocketInodes(ReadText(procRoot / table), port))
            inodes.insert(inode);
    if (inodes.empty())
        return {};

    std::vector<PORT_HOLDER> holders;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(procRoot, ec)) {
        const std::string pidText = entry.path().filename().string();
        int pid = 0;
        if (std::from_chars(pidText.data(), pidText.data() + pidText.size(), pid).ec != std::errc() ||
            pid <= 0 || pid == exceptPid)
            continue;
        std::error_code fdError;
        // Processes of other users cannot be looked into without privilege; they are skipped.
        for (const auto& fd : std::filesystem::directory_iterator(entry.path() / "fd", fdError)) {
            std::error_code linkError;
            const std::string target = std::filesystem::read_symlink(fd.path(), linkError).string();
            uint64_t inode = 0;
            // The prefix "socket:[" is 8 characters long, so "socket:[4711]" is parsed from its
            // ninth character up to the bracket and gives 4711.
            if (linkError || !target.starts_with("socket:[") || !target.ends_with("]") ||
                std::from_chars(target.data() + 8, target.data() + target.size() - 1, inode).ec !=
                    std::errc() ||
                inodes.count(inode) == 0)
                continue;
            std::string name = ReadText(entry.path() / "comm");
            if (!name.empty() && name.back() == '\n')
                name.pop_back();
            holders.push_back({pid, name});
            // One matching socket is enough; going on would list a process with several such
            // sockets more than once.
            break;
        }
    }
    // The directory iterator promises no order, so the pid order is made here.
    std::sort(holders.begin(), holders.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });
    if (holders.empty())
        holders.push_back({});
    return holders;
}

std::string DescribePortHolders(const std::vector<PORT_HOLDER>& holders) {
    if (holders.empty())
        return {};
    if (holders.size() == 1 && holders[0].pid == 0)
        return "held by a program that could not be identified (run as root to see which)";
    std::string text = "held by ";
    for (size_t i = 0; i < holders.size(); ++i) {
        if (i > 0)
            text += ", ";
        const std::string pid = "pid " + std::to_string(holders[i].pid);
        // A process whose comm could not be read has an empty name and is shown as "pid 812"
        // alone.
        text += holders[i].name.empty() ? pid : holders[i].name + " (" + pid + ")";
    }
    return text;
}
