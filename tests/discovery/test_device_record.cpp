/*
 * Checks how a device record is filled from a 256-byte search reply, and how a table keeps one
 * record for each key. Filled() chains the helpers: ReplyFields supplies the texts, MakeReply
 * writes them at the search_reply offsets and FillFromReply reads them back, so a case sets just
 * the fields it cares about. The record tests cover defaults, text decoding, login limits, updates
 * and network settings. The table tests build on the same records to cover look-up, stable
 * addresses and exact keys.
 */
#include "base/text.h"
#include "discovery/CDeviceTable.h"
#include "discovery/DEVICE_RECORD.h"

#include <gtest/gtest.h>
#include <vector>

using namespace wipcf;

namespace {

struct ReplyFields {
    std::string name = "NVR-1";
    std::string mac = "00:11:22:33:44:55";
    std::string ip = "192.168.1.20";
    std::string brand = "Halvorn";
    std::string model = "HV-16";
    std::string port = "8080";
    uint16_t tag = 0x1234;
};

std::vector<uint8_t> MakeReply(const ReplyFields& f) {
    std::vector<uint8_t> r(256, 0);
    WriteText(r, search_reply::Name, f.name);
    WriteU16(r, search_reply::Type, kTypeSearchReply);
    WriteText(r, search_reply::Mac, f.mac);
    WriteU16(r, search_reply::DeviceTag, f.tag);
    WriteText(r, search_reply::Ip, f.ip);
    WriteText(r, search_reply::Brand, f.brand);
    WriteText(r, search_reply::Model, f.model);
    WriteText(r, search_reply::PortText, f.port);
    return r;
}

DEVICE_RECORD Filled(const ReplyFields& f) {
    DEVICE_RECORD rec;
    rec.FillFromReply(MakeReply(f));
    return rec;
}

} // namespace

TEST(DeviceRecord, BlankDefaults) {
    DEVICE_RECORD rec;
    // With no IP the host part stays empty, yet the port is written out even though 80 is the
    // default for http.
    EXPECT_EQ(rec.MakeWebUrl(), u"http://:80");
    EXPECT_EQ(rec.Http.nPort, 80);
    EXPECT_EQ(rec.Https.nPort, 443);
    EXPECT_EQ(rec.nSource, 0);
    // A blank record reads 0xFFFF, which keeps "never set" apart from the 0 that SetNetConfig
    // stores for DHCP off.
    EXPECT_EQ(rec.GetNetConfigDhcp(), 0xFFFF);
    EXPECT_EQ(rec.Login.nReserved2, 1);
    // Matched with the expected sizes by index. The loop runs over the length of this array, so a
    // block added here needs its size at the same place in the other one, or the loop reads past
    // its end.
    const std::pair<const char*, uint32_t> sizes[] = {{"SearchImage", rec.SearchImage.cbSize},
                                                      {"NameBlock", rec.NameBlock.cbSize},
                                                      {"Status", rec.Status.cbSize},
                                                      {"ExtraBlock", rec.ExtraBlock.cbSize},
                                                      {"Info", rec.Info.cbSize},
                                                      {"Http", rec.Http.cbSize},
                                                      {"SpareBlock", rec.SpareBlock.cbSize},
                                                      {"Login", rec.Login.cbSize},
                                                      {"Reply", rec.Reply.cbSize},
                                                      {"AuthImage", rec.AuthImage.cbSize},
                                                      {"NetConfig", rec.NetConfig.cbSize}};
    const uint32_t expected[] = {64, 132, 128, 258, 598, 8, 148, 68, 256, 128, 128};
    for (size_t i = 0; i < std::size(sizes); ++i)
        EXPECT_EQ(sizes[i].second, expected[i]) << sizes[i].first;
}

TEST(DeviceRecord, FillFromReply) {
    const DEVICE_RECORD rec = Filled({});
    EXPECT_EQ(rec.GetName(), u"NVR-1");
    EXPECT_EQ(rec.GetMac(), u"00:11:22:33:44:55");
    EXPECT_EQ(rec.GetModel(), u"HV-16");
    EXPECT_EQ(rec.GetBrandText(), u"Halvorn");
    EXPECT_EQ(rec.strIp, u"192.168.1.20");
    EXPECT_EQ(rec.MakeWebUrl(), u"http://192.168.1.20:8080");
    // The tag 0x1234 travels low byte first, so its raw bytes are 0x34, 0x12.
    EXPECT_EQ(rec.GetDeviceTag(), (std::array<uint8_t, 2>{0x34, 0x12}));
    EXPECT_EQ(rec.nSource, 1);
    EXPECT_EQ(rec.bLoggedIn, 0);
}

TEST(DeviceRecord, FullWidthNameAndInvalidUtf8) {
    ReplyFields f;
    // Fills the whole field and leaves no zero byte to stop at, so the field width alone has to
    // end the name.
    f.name = std::string(32, 'A');
    // 0xFF cannot start a UTF-8 sequence, and 0xC3 announces a second byte that does not follow,
    // so each gives one replacement character.
    f.model = "M\xFF\xC3";
    const DEVICE_RECORD rec = Filled(f);
    EXPECT_EQ(rec.GetName(), std::u16string(32, u'A')) << "the type bytes after the name are not part of it";
    EXPECT_EQ(rec.GetModel(), u"M\uFFFD\uFFFD");
}

TEST(DeviceRecord, LoginLimits) {
    struct Row {
        const char* name;
        std::u16string text;
        bool ok;
    };
    // The limit counts UTF-8 bytes, not characters: 29 bytes is the longest text accepted. Nine
    // three-byte letters take 27 bytes and fit, ten take 30 and do not.
    const Row rows[] = {
        {"29 ASCII", std::u16string(29, u'u'), true},
        {"30 ASCII", std::u16string(30, u'u'), false},
        {"empty", u"", true},
        {"non-ASCII that fits", u"p\u00E4ssw\u00F6rd", true},
        {"15 two-byte letters: 30 bytes leave no room for the NUL", std::u16string(15, u'\u00E9'), false},
        {"14 two-byte letters", std::u16string(14, u'\u00E9'), true},
        {"10 three-byte letters: 30 bytes", std::u16string(10, u'\u4E2D'), false},
        {"9 three-byte letters", std::u16string(9, u'\u4E2D'), true},
    };
    for (const auto& row : rows) {
        DEVICE_RECORD rec;
        // Starting from a known value shows both outcomes: a refused text leaves "old" in place,
        // while the accepted empty text replaces it.
        ASSERT_TRUE(rec.SetLoginUser(u"old"));
        ASSERT_TRUE(rec.SetLoginPassword(u"old"));
        EXPECT_EQ(rec.SetLoginUser(row.text), row.ok) << row.name;
        EXPECT_EQ(rec.SetLoginPassword(row.text), row.ok) << row.name;
        EXPECT_EQ(rec.GetLoginUser(), row.ok ? row.text : u"old") << row.name;
        EXPECT_EQ(rec.GetLoginPassword(), row.ok ? row.text : u"old") << row.name;
    }
}

TEST(DeviceRecord, UpdateFromKeepsLoginAndFollowsDevice) {
    DEVICE_RECORD kept = Filled({});
    kept.SetLoginUser(u"admin");
    kept.SetLoginPassword(u"secret");
    kept.bLoggedIn = 1;
    ReplyFields moved;
    moved.name = "NVR-renamed";
    moved.ip = "192.168.1.99";
    moved.port = "81";
    const DEVICE_RECORD newer = Filled(moved);
    // The newer record has a blank login and bLoggedIn 0, as replies carry neither. Copying it
    // whole would log the user out, so the update has to take over the device's own data alone.
    kept.UpdateFrom(newer);
    EXPECT_EQ(kept.bLoggedIn, 1);
    EXPECT_EQ(kept.GetLoginUser(), u"admin");
    EXPECT_EQ(kept.GetLoginPassword(), u"secret");
    EXPECT_EQ(kept.GetName(), u"NVR-renamed");
    EXPECT_EQ(kept.strIp, u"192.168.1.99");
    EXPECT_EQ(kept.Http.nPort, 81);
}

TEST(DeviceRecord, NetConfig) {
    DEVICE_RECORD rec;
    ASSERT_TRUE(rec.SetNetConfig(false, "192.168.1.50", "255.255.255.0", "192.168.1.1", "8.8.8.8", ""));
    EXPECT_EQ(rec.GetNetConfigDhcp(), 0);
    EXPECT_EQ(rec.GetNetConfigText(network_request::Ip), "192.168.1.50");
    EXPECT_EQ(rec.GetNetConfigText(network_request::Dns2), "");
    // This call also switches DHCP on, so the flag would no longer read 0 below if it were stored
    // before the address was checked.
    EXPECT_FALSE(rec.SetNetConfig(true, "1234567890123456", "", "", "", ""))
        << "16 bytes leave no terminator";
    EXPECT_EQ(rec.GetNetConfigDhcp(), 0) << "a refused write changes nothing";
}

TEST(DeviceTable, MergeAndFind) {
    CDeviceTable table;
    DEVICE_RECORD* slot = nullptr;
    EXPECT_FALSE(table.Find(u"00:11:22:33:44:55", slot));
    EXPECT_EQ(slot, nullptr) << "a miss leaves the slot untouched";

    table.Merge(u"00:11:22:33:44:55", Filled({}));
    ASSERT_TRUE(table.Find(u"00:11:22:33:44:55", slot));
    // Held across all the merges below, to be compared with the slot found at the end.
    DEVICE_RECORD* first = slot;
    first->SetLoginUser(u"admin");
    first->bLoggedIn = 1;

    // Many more entries must not move the first one: callers keep references.
    for (int i = 0; i < 2000; ++i) {
        ReplyFields f;
        f.mac = "mac-" + std::to_string(i);
        table.Merge(AsciiToUtf16(f.mac), Filled(f));
    }
    ReplyFields again;
    again.ip = "192.168.1.77";
    // The key exists already, so its entry is updated in place: the IP changes, while the login
    // set through the pointer stays.
    table.Merge(u"00:11:22:33:44:55", Filled(again));
    ASSERT_TRUE(table.Find(u"00:11:22:33:44:55", slot));
    EXPECT_EQ(slot, first);
    EXPECT_EQ(slot->strIp, u"192.168.1.77");
    EXPECT_EQ(slot->GetLoginUser(), u"admin");
    EXPECT_EQ(slot->bLoggedIn, 1);
    // Keys are listed in the order of their first merge; merging a key again neither moves nor
    // repeats it.
    EXPECT_EQ(table.Keys().front(), u"00:11:22:33:44:55");
    EXPECT_EQ(table.Size(), table.Keys().size());
}

TEST(DeviceTable, KeysAreExactAndEmptyKeyIsShared) {
    CDeviceTable table;
    table.Merge(u"aa:bb", Filled({}));
    table.Merge(u"AA:BB", Filled({}));
    table.Merge(u"", Filled({}));
    table.Merge(u"", Filled({}));
    EXPECT_EQ(table.Size(), 3u);
    // Four merges leave three entries: keys differing in case stay apart, and the second empty key
    // lands on the entry of the first.
    EXPECT_EQ(table.Keys(), (std::vector<std::u16string>{u"aa:bb", u"AA:BB", u""}));
}
