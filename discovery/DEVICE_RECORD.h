// Everything known about one device: a plain value type built of packet images (a 32-bit size
// followed by the bytes), so that a command can be built straight from it.
#pragma once

#include "base/ipv4_address.h"
#include "discovery/packets.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <string_view>

// A block: cbSize holds the size of the data behind it and never changes.
template <size_t N> struct PACKET_IMAGE {
    uint32_t cbSize = N;
    std::array<uint8_t, N> bytes{};

    std::span<uint8_t> span() { return bytes; }
    std::span<const uint8_t> span() const { return bytes; }
};

struct NAME_BLOCK {
    uint32_t cbSize = 132;
    int32_t nValid = 0;
    std::array<char, 128> szName{};
};

// Device information; only szMac and szBrand are filled, the other texts are reserved.
struct INFO_BLOCK {
    uint32_t cbSize = 598;
    std::array<char, 65> szReserved1{};
    std::array<char, 65> szReserved2{};
    std::array<char, 32> szMac{};
    std::array<std::array<char, 65>, 4> szReserved3{};
    std::array<char, 16> szReserved4{};
    std::array<char, 32> szBrand{};
    std::array<char, 128> szReserved5{};
};
static_assert(65 + 65 + 32 + 4 * 65 + 16 + 32 + 128 == 598);

struct PORT_BLOCK {
    uint32_t cbSize = 8;
    int32_t bEnabled = 0;
    int32_t nPort = 0;
};

struct LOGIN_BLOCK {
    uint32_t cbSize = 68;
    int32_t nReserved1 = 0;
    std::array<char, 30> szUser{};
    std::array<char, 30> szPassword{};
    int32_t nReserved2 = 1;
};
static_assert(4 + 30 + 30 + 4 == 68);

struct DEVICE_RECORD {
    DEVICE_RECORD();

    // Records made with new come from a pool of pre-faulted memory (base/slot_pool.h): a burst of
    // replies makes thousands of them on a search worker.
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* record, std::size_t size) noexcept;

    int32_t nReserved1 = 0;
    std::array<char, 512> szBrandText{};
    int32_t nSource = 0;   // 1 once filled from a multicast search reply
    uint8_t bLoggedIn = 0; // 1 once a login to the device succeeded
    PACKET_IMAGE<64> SearchImage;
    NAME_BLOCK NameBlock;
    PACKET_IMAGE<128> Status; // the device's last command reply (COMMAND_REPLY layout)
    PACKET_IMAGE<258> ExtraBlock;
    INFO_BLOCK Info;
    PORT_BLOCK Http{8, 0, 80};
    PORT_BLOCK Https{8, 0, 443};
    PACKET_IMAGE<148> SpareBlock; // reserved; see the constructor for its defaults
    LOGIN_BLOCK Login;
    int32_t nReserved2 = 0;
    PACKET_IMAGE<256> Reply;     // the raw SEARCH_REPLY bytes
    PACKET_IMAGE<128> AuthImage; // reserved AUTH_REQUEST image
    PACKET_IMAGE<128> NetConfig; // NETWORK_REQUEST image: the settings to apply
    std::u16string strIp;
    // Where and when the latest search reply came in: the local adapter (empty when not known), the
    // steady clock in nanoseconds (0 when not known) and the round of requests of its pass that it
    // answered (0 the first). Not part of any packet.
    std::u16string strArrivalAdapter;
    int64_t nArrivalNs = 0;
    int32_t nArrivalRound = 0;

    // Fills the record from a datagram already recognised as a search reply (first 256 bytes).
    void FillFromReply(std::span<const uint8_t> reply);
    // Refreshes this record from a newer one of the same device, keeping credentials and login.
    void UpdateFrom(const DEVICE_RECORD& newer);
    // "http://<strIp>:<port>"
    std::u16string MakeWebUrl() const;
    // strIp as the address editor reads it (ParseOctets): the numbers the Network page would show.
    Octets IpOctets() const { return ParseOctets(std::u16string_view(strIp)); }

    // At most 29 UTF-16 code units whose UTF-8 form, with its NUL, fits in 30 bytes.
    bool SetLoginUser(std::u16string_view user);
    bool SetLoginPassword(std::u16string_view password);
    std::u16string GetLoginUser() const;
    std::u16string GetLoginPassword() const;

    std::u16string GetName() const;
    std::u16string GetMac() const;
    std::u16string GetModel() const;
    std::u16string GetBrandText() const;

    // Fields of the kept search reply.
    std::array<uint8_t, 2> GetDeviceTag() const;
    std::string GetReplyText(wipcf::Field f) const;

    // The staged network settings.
    uint16_t GetNetConfigDhcp() const;
    std::string GetNetConfigText(wipcf::Field f) const;
    // Texts longer than 15 bytes are refused (false) and nothing is written.
    bool SetNetConfig(bool dhcp, std::string_view ip, std::string_view mask, std::string_view gateway,
                      std::string_view dns1, std::string_view dns2);
};
