#include "app/site_report.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

bool LocalTime(int64_t msSinceEpoch, std::tm& local) {
    const std::time_t seconds = static_cast<std::time_t>(msSinceEpoch / 1000);
    return ::localtime_r(&seconds, &local) != nullptr;
}

} // namespace

std::string IsoLocal(int64_t msSinceEpoch) {
    std::tm local{};
    if (msSinceEpoch == 0 || !LocalTime(msSinceEpoch, local))
        return {};
    char text[40];
    const size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    // Offsets stay within a day, so hours and minutes take two digits each.
    const int offset = static_cast<int>(std::labs(local.tm_gmtoff) / 60 % (24 * 60));
    char zone[16];
    std::snprintf(zone, sizeof zone, "%c%02d:%02d", local.tm_gmtoff < 0 ? '-' : '+', offset / 60,
                  offset % 60);
    return std::string(text, length) + zone;
}

std::string LocalDisplayTime(int64_t msSinceEpoch) {
    std::tm local{};
    if (msSinceEpoch == 0 || !LocalTime(msSinceEpoch, local))
        return {};
    char text[32];
    return std::string(text, std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local));
}
