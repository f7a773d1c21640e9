// The WIPCF protocol: transport constants, packet layouts as offset tables, and the codecs of the
// search exchange. Every packet is a fixed-size run of bytes with no gaps; 16-bit numbers are
// little-endian; texts are fixed-width NUL-padded UTF-8; packed IPv4 addresses are in dotted order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace wipcf {

inline constexpr char kGroup[] = "234.2.2.9";
inline constexpr uint16_t kPort = 14675;
inline constexpr char kMagic[] = "WIPCF";

enum PacketType : uint16_t {
    kTypeSearchRequest = 110,
    kTypeSearchReply = 111,
    kTypeAuthRequest = 113,
    kTypeNetworkRequest = 117,
};

struct Field {
    size_t offset;
    size_t width;
};
constexpr size_t End(Field f) {
    return f.offset + f.width;
}

// Header shared by every packet the host sends.
namespace header {
inline constexpr Field Magic{0, 16};
inline constexpr Field Type{16, 2};
} // namespace header

namespace search_request {
inline constexpr size_t kSize = 64;
inline constexpr Field Magic = header::Magic;
inline constexpr Field Type = header::Type;
inline constexpr Field Reserved1{18, 18};
inline constexpr Field Reserved2{36, 2};
inline constexpr Field Dhcp{38, 1};
inline constexpr Field Address{39, 4};
inline constexpr Field SubnetMask{43, 4};
inline constexpr Field Gateway{47, 4};
inline constexpr Field Dns1{51, 4};
inline constexpr Field Dns2{55, 4};
inline constexpr Field Reserved3{59, 5};
static_assert(End(Type) == Reserved1.offset && End(Reserved1) == Reserved2.offset);
static_assert(End(Reserved2) == Dhcp.offset && End(Dhcp) == Address.offset);
static_assert(End(Address) == SubnetMask.offset && End(SubnetMask) == Gateway.offset);
static_assert(End(Gateway) == Dns1.offset && End(Dns1) == Dns2.offset && End(Dns2) == Reserved3.offset);
static_assert(End(Reserved3) == kSize);
} // namespace search_request

// The device's answer to a search. It carries no magic, and its type stands at offset 32.
namespace search_reply {
inline constexpr size_t kSize = 256;
inline constexpr Field Name{0, 32};
inline constexpr Field Type{32, 2};
inline constexpr Field Mac{34, 18};
inline constexpr Field DeviceTag{52, 2};
inline constexpr Field Ip{54, 16};
inline constexpr Field Brand{70, 32};
inline constexpr Field Model{102, 32};
inline constexpr Field PortText{134, 122};
inline constexpr size_t kPortDigits = 5; // only the first five characters of PortText count
static_assert(End(Name) == Type.offset && End(Type) == Mac.offset && End(Mac) == DeviceTag.offset);
static_assert(End(DeviceTag) == Ip.offset && End(Ip) == Brand.offset && End(Brand) == Model.offset);
static_assert(End(Model) == PortText.offset && End(PortText) == kSize);
} // namespace search_reply

namespace auth_request {
inline constexpr size_t kSize = 128;
inline constexpr Field Magic = header::Magic;
inline constexpr Field Type = header::Type;
inline constexpr Field DeviceTag{18, 2};
inline constexpr Field User{20, 54};
inline constexpr Field Password{74, 54};
static_assert(End(Type) == DeviceTag.offset && End(DeviceTag) == User.offset);
static_assert(End(User) == Password.offset && End(Password) == kSize);
} // namespace auth_request

namespace network_request {
inline constexpr size_t kSize = 128;
inline constexpr Field Magic = header::Magic;
inline constexpr Field Type = header::Type;
inline constexpr Field DeviceTag{18, 2};
inline constexpr Field Dhcp{20, 2};
inline constexpr Field Ip{22, 16};
inline constexpr Field Mask{38, 16};
inline constexpr Field Gateway{54, 16};
inline constexpr Field Dns1{70, 16};
inline constexpr Field Dns2{86, 16};
inline constexpr Field Reserved{102, 26};
inline constexpr uint16_t kDhcpOn = 1;
inline constexpr uint16_t kDhcpOff = 0;
static_assert(End(Type) == DeviceTag.offset && End(DeviceTag) == Dhcp.offset && End(Dhcp) == Ip.offset);
static_assert(End(Ip) == Mask.offset && End(Mask) == Gateway.offset && End(Gateway) == Dns1.offset);
static_assert(End(Dns1) == Dns2.offset && End(Dns2) == Reserved.offset && End(Reserved) == kSize);
} // namespace network_request

// A device's answer to a command: neither magic nor type.
namespace command_reply {
inline constexpr size_t kSize = 128;
inline constexpr Field Code{0, 2};
inline constexpr Field Text{2, 126};
static_assert(End(Code) == Text.offset && End(Text) == kSize);
} // namespace command_reply

// Checked access to a field of a byte image. A field that does not lie wholly inside the bytes
// reads as zero or empty and is never written.
uint16_t ReadU16(std::span<const uint8_t> bytes, Field f);
void WriteU16(std::span<uint8_t> bytes, Field f, uint16_t value);
// The text rule: up to the first NUL, or the whole field when it holds none.
std::string ReadText(std::span<const uint8_t> bytes, Field f);
// Copies the text's bytes (at most the field's width) and zero-fills the rest of the field.
void WriteText(std::span<uint8_t> bytes, Field f, std::string_view text);
void WriteBytes(std::span<uint8_t> bytes, Field f, std::span<const uint8_t> value);

// Packs a dotted IPv4 text into four bytes in dotted order. Fails, leaving `out` untouched, unless
// the text (at most 15 characters) has exactly four non-empty dot-separated parts of at most three
// characters each. Each part is read by the leading-number rule and keeps its low 8 bits.
bool PackIPv4(std::string_view text, std::array<uint8_t, 4>& out);

// The sending adapter's settings that a search request carries.
struct SearchRequestFields {
    int32_t nDhcpEnabled = -1;
    std::string_view address;
    std::string_view subnetMask;
    std::string_view gateway;
    std::string_view dns1;
    std::string_view dns2;
};

// Writes the 64-byte request into `out` when it has room for it; returns the packet length, 64.
size_t EncodeSearchRequest(const SearchRequestFields& adapter, std::span<uint8_t> out);

// A datagram is a search reply when it holds at least 256 bytes with type 111 at offset 32.
// Only the first 256 bytes are ever read.
bool IsSearchReply(std::span<const uint8_t> datagram);

// The web port of a reply's port text: the leading number of its first five characters; 0 gives 80.
int32_t ReadWebPort(std::span<const uint8_t> reply);

} // namespace wipcf
