// The site plan in the main window: File > Open site plan... and Close site plan, the plan's path
// remembered across runs, and the plan checked against the latest completed pass. The list shows
// the check in its Site and Check columns and gives every planned device that has no row one of its
// own (a Missing row, keyed by the plan's MAC); the status bar shows the counts. A device counts as
// seen only when it answered in that pass: in watch mode the rows of earlier passes stay listed, and
// a planned one among them reads Missing.
#pragma once

#include "app/batch_plan.h"
#include "app/site_check.h"
#include "discovery/DEVICE_RECORD.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <array>
#include <functional>
#include <vector>

class CDeviceListView;
class CStatusBar;
class QSettings;
class QWidget;

class CSitePlanController : public QObject {
    Q_OBJECT
public:
    // The device that a row of this MAC stands for (the window's device table); null when unknown.
    using RecordLookup = std::function<const DEVICE_RECORD*(const QString& mac)>;

    CSitePlanController(QWidget& owner, CDeviceListView& list, CStatusBar& statusBar, RecordLookup lookup);

    // Reads the plan file and, when it is a whole plan, makes it the open one (and the remembered
    // one) and checks it. Otherwise a message names the file and the fault (line and field) and the
    // plan open before stays open.
    bool Open(const QString& path);
    void Close();
    // File > Open site plan...: a file dialog, then Open.
    void OnOpenMenu();

    bool IsOpen() const { return m_open; }
    const QString& Path() const { return m_path; }
    // The entries as read, less their labels and locations (the rows hold those).
    const std::vector<BATCH_ENTRY>& Plan() const { return m_plan; }
    // The plan's entry for the MAC (letter case and separators ignored); null when none.
    const BATCH_ENTRY* EntryFor(const QString& mac) const;
    // The check's counts, by SiteState; all zero before the first completed pass.
    const std::array<size_t, kSiteStateCount>& Counts() const { return m_counts; }
    // Rows of planned devices not seen: rows of the list that are no device.
    int MissingRows() const { return m_missingRows; }

    // The plan remembered in these settings is opened again (one that can no longer be read is said
    // in the status bar); Open and Close write there from now on.
    void UseSettings(QSettings* settings);

    // The pass numbered `pass` has ended: the plan is checked against the rows that answered in it.
    void PassEnded(int pass);
    // A device answered: the Missing row of its MAC goes, and its own row takes its place.
    void DeviceAnswered(const QString& mac);

signals:
    // A plan was opened or closed.
    void openChanged(bool open);

private:
    bool Read(const QString& path, std::vector<BATCH_ENTRY>& plan, QString& error) const;
    void Recheck();
    void RemoveMissingRows();
    void ShowCounts();
    void Remember();

    QWidget& m_owner;
    CDeviceListView& m_list;
    CStatusBar& m_statusBar;
    RecordLookup m_lookup;
    QSettings* m_settings = nullptr;

    bool m_open = false;
    QString m_path;
    std::vector<BATCH_ENTRY> m_plan;
    // Per entry, the texts every row of the device shares.
    std::vector<QString> m_labels;
    std::vector<QString> m_locations;
    QHash<QString, size_t> m_entryOfKey; // MAC key -> entry
    int m_lastPass = -1;                 // the latest completed pass; -1 before the first
    std::array<size_t, kSiteStateCount> m_counts{};
    int m_missingRows = 0;
};
