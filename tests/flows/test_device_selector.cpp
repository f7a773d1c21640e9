// Selecting a listed device by a loosely written MAC or by the address it answered with.
#include "app/device_selector.h"

#include <gtest/gtest.h>

namespace {

// The MAC texts mix case and separators on purpose, and matches must come back in the row's own
// spelling and in list order.
const std::vector<LISTED_DEVICE> kRows = {
    {u"192.0.2.10", u"02:00:5e:10:00:01"},
    {u"192.0.2.12", u"02:00:5E:10:00:02"},
    {u"192.0.2.12", u"02:00:5e:10:00:03"}, // the same address as the row before
    {u"198.51.100.20", u"02-00-5E-10-00-04"},
    {u"198.51.100.21", u"02-00-5e-10-00-04"}, // a MAC text that differs only in case
    {u"no address", u"odd"},
};

TEST(MatchListedDevices, SelectorsTable) {
    struct Row {
        const char* name;
        std::u16string mac, at;
        std::vector<std::u16string> expectedMacs;
    } const rows[] = {
        {"exact MAC", u"02:00:5e:10:00:01", u"", {u"02:00:5e:10:00:01"}},
        {"upper case MAC", u"02:00:5E:10:00:01", u"", {u"02:00:5e:10:00:01"}},
        {"dashed MAC", u"02-00-5e-10-00-02", u"", {u"02:00:5E:10:00:02"}},
        {"no separators", u"02005e100003", u"", {u"02:00:5e:10:00:03"}},
        {"MAC texts that differ in case are both named",
         u"02:00:5e:10:00:04",
         u"",
         {u"02-00-5E-10-00-04", u"02-00-5e-10-00-04"}},
        {"MAC one digit short", u"02:00:5e:10:00:0", u"", {}},
        {"address", u"", u"192.0.2.10", {u"02:00:5e:10:00:01"}},
        {"address shared by two devices", u"", u"192.0.2.12", {u"02:00:5E:10:00:02", u"02:00:5e:10:00:03"}},
        {"address with a leading zero is another text", u"", u"192.0.2.010", {}},
        {"address of nobody", u"", u"192.0.2.99", {}},
        {"odd address text compares as text", u"", u"no address", {u"odd"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::u16string> macs;
        for (const auto& match : MatchListedDevices(kRows, row.mac, row.at))
            macs.push_back(match.mac);
        EXPECT_EQ(macs, row.expectedMacs);
    }
}

} // namespace
