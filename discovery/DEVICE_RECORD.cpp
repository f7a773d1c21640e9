/*
 * Moves data between the packet images and the typed fields of a device record, and draws the
 * memory of records made with new from one shared pool. A search reply is first copied into the
 * record, and the name, MAC, brand, address and port are then decoded from that copy; some getters
 * decode the kept copy again on each call. A later record of the same device is merged in field by
 * field. The setters for login and network texts check lengths before they write, so a refused
 * value leaves the old one in place.
 */
#include "discovery/DEVICE_RECORD.h"

#include "base/slot_pool.h"
#include "base/text.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kMaxLoginUnits = 29;

// A text may fill its field to the last byte with no NUL behind it; find then returns the end and
// the whole array is the text.
template <size_t N> std::string TextOf(const std::array<char, N>& field) {
    const auto end = std::find(field.begin(), field.end(), '\0');
    return std::string(field.begin(), end);
}

// Clearing the field first leaves no tail of a longer earlier text. A text of N bytes or more is
// cut at N and gets no terminator, so read such fields through TextOf.
template <size_t N> void StoreText(std::array<char, N>& field, std::string_view text) {
    field.fill('\0');
    std::memcpy(field.data(), text.data(), std::min(text.size(), N));
}

template <size_t N> bool StoreLoginText(std::array<char, N>& field, std::u16string_view text) {
    if (text.size() > kMaxLoginUnits)
        return false;
    // The unit count alone is not enough, because a unit can take up to three bytes in UTF-8: 15
    // two-byte letters pass the first test, but their 30 bytes and the NUL need 31 and are refused
    // by a 30-byte field.
    const std::string bytes = Utf16ToUtf8(text);
    if (bytes.size() + 1 > N)
        return false;
    StoreText(field, bytes);
    return true;
}

// Writes the lowest byte first whatever the host's byte order: 60 becomes 3C 00 00 00 and -1
// becomes four FF bytes.
void PutInt32(std::span<uint8_t> bytes, size_t offset, int32_t value) {
    const auto u = static_cast<uint32_t>(value);
    for (size_t i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<uint8_t>(u >> (8 * i));
}

} // namespace

namespace {

// Never destroyed: a record may be freed during the program's exit, after static destructors ran.
CSlotPool& RecordPool() {
    static auto* pool = new CSlotPool(sizeof(DEVICE_RECORD));
    return *pool;
}

} // namespace

void* DEVICE_RECORD::operator new(std::size_t size, const std::nothrow_t&) noexcept {
    // The pool's slots fit exactly this type, so a derived type of another size goes to the global
    // heap. operator delete must make the same test, or a block would go back to the wrong
    // allocator.
    if (size != sizeof(DEVICE_RECORD))
        return ::operator new(size, std::nothrow);
    return RecordPool().Take();
}

void* DEVICE_RECORD::operator new(std::size_t size) {
    void* record = operator new(size, std::nothrow);
    if (!record)
        throw std::bad_alloc();
    return record;
}

void DEVICE_RECORD::operator delete(void* record, std::size_t size) noexcept {
    if (size != sizeof(DEVICE_RECORD))
        ::operator delete(record);
    else
        RecordPool().Give(record);
}

DEVICE_RECORD::DEVICE_RECORD() {
    // The reserved spare block keeps its documented defaults: -1 first, the inner size 60 before
    // its two 30-byte texts.
    PutInt32(SpareBlock.span(), 0, -1);
    // In the 148-byte block this is offset 84: the size takes bytes 84 to 87 and the 60 bytes it
    // counts run to the block's end.
    PutInt32(SpareBlock.span(), SpareBlock.bytes.size() - 64, 60);
    wipcf::WriteU16(NetConfig.span(), wipcf::network_request::Dhcp, 0xFFFF);
}

void DEVICE_RECORD::FillFromReply(std::span<const uint8_t> reply) {
    namespace L = wipcf::search_reply;
    // Zeroing first means that a reply shorter than the image ends in zeros, not in bytes of an
    // earlier reply.
    Reply.bytes.fill(0);
    std::copy_n(reply.begin(), std::min(reply.size(), L::kSize), Reply.bytes.begin());
    StoreText(NameBlock.szName, wipcf::ReadText(Reply.span(), L::Name));
    StoreText(Info.szMac, wipcf::ReadText(Reply.span(), L::Mac));
    const std::string brand = wipcf::ReadText(Reply.span(), L::Brand);
    StoreText(Info.szBrand, brand);
    StoreText(szBrandText, brand);
    strIp = Utf8ToUtf16(wipcf::ReadText(Reply.span(), L::Ip));
    Http.nPort = wipcf::ReadWebPort(Reply.span());
    nSource = 1;
    bLoggedIn = 0;
}

void DEVICE_RECORD::UpdateFrom(const DEVICE_RECORD& newer) {
    NameBlock.nValid = newer.NameBlock.nValid;
    NameBlock.szName = newer.NameBlock.szName;
    Status.bytes = newer.Status.bytes;
    Info.szReserved1 = newer.Info.szReserved1;
    Info.szReserved2 = newer.Info.szReserved2;
    Info.szMac = newer.Info.szMac;
    Info.szReserved3 = newer.Info.szReserved3;
    Info.szReserved4 = newer.Info.szReserved4;
    Info.szBrand = newer.Info.szBrand;
    Info.szReserved5 = newer.Info.szReserved5;
    Reply.bytes = newer.Reply.bytes;
    NetConfig.bytes = newer.NetConfig.bytes;
    Http.bEnabled = newer.Http.bEnabled;
    Http.nPort = newer.Http.nPort;
    Https.bEnabled = newer.Https.bEnabled;
    Https.nPort = newer.Https.nPort;
    strIp = newer.strIp;
    // Adapter, time and round describe one arrival and move together. A newer record that knows
    // neither adapter nor time leaves the earlier arrival whole.
    if (!newer.strArrivalAdapter.empty() || newer.nArrivalNs != 0) {
        strArrivalAdapter = newer.strArrivalAdapter;
        nArrivalNs = newer.nArrivalNs;
        nArrivalRound = newer.nArrivalRound;
    }
    SearchImage.bytes = newer.SearchImage.bytes;
    AuthImage.bytes = newer.AuthImage.bytes;
    // Both are merged with OR because a record fresh from FillFromReply has bLoggedIn 0; plain
    // assignment would forget a login at the next search reply.
    nSource |= newer.nSource;
    bLoggedIn |= newer.bLoggedIn;
}

std::u16string DEVICE_RECORD::MakeWebUrl() const {
    return u"http://" + strIp + u":" + AsciiToUtf16(std::to_string(Http.nPort));
}

bool DEVICE_RECORD::SetLoginUser(std::u16string_view user) {
    return StoreLoginText(Login.szUser, user);
}
bool DEVICE_RECORD::SetLoginPassword(std::u16string_view password) {
    return StoreLoginText(Login.szPassword, password);
}
std::u16string DEVICE_RECORD::GetLoginUser() const {
    return Utf8ToUtf16(TextOf(Login.szUser));
}
std::u16string DEVICE_RECORD::GetLoginPassword() const {
    return Utf8ToUtf16(TextOf(Login.szPassword));
}

std::u16string DEVICE_RECORD::GetName() const {
    return Utf8ToUtf16(TextOf(NameBlock.szName));
}
// Decoded from the kept reply, not from Info.szMac, so a change to that field alone does not show
// here.
std::u16string DEVICE_RECORD::GetMac() const {
    return Utf8ToUtf16(GetReplyText(wipcf::search_reply::Mac));
}
std::u16string DEVICE_RECORD::GetModel() const {
    return Utf8ToUtf16(GetReplyText(wipcf::search_reply::Model));
}
std::u16string DEVICE_RECORD::GetBrandText() const {
    return Utf8ToUtf16(TextOf(szBrandText));
}

std::array<uint8_t, 2> DEVICE_RECORD::GetDeviceTag() const {
    const auto off = wipcf::search_reply::DeviceTag.offset;
    return {Reply.bytes[off], Reply.bytes[off + 1]};
}

std::string DEVICE_RECORD::GetReplyText(wipcf::Field f) const {
    return wipcf::ReadText(Reply.span(), f);
}

uint16_t DEVICE_RECORD::GetNetConfigDhcp() const {
    return wipcf::ReadU16(NetConfig.span(), wipcf::network_request::Dhcp);
}

std::string DEVICE_RECORD::GetNetConfigText(wipcf::Field f) const {
    return wipcf::ReadText(NetConfig.span(), f);
}

bool DEVICE_RECORD::SetNetConfig(bool dhcp, std::string_view ip, std::string_view mask,
                                 std::string_view gateway, std::string_view dns1, std::string_view dns2) {
    namespace L = wipcf::network_request;
    const std::pair<wipcf::Field, std::string_view> texts[] = {
        {L::Ip, ip}, {L::Mask, mask}, {L::Gateway, gateway}, {L::Dns1, dns1}, {L::Dns2, dns2}};
    for (const auto& [field, text] : texts)
        if (text.size() >= field.width)
            return false;
    wipcf::WriteU16(NetConfig.span(), L::Dhcp, dhcp ? L::kDhcpOn : L::kDhcpOff);
    for (const auto& [field, text] : texts)
        wipcf::WriteText(NetConfig.span(), field, text);
    return true;
}
