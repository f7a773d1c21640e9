/*
 * Works out on which adapters the kernel's reverse-path filter may swallow foreign answers, and
 * words the commands that help. Settings and routes are read afresh from /proc, with no cache. One
 * look at the route table serves a whole search for hidden adapters, while the filter is read for
 * each adapter without a capture. An unreadable setting is -1, which does not count as hiding.
 */
#include "discovery/reverse_path.h"

#include "discovery/CCaptureSession.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

int ReadSetting(const std::string& path) {
    std::ifstream in(path);
    int value = -1;
    if (!(in >> value))
        return -1;
    return value;
}

// The name becomes one folder of a /proc path, so a slash or a dot entry, which would lead
// elsewhere, is refused.
bool ValidName(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

} // namespace

int EffectiveRpFilter(const std::string& adapter) {
    if (!ValidName(adapter))
        return -1;
    const int all = ReadSetting("/proc/sys/net/ipv4/conf/all/rp_filter");
    const int own = ReadSetting("/proc/sys/net/ipv4/conf/" + adapter + "/rp_filter");
    // The maximum alone would mask a failed read: 1 and -1 would give 1.
    if (all < 0 || own < 0)
        return -1;
    return std::max(all, own);
}

bool HasDefaultRoute() {
    // Columns: Iface Destination Gateway Flags RefCnt Use Metric Mask ...; addresses in hex.
    std::ifstream in("/proc/net/route");
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string iface, destination, gateway, flags, refcnt, use, metric, mask;
        if (fields >> iface >> destination >> gateway >> flags >> refcnt >> use >> metric >> mask &&
            destination == "00000000" && mask == "00000000")
            return true;
    }
    return false;
}

bool RpFilterHidesForeign(int rpFilter, bool defaultRoute) {
    return rpFilter == 1 || (rpFilter == 2 && !defaultRoute);
}

HiddenAdapterList FindHiddenAdapters(const std::vector<std::string>& adapters,
                                     const std::vector<std::string>& captured) {
    HiddenAdapterList hidden;
    const bool defaultRoute = HasDefaultRoute();
    for (const std::string& name : adapters) {
        if (std::find(captured.begin(), captured.end(), name) != captured.end())
            continue;
        const int value = EffectiveRpFilter(name);
        if (RpFilterHidesForeign(value, defaultRoute))
            hidden.push_back({name, value});
    }
    return hidden;
}

std::string SetcapCommand() {
    std::string helper = CCaptureSession::FindHelper();
    // realpath allocates its result, hence the free; when it fails, the path found is used as it
    // is.
    if (char* real = helper.empty() ? nullptr : realpath(helper.c_str(), nullptr)) {
        helper = real;
        free(real);
    }
    if (helper.empty())
        helper = "/usr/libexec/tovanix/tovanix-capture";
    return "sudo setcap cap_net_raw+ep " + helper;
}

std::string SysctlCommand(const std::string& adapter) {
    // The effective value is the larger of the two, so both must be 0; the other adapters then keep
    // their own settings.
    return "sudo sysctl -w net.ipv4.conf.all.rp_filter=0 net.ipv4.conf." + adapter + ".rp_filter=0";
}
