// Hooks for tests, screenshots and benchmarks of the running program, switched on by environment
// variables and inert when none is set. They read the window through its widgets, never by pixel.
//
//   TOVANIX_PROBE_LANGUAGE=<code>  choose this language from the menu once the window is up
//   TOVANIX_PROBE_EXIT_MS=<ms>     end the program this long after the window came up
//   TOVANIX_PROBE_EXIT_ROWS=<n>    ... or as soon as the list holds n rows (with the stats: as
//                                  soon as they are painted)
//   TOVANIX_PROBE_SORT=<column>    at the end, click this column's header twice (ascending order)
//   TOVANIX_PROBE_SELECT=<row>     at the end, select and click this row
//   TOVANIX_PROBE_ROWS=<file>      at the end, write the rows: one per line, cells tab-separated
//   TOVANIX_PROBE_SITE=<file>      at the end, write each row's site label, check, address and MAC
//                                  (tab-separated), then the status bar's site counts
//   TOVANIX_PROBE_GRAB=<file.png>  at the end, save a picture of the window
//   TOVANIX_PROBE_STATS=<file>     timing and memory figures for the benchmark, "key=value" lines,
//                                  among them each new device's time from the arrival of its reply
//                                  to its row painted in the list
//   TOVANIX_PROBE_SMAPS=<file>     with the stats, a copy of /proc/self/smaps: where the memory is
//   TOVANIX_PROBE_NOTICE=<file>    at the end, write the hidden-adapter notice (empty when hidden)
//   TOVANIX_PROBE_COLUMNS=all      show every optional column from the start
//   TOVANIX_PROBE_SIZE=<w>x<h>     resize the window to this many pixels once it is built
//   TOVANIX_PROBE_FILTER=<text>    type this into the filter box once the window is up
//   TOVANIX_PROBE_CUES=<file>      at the end, write the adapter and duplicate-MAC fields of the
//                                  status bar (adapterCount=, duplicateMacCount=; empty when
//                                  hidden) and a line "cue=MAC<TAB>addresses" per row with a cue
//   TOVANIX_PROBE_STATUS=<file>    when the first pass ends, write what the status bar showed and
//                                  end: progress=1 when the progress bar was seen during the pass,
//                                  then devices=, foreign=, message= with the texts of its fields
#pragma once

#include "discovery/DEVICE_RECORD.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

class CMainWindow;

class CWindowProbe : public QObject {
    Q_OBJECT
public:
    explicit CWindowProbe(CMainWindow& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Finish();
    void OnHeartbeat();
    void OnRowsInserted(int first, int last);
    // On a search worker: notes when a device's reply arrived.
    void NoteArrival(const DEVICE_RECORD& record);
    void NotePaint();
    void WriteRows() const;
    void WriteSite() const;
    void WriteCues() const;
    void WriteStats() const;

    CMainWindow& m_window;
    bool m_finished = false;
    int m_exitRows = 0;
    bool m_finishAfterPaint = false; // the list holds the rows; end once they are painted
    QString m_rowsPath;
    QString m_sitePath;
    QString m_grabPath;
    QString m_statsPath;
    QString m_noticePath;
    QString m_statusPath;
    QString m_cuesPath;
    bool m_sawProgress = false;
    QTimer m_progressPoll;
    int m_sortColumn = -1;
    int m_selectRow = -1;

    // Benchmark figures, all on one monotonic clock started with the probe.
    QElapsedTimer m_clock;
    QTimer m_heartbeat;
    int64_t m_lastBeatNs = -1;
    int64_t m_maxBeatGapNs = 0;
    int64_t m_lastPaintNs = -1;
    int64_t m_maxPaintGapNs = 0;
    int64_t m_paints = 0;
    std::vector<int64_t> m_searchStartsNs;
    std::vector<int64_t> m_rowAddedNs; // by row index; rows are only appended while measuring
    // Replies as the search's workers saw them (MAC bytes, steady-clock time): a copy and nothing
    // else on the worker, so that the measuring does not slow what it measures. The window's thread
    // folds them into MAC -> time of the device's first reply.
    struct ARRIVAL {
        std::array<char, 32> mac;
        int64_t ns;
    };
    void TakeArrivals() const;
    mutable std::mutex m_arrivalLock;
    mutable std::vector<ARRIVAL> m_arrivals;
    // Keyed by a hash of the MAC's bytes: the probe's own memory counts in the figure it reports.
    mutable QHash<size_t, int64_t> m_firstArrivalNs;
    std::vector<int> m_unpaintedRows; // rows added since the list was last painted
    std::vector<int64_t> m_replyToPaintNs;
    bool m_inPaint = false;
};
