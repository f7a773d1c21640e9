// Times typed on the command line: ISO 8601 forms with and without an offset, in a time zone that is
// not UTC so that local time shows, and the texts that are refused.
#include "app/time_text.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

namespace {

class TimeText : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
    }
    void TearDown() override {
        unsetenv("TZ");
        tzset();
    }
};

constexpr int64_t kMidnightUtc = 1797379200000; // 2026-12-16T00:00:00Z

TEST_F(TimeText, ReadsDatesAndTimesLocalUnlessOffset) {
    struct CASE {
        const char* text;
        int64_t ms;
    } const cases[] = {
        {"2026-12-16", kMidnightUtc - 3600000},        // local midnight, UTC+1 in winter
        {"2026-12-16T08:30", kMidnightUtc + 27000000}, // 08:30 local is 07:30 UTC
        {"2026-12-16 08:30:15", kMidnightUtc + 27015000},
        {"2026-12-16T08:30:15.250", kMidnightUtc + 27015000},
        {"2026-12-16T00:00:00Z", kMidnightUtc},
        {"2026-12-16T01:30:00+01:30", kMidnightUtc},
        {"2026-12-16T01:00+0100", kMidnightUtc},
        {"2026-12-15T19:00-05", kMidnightUtc},
        {"2026-07-01", 1782856800000}, // summer: UTC+2
        {"2028-02-29", 1835391600000},
    };
    for (const CASE& c : cases) {
        int64_t ms = 0;
        EXPECT_TRUE(ParseTimeText(c.text, ms)) << c.text;
        EXPECT_EQ(ms, c.ms) << c.text;
    }
}

TEST_F(TimeText, RefusesWhatIsNoTime) {
    for (const char* text :
         {"", "today", "2026-12", "2026-13-01", "2026-02-29", "2026-12-32", "2026-12-16T24:00",
          "2026-12-16T08:60", "2026-12-16T08", "2026-12-16T08:30:61", "2026-12-16T08:30:15.",
          "2026-12-16T08:30+25", "2026-12-16T08:30Z ", "2026-12-16x", "16.12.2026", "2026-1-6"}) {
        int64_t ms = 7;
        EXPECT_FALSE(ParseTimeText(text, ms)) << text;
        EXPECT_EQ(ms, 7) << text;
    }
}

} // namespace
