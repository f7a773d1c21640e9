// Times that a user types on the command line, and the times the change journal writes.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

// ISO 8601: a date ("2026-12-16", midnight), or a date and time ("2026-12-16T08:30",
// "2026-12-16T08:30:15", a space in place of the 'T', seconds with a fraction ignored), with an
// optional offset ("Z", "+01:00", "+0100", "-05"). Without an offset the time is local. False for
// anything else, including days and times that do not exist (2026-02-30, 24:00).
bool ParseTimeText(std::string_view text, int64_t& msSinceEpoch);

// "2026-12-16T11:06:35.123Z": UTC with milliseconds, so that lines written within a second still sort.
std::string FormatUtcTime(std::chrono::system_clock::time_point at);
// "20261216T110635.123Z": the same without separators, for file names.
std::string FormatUtcStamp(std::chrono::system_clock::time_point at);
