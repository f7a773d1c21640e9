/*
 * Turns the rows of one search pass into an ordered report carrying this computer's host name;
 * title, times and changes are left for the caller to fill.
 */
#include "ui/report/report_of_pass.h"

#include "base/ipv4_address.h"

#include <QString>
#include <QSysInfo>
#include <algorithm>
#include <tuple>

SITE_REPORT ReportOfPass(std::vector<EXPORT_ROW> devices, std::vector<REPORT_ADAPTER> adapters) {
    SITE_REPORT report;
    report.host = QSysInfo::machineHostName().toStdString();
    report.adapters = std::move(adapters);
    const auto key = [](const EXPORT_ROW& row) {
        Octets octets{};
        const bool address = ParseStrictOctets(std::string_view(row.ip), octets);
        return std::make_tuple(!address, address ? OctetsToNumber(octets) : 0u,
                               address ? std::string() : row.ip);
    };
    // Stable, so rows with the same address keep their incoming order.
    std::stable_sort(devices.begin(), devices.end(),
                     [&key](const EXPORT_ROW& a, const EXPORT_ROW& b) { return key(a) < key(b); });
    report.devices.reserve(devices.size());
    for (EXPORT_ROW& row : devices) {
        REPORT_DEVICE device;
        device.seen = std::move(row);
        report.devices.push_back(std::move(device));
    }
    return report;
}
