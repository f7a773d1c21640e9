// Undo's values and refusals: what a journal entry's `before` gives back, what must be added, and
// when an undo would overwrite a later change or a device that has moved since.
#include "app/undo.h"

#include <gtest/gtest.h>

namespace {

// Two table-driven tests check the values an undo would write and the conditions under which it
// may go ahead. The first hands UndoValues a recorded `before` together with an optional mask and
// gateway, then compares the resulting settings and the flags for what is still missing. The
// second lays four entries out from oldest to newest and asks IsNewestChange and
// ShowsChangedAddress about them by index, so the order of the entries decides the expected
// answers. Entry sets the id, MAC and `after` of an entry and leaves `before` at its default,
// which the second test does not look at.
JOURNAL_ENTRY Entry(const std::string& id, const std::string& mac, JOURNAL_SETTINGS after) {
    JOURNAL_ENTRY entry;
    entry.id = id;
    entry.mac = mac;
    entry.after = std::move(after);
    return entry;
}

const JOURNAL_SETTINGS kStaticAfter{"static", "198.51.100.7", "255.255.255.0", "198.51.100.1", "", "", {}};
// No address is recorded after a change to DHCP, so there is nothing to compare a seen address
// with; the "seen at all" row rests on this.
const JOURNAL_SETTINGS kDhcpAfter{"dhcp", {}, {}, {}, {}, {}, "nvr"};

TEST(UndoValues, GiveBackTheOldSettingsAndNameWhatIsMissing) {
    const Octets mask{255, 255, 0, 0}, gateway{192, 0, 2, 254};
    struct Case {
        const char* name;
        JOURNAL_SETTINGS before;
        std::optional<Octets> mask, gateway;
        bool dhcp, needsIp, needsMask, needsGateway;
        Octets wantMask, wantGateway;
    } cases[] = {
        {"read by web, static",
         {"static", "192.0.2.10", "255.255.255.0", "192.0.2.1", "192.0.2.53", "", "front"},
         {},
         {},
         false,
         false,
         false,
         false,
         {255, 255, 255, 0},
         {192, 0, 2, 1}},
        {"read by web, no gateway: one is asked for",
         {"static", "192.0.2.10", "255.255.255.0", "0.0.0.0", {}, {}, {}},
         {},
         {},
         false,
         false,
         false,
         true,
         {255, 255, 255, 0},
         {}},
        {"read by web, dhcp needs nothing",
         {"dhcp", "192.0.2.10", {}, {}, {}, {}, "front"},
         {},
         {},
         true,
         false,
         false,
         false,
         {},
         {}},
        {"moved by multicast: only the address",
         {{}, "192.0.2.10", {}, {}, {}, {}, {}},
         {},
         {},
         false,
         false,
         true,
         true,
         {},
         {}},
        {"moved by multicast, mask given",
         {{}, "192.0.2.10", {}, {}, {}, {}, {}},
         mask,
         {},
         false,
         false,
         false,
         true,
         mask,
         {}},
        {"moved by multicast, both given",
         {{}, "192.0.2.10", {}, {}, {}, {}, {}},
         mask,
         gateway,
         false,
         false,
         false,
         false,
         mask,
         gateway},
        {"options replace the entry's",
         {"static", "192.0.2.10", "255.255.255.0", "192.0.2.1", {}, {}, {}},
         mask,
         gateway,
         false,
         false,
         false,
         false,
         mask,
         gateway},
        {"no address at all",
         {{}, {}, {}, {}, {}, {}, {}},
         mask,
         gateway,
         false,
         true,
         false,
         false,
         mask,
         gateway},
        {"an address that is not one",
         {"static", "192.0.2.x", "255.255.255.0", "192.0.2.1", {}, {}, {}},
         {},
         {},
         false,
         true,
         false,
         false,
         {255, 255, 255, 0},
         {192, 0, 2, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const UNDO_VALUES undo = UndoValues(c.before, c.mask, c.gateway);
        EXPECT_EQ(undo.values.dhcp, c.dhcp);
        EXPECT_EQ(undo.needsIp, c.needsIp);
        EXPECT_EQ(undo.needsMask, c.needsMask);
        EXPECT_EQ(undo.needsGateway, c.needsGateway);
        EXPECT_EQ(undo.Complete(), !c.needsIp && !c.needsMask && !c.needsGateway);
        EXPECT_EQ(undo.values.mask, c.wantMask);
        EXPECT_EQ(undo.values.gateway, c.wantGateway);
        // This follows from the field being set: "front" makes the name known, a row with an unset
        // name does not.
        EXPECT_EQ(undo.hostNameKnown, c.before.hostname.has_value());
    }
    // The table leaves out the address, the DNS servers and the host name, so one complete entry
    // is checked for them here.
    const UNDO_VALUES full =
        UndoValues({"static", "192.0.2.10", "255.255.255.0", "192.0.2.1", "192.0.2.53", "", "front"}, {}, {});
    EXPECT_EQ(full.values.ip, (Octets{192, 0, 2, 10}));
    EXPECT_EQ(full.values.dns1, (Octets{192, 0, 2, 53}));
    EXPECT_EQ(full.values.dns2, (Octets{0, 0, 0, 0})); // empty: none
    EXPECT_EQ(full.values.hostName, u"front");
}

TEST(UndoRefusal, OnlyTheNewestChangeOfADeviceAndOnlyWhereItWasPut) {
    // a1 and a2 are one device, so a1 is no longer the newest. b1 and b2 differ in the last byte
    // of the MAC and are separate devices, so b1 stays the newest for its own.
    const std::vector<JOURNAL_ENTRY> journal = {
        Entry("a1", "00:11:22:33:44:55", kStaticAfter),
        Entry("b1", "00:11:22:33:44:66", kStaticAfter),
        Entry("a2", "00-11-22-33-44-55", kDhcpAfter), // the same device, written another way
        Entry("b2", "00:11:22:33:44:77", kStaticAfter),
    };
    struct Case {
        const char* name;
        size_t entry;
        std::u16string seenIp;
        bool newest, there;
    } cases[] = {
        {"a later change of the device", 0, u"198.51.100.7", false, true},
        {"newest, at the address it was given", 1, u"198.51.100.7", true, true},
        {"newest, elsewhere since", 1, u"198.51.100.8", true, false},
        {"the same address written with a leading zero is another text", 1, u"198.51.100.07", true, false},
        {"a change to DHCP: seen at all", 2, u"203.0.113.9", true, true},
        {"the last entry", 3, u"198.51.100.7", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsNewestChange(journal, journal[c.entry]), c.newest);
        // The two answers are independent: the first row shows the right address yet has been
        // superseded, while "elsewhere since" is the newest change but shows .8 instead of .7.
        EXPECT_EQ(ShowsChangedAddress(journal[c.entry], c.seenIp), c.there);
    }
}

} // namespace
