/*
 * Steers a running main window by environment variables, writes what it shows and how fast it
 * worked to files, and closes it. The constructor reads the settings and hooks up the window; a
 * timer, a row count or the end of a pass then leads to Finish, which acts once. When timing, the
 * search is wrapped so that its workers leave reply times under a lock, while the window's thread
 * notes inserted rows and the paints that follow. TakeArrivals brings the two sides together by a
 * hash of the MAC.
 */
#include "ui/probed/CWindowProbe.h"

#include "discovery/ISearch.h"
#include "support/find_named.h"
#include "ui/main/CMainWindow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QTextStream>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>

namespace {

// An unset variable and an empty one both come back as an empty string, so the isEmpty() tests
// below treat them alike.
QString Env(const char* name) {
    return qEnvironmentVariable(name);
}

// The fallback also stands in for text that is not a whole number or does not fit an int: "12x"
// gives the fallback, "-3" gives -3.
int EnvNumber(const char* name, int fallback) {
    bool ok = false;
    const int value = Env(name).toInt(&ok);
    return ok ? value : fallback;
}

// A resident-set figure of /proc/self/status ("VmRSS", "VmHWM") in KiB; -1 when unreadable.
long StatusKiB(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // True only when the line starts with the key and its colon, so a longer name that begins
        // with the same letters does not match.
        if (line.rfind(key + ":", 0) == 0) {
            // stol skips the blanks after the colon and stops at the unit: "VmRSS:   51234 kB"
            // gives 51234.
            return std::stol(line.substr(key.size() + 1));
        }
    }
    return -1;
}

// Shows each record to the probe on the worker's thread, then hands it on.
class CArrivalTap final : public IObserver {
public:
    CArrivalTap(IObserver* inner, std::function<void(const DEVICE_RECORD&)> onRecord)
        : m_inner(inner), m_onRecord(std::move(onRecord)) {}
    void Notify(DEVICE_RECORD record) override {
        // Has to come before the hand-over: the move below may leave the record without its
        // strings.
        m_onRecord(record);
        m_inner->Notify(std::move(record));
    }

private:
    // Borrowed: whoever registered the observer keeps it alive for as long as the search may
    // notify it.
    IObserver* m_inner;
    std::function<void(const DEVICE_RECORD&)> m_onRecord;
};

// Passes everything to the real search, notes when each pass starts and shows every record to the
// probe before its observer gets it.
class CTimedSearch final : public ISearch {
public:
    CTimedSearch(std::unique_ptr<ISearch> inner, std::function<void()> onStart,
                 std::function<void(const DEVICE_RECORD&)> onRecord)
        : m_onRecord(std::move(onRecord)), m_inner(std::move(inner)), m_onStart(std::move(onStart)) {}
    bool Start() override {
        // Noted before the search starts, so that no reply of the pass can be earlier than its
        // start time.
        m_onStart();
        return m_inner->Start();
    }
    void Stop() override { m_inner->Stop(); }
    void AddObserver(IObserver* observer) override {
        // The inner search keeps a bare pointer to the tap. Holding taps by unique_ptr keeps their
        // addresses fixed when the vector grows.
        m_taps.push_back(std::make_unique<CArrivalTap>(observer, m_onRecord));
        m_inner->AddObserver(m_taps.back().get());
    }
    // Does not call m_onRecord itself: the observers registered with the inner search are the
    // taps, which already show the record to the probe.
    void NotifyObservers(DEVICE_RECORD& record) override { m_inner->NotifyObservers(record); }
    std::u16string GetName() const override { return m_inner->GetName(); }
    int32_t GetThreadCount() const override { return m_inner->GetThreadCount(); }
    bool WaitIdleUntil(std::chrono::steady_clock::time_point deadline, std::stop_token interrupt) override {
        return m_inner->WaitIdleUntil(deadline, std::move(interrupt));
    }
    void SetBrandList(std::vector<std::u16string> brands) override {
        m_inner->SetBrandList(std::move(brands));
    }
    void SetAdapterNames(std::vector<std::string> names) override {
        m_inner->SetAdapterNames(std::move(names));
    }
    PassProblem GetLastPassProblem() const override { return m_inner->GetLastPassProblem(); }
    int32_t GetFailedPassCount() const override { return m_inner->GetFailedPassCount(); }
    HiddenAdapterList GetHiddenAdapters() const override { return m_inner->GetHiddenAdapters(); }
    void SetHiddenSink(HiddenSink sink) override { m_inner->SetHiddenSink(std::move(sink)); }

private:
    // Declared before the search so that they outlive it: its workers call them until it is gone.
    std::function<void(const DEVICE_RECORD&)> m_onRecord;
    std::vector<std::unique_ptr<CArrivalTap>> m_taps;
    std::unique_ptr<ISearch> m_inner;
    std::function<void()> m_onStart;
};

// Now on the steady clock, the one the records' arrival times use. m_clock counts from the probe's
// own start, so its values must not be subtracted from these.
int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

CWindowProbe::CWindowProbe(CMainWindow& window) : QObject(&window), m_window(window) {
    m_clock.start();
    m_rowsPath = Env("TOVANIX_PROBE_ROWS");
    m_sitePath = Env("TOVANIX_PROBE_SITE");
    m_grabPath = Env("TOVANIX_PROBE_GRAB");
    m_statsPath = Env("TOVANIX_PROBE_STATS");
    m_noticePath = Env("TOVANIX_PROBE_NOTICE");
    m_statusPath = Env("TOVANIX_PROBE_STATUS");
    m_cuesPath = Env("TOVANIX_PROBE_CUES");
    if (const QString filter = Env("TOVANIX_PROBE_FILTER"); !filter.isEmpty()) {
        // Runs once the event loop turns, not inside this constructor. The window is the context
        // object, so the call is dropped if the window goes first; the text is captured by value
        // because the local is gone by then.
        QTimer::singleShot(0, &window,
                           [&window, filter] { FindNamed<QLineEdit>(window, "filter")->setText(filter); });
    }
    // "1280x720" splits into two parts and resizes the window; an unset variable splits into one
    // empty part and leaves the size alone.
    if (const QStringList size = Env("TOVANIX_PROBE_SIZE").split(QLatin1Char('x')); size.size() == 2) {
        window.resize(size[0].toInt(), size[1].toInt());
    }
    if (Env("TOVANIX_PROBE_COLUMNS") == QStringLiteral("all")) {
        for (int column = 0; column < kListColumnCount; ++column) {
            window.List().SetShown(column, true);
        }
    }
    if (!m_statusPath.isEmpty()) {
        m_progressPoll.setInterval(20);
        connect(&m_progressPoll, &QTimer::timeout, this, [this] {
            // Once true it stays true: the bar may be hidden again by the time passEnded reads the
            // flag.
            m_sawProgress = m_sawProgress || FindNamed<QProgressBar>(m_window, "progress")->isVisible();
        });
        m_progressPoll.start();
        connect(&window, &CMainWindow::passEnded, this, [this] {
            QFile file(m_statusPath);
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                QTextStream out(&file);
                out << "progress=" << (m_sawProgress ? 1 : 0) << "\n"
                    << "devices=" << FindNamed<QLabel>(m_window, "deviceCount")->text() << "\n"
                    << "foreign=" << FindNamed<QLabel>(m_window, "foreignCount")->text() << "\n"
                    << "message=" << FindNamed<QLabel>(m_window, "statusMessage")->text() << "\n";
            }
            // Queued, not called directly, because Finish closes the window, which is still in the
            // middle of emitting this signal. By then the file above has been flushed and closed.
            QTimer::singleShot(0, this, &CWindowProbe::Finish);
        });
    }
    m_exitRows = EnvNumber("TOVANIX_PROBE_EXIT_ROWS", 0);
    // Here and for the row below, -1 means not asked for, since 0 is a valid column and a valid
    // row.
    m_sortColumn = EnvNumber("TOVANIX_PROBE_SORT", -1);
    m_selectRow = EnvNumber("TOVANIX_PROBE_SELECT", -1);

    const int language = EnvNumber("TOVANIX_PROBE_LANGUAGE", -1);
    if (language >= 0) {
        QTimer::singleShot(0, &window, [&window, language] { window.OnLanguage(language); });
    }
    const int exitMs = EnvNumber("TOVANIX_PROBE_EXIT_MS", -1);
    if (exitMs >= 0) {
        QTimer::singleShot(exitMs, this, &CWindowProbe::Finish);
    }
    if (m_exitRows > 0) {
        // One insertion can bring several rows, hence a threshold and not an exact count. Later
        // insertions get here too, and Finish ignores the repeats.
        connect(window.List().model(), &QAbstractItemModel::rowsInserted, this, [this] {
            if (m_window.List().RowCount() < m_exitRows) {
                return;
            }
            // When timing, the last rows count too: the end waits for the paint that shows them.
            if (m_statsPath.isEmpty()) {
                QTimer::singleShot(0, this, &CWindowProbe::Finish);
            } else {
                m_finishAfterPaint = true;
            }
        });
    }
    if (!m_statsPath.isEmpty()) {
        // Only searches made after this line are timed. The callbacks hold this probe, so it must
        // outlive those searches. The start times have no lock, so Start has to be called on the
        // window's thread; NoteArrival takes its own lock because workers call it.
        window.Seams().makeSearch = [this] {
            return std::make_unique<CTimedSearch>(
                CMainWindow::MakeMulticastSearch(),
                [this] { m_searchStartsNs.push_back(m_clock.nsecsElapsed()); },
                [this](const DEVICE_RECORD& record) { NoteArrival(record); });
        };
        connect(window.List().model(), &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex&, int first, int last) { OnRowsInserted(first, last); });
        // The viewport is watched, not the list itself, because a Qt scroll area receives the
        // paint events of its contents there.
        window.List().viewport()->installEventFilter(this);
        m_heartbeat.setTimerType(Qt::PreciseTimer);
        // The gaps include this interval: an idle event loop reports about 5 ms, not 0, and a
        // handler that blocks for 40 ms reports at least about 40.
        m_heartbeat.setInterval(5);
        connect(&m_heartbeat, &QTimer::timeout, this, &CWindowProbe::OnHeartbeat);
        m_heartbeat.start();
    }
}

void CWindowProbe::OnHeartbeat() {
    const int64_t now = m_clock.nsecsElapsed();
    // Stalls count from the first row on: the start-up before it is not part of a search pass.
    if (m_lastBeatNs >= 0 && !m_rowAddedNs.empty()) {
        m_maxBeatGapNs = std::max(m_maxBeatGapNs, now - m_lastBeatNs);
    }
    // Updated before the first row too, so the first gap counted begins at the latest beat and not
    // at start-up. Beats at 100, 105 and 147 ms with a row present give a maximum of 42.
    m_lastBeatNs = now;
}

void CWindowProbe::NoteArrival(const DEVICE_RECORD& record) {
    // 0 stands for no arrival time. Kept, it would turn the whole steady-clock reading into a
    // latency.
    if (record.nArrivalNs == 0) {
        return;
    }
    std::lock_guard guard(m_arrivalLock);
    m_arrivals.push_back({record.Info.szMac, record.nArrivalNs});
}

// Must run on the window's thread: the lock covers only m_arrivals, not the hash filled below. It
// is const, with mutable members, so that WriteStats can call it.
void CWindowProbe::TakeArrivals() const {
    std::vector<ARRIVAL> taken;
    {
        std::lock_guard guard(m_arrivalLock);
        // The swap holds the lock only for a moment, so workers are not kept waiting during the
        // hashing, and it empties the shared list so that no reply is folded in twice.
        taken.swap(m_arrivals);
    }
    // The first arrival of a device is the one that makes its row.
    for (const ARRIVAL& arrival : taken) {
        // strnlen stops at the array's end if no NUL is found. The bytes hashed must equal the
        // text of the list's MAC column, which eventFilter hashes for its lookup; a different
        // spelling would leave the row untimed.
        const size_t mac = std::hash<std::string_view>{}(
            {arrival.mac.data(), strnlen(arrival.mac.data(), arrival.mac.size())});
        // Later replies of a known device are dropped: with replies noted at 100 and then 160, 100
        // stays.
        if (!m_firstArrivalNs.contains(mac)) {
            m_firstArrivalNs.insert(mac, arrival.ns);
        }
    }
}

// Both ends are inclusive, as in Qt's rowsInserted signal. Rows of one insertion share one time,
// and they wait in m_unpaintedRows for the next paint.
void CWindowProbe::OnRowsInserted(int first, int last) {
    for (int row = first; row <= last; ++row) {
        m_unpaintedRows.push_back(row);
    }
    const int64_t now = m_clock.nsecsElapsed();
    if (static_cast<int>(m_rowAddedNs.size()) < last + 1) {
        // Slots not yet given a time hold -1, which WriteStats skips. With 3 entries and last = 4
        // the vector grows to 5.
        m_rowAddedNs.resize(static_cast<size_t>(last) + 1, -1);
    }
    for (int row = first; row <= last; ++row) {
        m_rowAddedNs[static_cast<size_t>(row)] = now;
    }
}

bool CWindowProbe::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && !m_unpaintedRows.empty() && !m_inPaint && !m_finished) {
        // The list paints itself first (the filter sees the event before the list does), so the
        // time taken is when the new rows are on the screen.
        m_inPaint = true;
        // sendEvent comes back through this filter. With m_inPaint set, that inner call falls
        // through to the base class, so the list paints; without the flag it would recurse without
        // end.
        QCoreApplication::sendEvent(watched, event);
        m_inPaint = false;
        // Read before the bookkeeping below, so that its cost is not counted as latency.
        const int64_t painted = SteadyNs();
        // The tap notes a reply before the window is notified of it, so the arrivals of the
        // waiting rows are already there to collect.
        TakeArrivals();
        for (const int row : m_unpaintedRows) {
            const QByteArray mac = m_window.List().Model().Text(row, ColumnKind::Mac).toUtf8();
            const auto arrived = m_firstArrivalNs.constFind(
                std::hash<std::string_view>{}({mac.constData(), static_cast<size_t>(mac.size())}));
            if (arrived != m_firstArrivalNs.constEnd()) {
                m_replyToPaintNs.push_back(painted - arrived.value());
            }
        }
        m_unpaintedRows.clear();
        NotePaint();
        if (m_finishAfterPaint) {
            // Queued because Finish closes the window, which must not happen while its list is
            // handling a paint event.
            QTimer::singleShot(0, this, &CWindowProbe::Finish);
        }
        // The list has already painted through sendEvent; returning true keeps the event from
        // being delivered a second time.
        return true;
    }
    // Paints with no new rows to show. The inner call made by sendEvent is left out, as the outer
    // call counts that paint itself.
    if (event->type() == QEvent::Paint && !m_inPaint) {
        NotePaint();
    }
    return QObject::eventFilter(watched, event);
}

// Counts paints from the first row until Finish. The first one only sets the starting point:
// paints at 200, 216 and 266 ms give 3 paints and a largest gap of 50. Time in which nothing
// needed painting counts as a gap too.
void CWindowProbe::NotePaint() {
    if (!m_rowAddedNs.empty() && !m_finished) {
        const int64_t now = m_clock.nsecsElapsed();
        if (m_lastPaintNs >= 0) {
            m_maxPaintGapNs = std::max(m_maxPaintGapNs, now - m_lastPaintNs);
        }
        m_lastPaintNs = now;
        ++m_paints;
    }
}

// Sorting and selecting come before the writing, so that the files and the picture show their
// effect; closing comes last, as the writers and the grab read the live window.
void CWindowProbe::Finish() {
    if (m_finished) {
        return;
    }
    // Set before anything else: a second trigger returns above, and paints caused by the sorting
    // and selecting below stay out of the figures.
    m_finished = true;
    m_heartbeat.stop();
    CDeviceListView& list = m_window.List();
    if (m_sortColumn >= 0) {
        // The toggle starts at descending, so two clicks give ascending order.
        list.OnHeaderItemClick(m_sortColumn);
        list.OnHeaderItemClick(m_sortColumn);
    }
    if (m_selectRow >= 0 && m_selectRow < list.RowCount()) {
        list.SelectRow(m_selectRow);
        // Called by hand, since no mouse event is sent that would bring the window to it.
        m_window.OnListClick();
    }
    // First among the writers, so that the memory figures are read before the picture is made.
    WriteStats();
    WriteRows();
    WriteSite();
    WriteCues();
    if (!m_noticePath.isEmpty()) {
        // The notice above the list as shown: empty when it is hidden.
        QFile file(m_noticePath);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            const QLabel* notice = FindNamed<QLabel>(m_window, "hiddenNotice");
            file.write((notice->isVisible() ? notice->text() : QString()).toUtf8());
        }
    }
    if (!m_grabPath.isEmpty()) {
        m_window.grab().save(m_grabPath, "PNG");
    }
    m_window.close();
}

void CWindowProbe::WriteSite() const {
    if (m_sitePath.isEmpty()) {
        return;
    }
    QFile file(m_sitePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return;
    }
    QTextStream out(&file);
    const CDeviceListModel& model = m_window.List().Model();
    for (int row = 0; row < model.RowCount(); ++row) {
        out << model.Text(row, ColumnKind::Site) << '\t' << model.Text(row, ColumnKind::Check) << '\t'
            << model.Text(row, ColumnKind::Ip) << '\t' << model.Text(row, ColumnKind::Mac) << '\n';
    }
    // Written even when the list is empty, so a file without this line was not completed.
    out << "counts=" << FindNamed<QLabel>(m_window, "siteCounts")->text() << '\n';
}

void CWindowProbe::WriteRows() const {
    if (m_rowsPath.isEmpty()) {
        return;
    }
    QFile file(m_rowsPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return;
    }
    QTextStream out(&file);
    const CDeviceListView& list = m_window.List();
    for (int row = 0; row < list.RowCount(); ++row) {
        out << list.Model().Text(row, ColumnKind::No) << '\t' << list.Model().Text(row, ColumnKind::Name)
            << '\t' << list.Model().Text(row, ColumnKind::Ip) << '\t'
            << list.Model().Text(row, ColumnKind::Mac) << '\t' << list.Model().Text(row, ColumnKind::Model)
            << '\n';
    }
}

void CWindowProbe::WriteCues() const {
    if (m_cuesPath.isEmpty()) {
        return;
    }
    QFile file(m_cuesPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return;
    }
    QTextStream out(&file);
    // The widgets' object names serve as the keys in the file too, so renaming a widget changes
    // the output.
    for (const char* name : {"adapterCount", "duplicateMacCount"}) {
        const QLabel* field = FindNamed<QLabel>(m_window, name);
        out << name << '=' << (field->isVisible() ? field->text() : QString()) << '\n';
    }
    const CDeviceListModel& model = m_window.List().Model();
    const int mac = ColumnOf(ColumnKind::Mac);
    for (int row = 0; row < model.RowCount(); ++row) {
        const QModelIndex cell = model.index(row, mac);
        // A row counts as having a cue when its MAC cell has a decoration; the tooltip is read
        // only for those rows.
        if (!model.data(cell, Qt::DecorationRole).isNull()) {
            out << "cue=" << model.Text(row, ColumnKind::Mac) << '\t'
                << model.data(cell, Qt::ToolTipRole)
                       .toString()
                       .split(QLatin1Char('\n'))
                       .mid(1)
                       .join(QLatin1Char(','))
                << '\n';
        }
    }
}

void CWindowProbe::WriteStats() const {
    if (m_statsPath.isEmpty()) {
        return;
    }
    QFile file(m_statsPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return;
    }
    QTextStream out(&file);
    // Nanoseconds to milliseconds with one decimal: 1234567 becomes "1.2".
    const auto ms = [](int64_t ns) { return QString::number(static_cast<double>(ns) / 1e6, 'f', 1); };
    out << "rows=" << m_window.List().RowCount() << '\n';
    out << "rss_kib=" << StatusKiB("VmRSS") << '\n';
    out << "peak_rss_kib=" << StatusKiB("VmHWM") << '\n';
    if (const QString smaps = Env("TOVANIX_PROBE_SMAPS"); !smaps.isEmpty()) {
        std::ifstream in("/proc/self/smaps");
        std::ofstream(smaps.toStdString()) << in.rdbuf();
    }
    out << "max_heartbeat_gap_ms=" << ms(m_maxBeatGapNs) << '\n';
    out << "max_paint_gap_ms=" << ms(m_maxPaintGapNs) << '\n';
    out << "paints=" << m_paints << '\n';
    for (size_t i = 0; i < m_searchStartsNs.size(); ++i) {
        out << "search_start_ms=" << ms(m_searchStartsNs[i]) << '\n';
    }
    // Each row's time in the list after the last search start before it.
    int64_t latest = 0;
    for (size_t row = 0; row < m_rowAddedNs.size(); ++row) {
        if (m_rowAddedNs[row] < 0) {
            continue;
        }
        out << "row_ms=" << ms(m_rowAddedNs[row]) << '\n';
        latest = std::max(latest, m_rowAddedNs[row]);
    }
    // Measured from the first search start, even when more passes followed: starts at 50 and 3000
    // ms with the last row at 3200 ms give 3150.
    if (!m_searchStartsNs.empty() && !m_rowAddedNs.empty()) {
        out << "last_row_after_start_ms=" << ms(latest - m_searchStartsNs.front()) << '\n';
    }
    // How long the replies took to arrive, first to last: the pace the list has to keep.
    TakeArrivals();
    if (!m_firstArrivalNs.isEmpty()) {
        // A QHash iterator yields the value, so these are the earliest and latest first replies,
        // not keys. A single device gives a span of 0.
        const auto [first, last] = std::minmax_element(m_firstArrivalNs.cbegin(), m_firstArrivalNs.cend());
        out << "arrival_span_ms=" << ms(*last - *first) << '\n';
    }
    // From each new device's reply reaching this host to its row painted in the list.
    std::vector<int64_t> latencies = m_replyToPaintNs;
    std::sort(latencies.begin(), latencies.end());
    // Can be lower than rows=, since a row without a known arrival time gets no latency.
    out << "rows_timed=" << latencies.size() << '\n';
    if (!latencies.empty()) {
        // With an even count this is the upper of the two middle values: 10, 20, 30, 40 gives
        // index 2, so 30.
        out << "reply_to_paint_median_ms=" << ms(latencies[latencies.size() / 2]) << '\n';
        out << "reply_to_paint_max_ms=" << ms(latencies.back()) << '\n';
    }
}
