// The device list's own operations on 10,000 rows, on the offscreen platform: a filter keystroke,
// a header-click sort of each column, and an export of every row to CSV, then to JSON. Prints the
// slowest time of each over a few repetitions, in wall-clock and in the thread's processor time.
//   targets: filter 30 ms, sort 50 ms, export 300 ms
#include "app/device_export.h"
#include "ui/main/CDeviceListView.h"
#include "ui/main/list_columns.h"
#include "ui/main/list_export.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <numeric>

namespace {

constexpr int kRows = 10000;

// The time this thread spent on the processor, so that a figure taken while other programs share
// the machine's cores still says what the operation costs. The wall-clock time is printed beside it.
double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The slowest of several timings of one operation, in wall-clock and in processor time.
struct SLOWEST {
    double wallMs = 0, cpuMs = 0;
    QElapsedTimer clock;
    double cpuStart = 0;
    void Start() {
        cpuStart = ThreadCpuMs();
        clock.start();
    }
    void Stop() {
        wallMs = std::max(wallMs, static_cast<double>(clock.nsecsElapsed()) / 1e6);
        cpuMs = std::max(cpuMs, ThreadCpuMs() - cpuStart);
    }
};
constexpr int kRepeats = 5;

void Fill(CDeviceListView& list) {
    std::vector<DEVICE_ROW> rows(kRows);
    for (int i = 0; i < kRows; ++i) {
        DEVICE_ROW& row = rows[static_cast<size_t>(i)];
        row.name = QStringLiteral("NVR ") + QString::number(i);
        row.ip = QStringLiteral("192.0.%1.%2").arg(i / 250).arg(i % 250 + 1);
        row.mac = QStringLiteral("02:00:5e:%1:%2:%3")
                      .arg((i >> 16) & 255, 2, 16, QLatin1Char('0'))
                      .arg((i >> 8) & 255, 2, 16, QLatin1Char('0'))
                      .arg(i & 255, 2, 16, QLatin1Char('0'));
        row.model = QStringLiteral("HN-%1").arg(i % 37);
        row.brand = QStringLiteral("Halvorn NVR");
        row.port = 80 + i % 3;
        row.adapter = QStringLiteral("eth0");
        row.firstSeenMs = 1797375909000;
        row.lastSeenMs = 1797375909000 + (i % 60) * 1000;
    }
    list.AddRows(std::move(rows));
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    CDeviceListView list;
    for (int c = 0; c < kListColumnCount; ++c) {
        list.SetShown(c, true);
    }
    list.resize(1000, 600);
    list.show();
    Fill(list);
    QApplication::processEvents();

    SLOWEST filter;
    const QString typed = QStringLiteral("nvr 12");
    for (int r = 0; r < kRepeats; ++r) {
        for (int k = 1; k <= typed.size(); ++k) { // one keystroke at a time, as typed
            filter.Start();
            list.Filter().SetFilterText(typed.left(k));
            QApplication::processEvents();
            filter.Stop();
        }
        list.Filter().SetFilterText(QString());
    }
    SLOWEST sort;
    for (int r = 0; r < kRepeats; ++r) {
        for (int c = 0; c < kListColumnCount; ++c) {
            sort.Start();
            list.OnHeaderItemClick(c);
            QApplication::processEvents();
            sort.Stop();
        }
    }
    // Each export gathers the rows as the window does and writes one format: the target is per export.
    SLOWEST exports[2];
    size_t bytes[2] = {0, 0};
    for (int r = 0; r < kRepeats; ++r) {
        for (int format = 0; format < 2; ++format) {
            exports[format].Start();
            std::vector<int> all(static_cast<size_t>(list.RowCount()));
            std::iota(all.begin(), all.end(), 0);
            const std::vector<EXPORT_ROW> rows = ExportRows(list.Model(), all, nullptr);
            bytes[format] = (format == 0 ? WriteCsv(rows) : WriteJson(rows)).size();
            exports[format].Stop();
        }
    }
    std::printf("list_ops: %d rows, slowest of %d      wall     cpu\n", kRows, kRepeats);
    std::printf("filter keystroke  %7.1f %7.1f ms  (target 30)\n", filter.wallMs, filter.cpuMs);
    std::printf("sort one column   %7.1f %7.1f ms  (target 50)\n", sort.wallMs, sort.cpuMs);
    std::printf("export CSV        %7.1f %7.1f ms  (target 300, %zu bytes)\n", exports[0].wallMs,
                exports[0].cpuMs, bytes[0]);
    std::printf("export JSON       %7.1f %7.1f ms  (target 300, %zu bytes)\n", exports[1].wallMs,
                exports[1].cpuMs, bytes[1]);
    return 0;
}
