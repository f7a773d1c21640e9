// The site report saved as a PDF from its dialog, on the offscreen platform, at 1,000 and 10,000
// devices (or the counts given as arguments): the time from Save to the finished file, in wall-clock
// and in the process's processor time (the layout runs on a worker, so the thread's own time would
// miss it), and the longest the window's event loop went without a turn meanwhile.
//   target: 1,000 devices under 10 s, the event loop never held for long
#include "app/site_report.h"
#include "ui/report/CReportDlg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>

namespace {

double ProcessCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

REPORT_SOURCE Devices(int count) {
    REPORT_SOURCE source;
    for (int no = 1; no <= count; ++no) {
        EXPORT_ROW row;
        row.no = no;
        row.name = "Recorder " + std::to_string(no);
        row.ip = "10." + std::to_string(no / 65536) + "." + std::to_string(no / 256 % 256) + "." +
                 std::to_string(no % 256);
        char mac[18];
        std::snprintf(mac, sizeof mac, "00:1a:2b:%02x:%02x:%02x", (no >> 16) & 0xff, (no >> 8) & 0xff,
                      no & 0xff);
        row.mac = mac;
        row.model = "NVR-16P";
        row.brand = "Acme";
        row.port = 80;
        row.adapter = "eth0";
        row.firstSeenMs = row.lastSeenMs = 1'800'000'000'000;
        source.devices.push_back(std::move(row));
    }
    source.adapters.push_back({"eth0", "10.0.0.250", "255.0.0.0"});
    return source;
}

void Measure(int count) {
    CReportDlg dialog(Devices(count));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("report.pdf"));

    // A timer that wants a turn every 10 ms: the widest gap between its turns is the event loop's stall.
    QElapsedTimer sinceTick;
    qint64 widestGapMs = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout,
                     [&] { widestGapMs = std::max(widestGapMs, sinceTick.restart()); });

    QSignalSpy finished(&dialog, &CReportDlg::saveFinished);
    const double cpuBefore = ProcessCpuMs();
    QElapsedTimer wall;
    wall.start();
    sinceTick.start();
    ticker.start();
    dialog.SaveTo(path);
    finished.wait(600000);
    ticker.stop();
    const double wallMs = static_cast<double>(wall.elapsed());
    const double cpuMs = ProcessCpuMs() - cpuBefore;
    const bool saved = !finished.isEmpty() && finished.first().first().toBool();
    std::printf(
        "%6d devices: %s, %9.0f ms wall, %9.0f ms processor, %5lld KB, event loop held at most %lld ms\n",
        count, saved ? "saved" : "FAILED", wallMs, cpuMs,
        static_cast<long long>(QFileInfo(path).size() / 1024), static_cast<long long>(widestGapMs));
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) {
        counts.push_back(std::stoi(argv[i]));
    }
    if (counts.empty()) {
        counts = {1000, 10000};
    }
    for (const int count : counts) {
        Measure(count);
    }
    return 0;
}
