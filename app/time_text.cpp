/*
 * Turns date and time text into milliseconds since the epoch, and time points into UTC text.
 * Parsing walks the text once with a shared index that each helper moves forward only when its
 * piece matches, so the first mismatch ends the parse. Whatever remains after the date and time
 * must be an offset; if nothing remains, the fields are taken as local time. Both output formats
 * go through one formatter and differ only in their pattern.
 */
#include "app/time_text.h"

#include <cstdio>
#include <ctime>

namespace {

// Reads exactly `digits` decimal digits at `at`, advancing it.
bool Number(std::string_view text, size_t& at, size_t digits, int& out) {
    // Checking the whole width first lets the loop index without a bounds test.
    if (text.size() < at + digits)
        return false;
    out = 0;
    for (size_t i = 0; i < digits; ++i) {
        const char c = text[at + i];
        if (c < '0' || c > '9')
            return false;
        out = out * 10 + (c - '0');
    }
    at += digits;
    return true;
}

bool Expect(std::string_view text, size_t& at, char c) {
    if (at >= text.size() || text[at] != c)
        return false;
    ++at;
    return true;
}

// The month must already be within 1 to 12, since it indexes the table. Century years are leap
// only when divisible by 400: 2000 has a 29 February, 1900 does not.
int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// The offset from UTC in seconds: "Z", "+HH", "+HH:MM" or "+HHMM" (or '-'); the text must end there.
bool Offset(std::string_view text, size_t at, long& seconds) {
    if (at + 1 == text.size() && text[at] == 'Z') {
        seconds = 0;
        return true;
    }
    if (at >= text.size() || (text[at] != '+' && text[at] != '-'))
        return false;
    const long sign = text[at] == '-' ? -1 : 1;
    ++at;
    int hours = 0, minutes = 0;
    if (!Number(text, at, 2, hours) || hours > 23)
        return false;
    if (at < text.size()) {
        if (text[at] == ':')
            ++at;
        if (!Number(text, at, 2, minutes) || minutes > 59 || at != text.size())
            return false;
    }
    // The sign covers hours and minutes together: "-05:30" gives -(18000 + 1800) = -19800.
    seconds = sign * (hours * 3600L + minutes * 60L);
    return true;
}

std::string FormatUtc(std::chrono::system_clock::time_point at, const char* pattern) {
    const auto ms = std::chrono::floor<std::chrono::milliseconds>(at.time_since_epoch()).count();
    // Integer division truncates toward zero, so times before 1970 need the -999 to round down.
    // For ms = -1 this gives second -1, and the remainder is -1 + 1000 = 999, never negative.
    const std::time_t seconds = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[40];
    std::snprintf(text, sizeof text, pattern, utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour,
                  utc.tm_min, utc.tm_sec, static_cast<int>(ms - int64_t(seconds) * 1000));
    return text;
}

} // namespace

std::string FormatUtcTime(std::chrono::system_clock::time_point at) {
    return FormatUtc(at, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ");
}

std::string FormatUtcStamp(std::chrono::system_clock::time_point at) {
    return FormatUtc(at, "%04d%02d%02dT%02d%02d%02d.%03dZ");
}

bool ParseTimeText(std::string_view text, int64_t& msSinceEpoch) {
    size_t at = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // The order matters: the month's range is tested before DaysInMonth uses it.
    if (!Number(text, at, 4, year) || !Expect(text, at, '-') || !Number(text, at, 2, month) ||
        !Expect(text, at, '-') || !Number(text, at, 2, day) || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month))
        return false;
    if (at < text.size() && (text[at] == 'T' || text[at] == ' ')) {
        ++at;
        if (!Number(text, at, 2, hour) || !Expect(text, at, ':') || !Number(text, at, 2, minute) ||
            hour > 23 || minute > 59)
            return false;
        if (at < text.size() && text[at] == ':') {
            ++at;
            if (!Number(text, at, 2, second) || second > 59)
                return false;
            // The fraction is skipped, not rounded, but a separator needs at least one digit after
            // it.
            if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
                const size_t start = ++at;
                while (at < text.size() && text[at] >= '0' && text[at] <= '9')
                    ++at;
                if (at == start)
                    return false;
            }
        }
    }
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    std::time_t seconds = 0;
    if (at == text.size()) {
        // -1 lets mktime work out whether daylight saving time applies on that date.
        fields.tm_isdst = -1;
        seconds = std::mktime(&fields);
    } else {
        long offset = 0;
        if (!Offset(text, at, offset))
            return false;
        // The fields are read as UTC and the offset is then taken away: 08:30+01:00 becomes 07:30
        // UTC. A date followed directly by an offset also comes here, with midnight as its time.
        seconds = ::timegm(&fields) - offset;
    }
    msSinceEpoch = static_cast<int64_t>(seconds) * 1000;
    return true;
}
