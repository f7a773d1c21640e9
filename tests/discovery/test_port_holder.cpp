// Finding the program that holds a UDP port, from /proc.
#include "discovery/port_holder.h"

#include <arpa/inet.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr char kHeader[] =
    "   sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
    "timeout inode ref pointer drops\n";

TEST(UdpSocketInodes, PicksTheLinesBoundToThePort) {
    const std::string table =
        std::string(kHeader) +
        // 14675 is 0x3953: one socket on any address, one on a single address, one on another port.
        "  101: 00000000:3953 00000000:0000 07 00000000:00000000 00:00000000 00000000     0        0 4711 2 "
        "0000000000000000 0\n"
        "  102: 0A0200C0:3953 00000000:0000 07 00000000:00000000 00:00000000 00000000  1000        0 4712 2 "
        "0000000000000000 0\n"
        "  103: 00000000:3954 00000000:0000 07 00000000:00000000 00:00000000 00000000     0        0 4713 2 "
        "0000000000000000 0\n"
        "  104: short line\n";
    EXPECT_EQ(UdpSocketInodes(table, 14675), (std::vector<uint64_t>{4711, 4712}));
    EXPECT_TRUE(UdpSocketInodes(kHeader, 14675).empty());
    EXPECT_TRUE(UdpSocketInodes("", 14675).empty());
}

// A socket of this very process on a loopback port: found with its pid and command name, and
// reported as unknown when the process is left out of the look-up (as one that cannot be seen).
TEST(FindUdpPortHolders, FindsTheProcessThatHoldsThePort) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local), 0);
    socklen_t length = sizeof local;
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length), 0);
    const uint16_t port = ntohs(local.sin_port);

    const auto holders = FindUdpPortHolders(port);
    ::close(fd);
    ASSERT_EQ(holders.size(), 1u);
    EXPECT_EQ(holders[0].pid, ::getpid());
    EXPECT_EQ(holders[0].name, "test_port_holde"); // the kernel keeps 15 characters
    EXPECT_EQ(DescribePortHolders(holders),
              "held by test_port_holde (pid " + std::to_string(::getpid()) + ")");

    EXPECT_TRUE(FindUdpPortHolders(port).empty()) << "closed: nobody holds it";
}

TEST(FindUdpPortHolders, SocketOfAProcessThatCannotBeSeenIsUnknown) {
    const auto root = std::filesystem::temp_directory_path() / ("tovanix-proc-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "net");
    std::filesystem::create_directories(root / "77" / "fd");
    std::ofstream(root / "net" / "udp")
        << kHeader
        << "  1: 00000000:3953 00000000:0000 07 00000000:00000000 00:00000000 "
           "00000000     0        0 4711 2 0000000000000000 0\n";
    std::ofstream(root / "77" / "comm") << "avahi-daemon\n";
    std::filesystem::create_symlink("socket:[9999]", root / "77" / "fd" / "3");
    const auto unknown = FindUdpPortHolders(14675, 0, root);
    ASSERT_EQ(unknown.size(), 1u);
    EXPECT_EQ(unknown[0].pid, 0);
    EXPECT_EQ(DescribePortHolders(unknown),
              "held by a program that could not be identified (run as root to see which)");

    std::filesystem::create_symlink("socket:[4711]", root / "77" / "fd" / "4");
    const auto known = FindUdpPortHolders(14675, 0, root);
    ASSERT_EQ(known.size(), 1u);
    EXPECT_EQ(DescribePortHolders(known), "held by avahi-daemon (pid 77)");
    std::filesystem::remove_all(root);
}

} // namespace
