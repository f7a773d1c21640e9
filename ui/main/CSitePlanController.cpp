/*
 * Holds an opened site plan beside the device list and writes the result of checking it into the
 * list's rows and the status bar. Open parses the file into local variables, replaces the plan
 * held in the members and runs Recheck; PassEnded stores the number of the pass and runs it again.
 * Recheck builds the Missing rows anew, and DeviceAnswered takes single ones away between two
 * checks. m_labels, m_locations and the values of m_entryOfKey all use the index of an entry in
 * m_plan, so these must change together.
 */
#include "ui/main/CSitePlanController.h"

#include "app/device_selector.h"
#include "app/file_read.h"
#include "app/string_ids.h"
#include "app/strings.h"
#include "base/text.h"
#include "ui/common/message_box.h"
#include "ui/main/CDeviceListView.h"
#include "ui/main/CStatusBar.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QSet>
#include <QSettings>
#include <cerrno>
#include <cstring>
#include <malloc.h>

namespace {

// Larger than any site's plan; a bigger file is refused rather than read whole.
constexpr size_t kPlanFileMax = 64u * 1024 * 1024;
const QString kSettingsKey = QStringLiteral("site/plan");

QString Text(uint16_t id) {
    return QString::fromStdU16String(UiString(id));
}

// Inserts and lookups must both go through MacKey, or two spellings of one MAC would not meet in
// the hashes.
QString KeyOf(const QString& mac) {
    return QString::fromStdU16String(MacKey(mac.toStdU16String()));
}

} // namespace

// The reset handler only zeroes the count: the model has dropped the rows itself, and a count left
// above zero would make MissingRows report rows that are gone.
CSitePlanController::CSitePlanController(QWidget& owner, CDeviceListView& list, CStatusBar& statusBar,
                                         RecordLookup lookup)
    : QObject(&owner), m_owner(owner), m_list(list), m_statusBar(statusBar), m_lookup(std::move(lookup)) {
    // A new search empties the list, Missing rows and all.
    connect(&m_list.Model(), &QAbstractItemModel::modelReset, this, [this] { m_missingRows = 0; });
}

// Changes no member, so a file can be tried without touching the open plan; on false, error holds
// the text to show.
bool CSitePlanController::Read(const QString& path, std::vector<BATCH_ENTRY>& plan, QString& error) const {
    std::string text;
    if (!ReadRegularFile(QFile::encodeName(path).toStdString(), kPlanFileMax, text)) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    std::string fault;
    if (!ParsePlanCsv(text, plan, fault)) {
        error = QString::fromStdString(fault);
        return false;
    }
    return true;
}

bool CSitePlanController::Open(const QString& path) {
    std::vector<BATCH_ENTRY> plan;
    QString error;
    if (!Read(path, plan, error)) {
        // Both texts go into one arg call, so a path that itself contains a percent mark and a
        // digit is not filled in a second time.
        ShowMessage(&m_owner, IDS_SITE_PLAN_ERROR, Text(IDS_SITE_PLAN_ERROR).arg(path, error));
        return false;
    }
    m_plan = std::move(plan);
    m_path = path;
    m_open = true;
    m_labels.clear();
    m_locations.clear();
    m_entryOfKey.clear();
    m_entryOfKey.reserve(static_cast<qsizetype>(m_plan.size()));
    m_labels.reserve(m_plan.size());
    m_locations.reserve(m_plan.size());
    for (size_t i = 0; i < m_plan.size(); ++i) {
        // The texts live on as the rows' shared QStrings only; the check does not read them.
        m_labels.push_back(QString::fromStdU16String(m_plan[i].label));
        m_locations.push_back(QString::fromStdU16String(m_plan[i].location));
        // Swapping with an empty temporary gives the text's memory back; clear() would keep the
        // capacity.
        std::u16string().swap(m_plan[i].label);
        std::u16string().swap(m_plan[i].location);
        // An insert for a key already there replaces its index, so of two entries with one key the
        // later would be found.
        m_entryOfKey.insert(QString::fromStdU16String(MacKey(m_plan[i].mac)), i);
    }
    Remember();
    m_list.SetPlanOpen(true);
    Recheck();
    // Sent last, so that a slot finds the new plan in place and checked.
    emit openChanged(true);
    return true;
}

void CSitePlanController::Close() {
    if (!m_open) {
        return;
    }
    // Goes false before the calls below, because Remember and ShowCounts read it: the first then
    // removes the stored path, the second takes the counts off the status bar.
    m_open = false;
    m_path.clear();
    m_plan.clear();
    m_labels.clear();
    m_locations.clear();
    m_entryOfKey.clear();
    m_counts = {};
    RemoveMissingRows();
    m_list.Model().ChangeEach([](DEVICE_ROW& row) {
        row.label.clear();
        row.location.clear();
        row.check = -1;
    });
    m_list.SetPlanOpen(false);
    Remember();
    ShowCounts();
    emit openChanged(false);
}

void CSitePlanController::OnOpenMenu() {
    const QString start = m_path.isEmpty() ? QString() : QFileInfo(m_path).absolutePath();
    const QString path = QFileDialog::getOpenFileName(&m_owner, QString(), start, Text(IDS_SITE_PLAN_FILES));
    if (!path.isEmpty()) {
        Open(path);
    }
}

// The pointer goes into m_plan, so it must not be kept across an Open or Close.
const BATCH_ENTRY* CSitePlanController::EntryFor(const QString& mac) const {
    const auto found = m_entryOfKey.constFind(KeyOf(mac));
    return found == m_entryOfKey.constEnd() ? nullptr : &m_plan[found.value()];
}

void CSitePlanController::UseSettings(QSettings* settings) {
    m_settings = settings;
    if (!m_settings) {
        return;
    }
    const QString path = m_settings->value(kSettingsKey).toString();
    if (path.isEmpty()) {
        return;
    }
    // A trial read, since Open reports a failure in a message box; a plan that reads well is read
    // a second time by Open.
    std::vector<BATCH_ENTRY> plan;
    QString error;
    if (!Read(path, plan, error)) {
        // Said where it does not stop the start; the path is kept for a later start.
        m_statusBar.ShowNotice(Text(IDS_SITE_PLAN_ERROR).arg(path, error));
        return;
    }
    Open(path);
}

void CSitePlanController::Remember() {
    if (!m_settings) {
        return;
    }
    if (m_open) {
        m_settings->setValue(kSettingsKey, m_path);
    } else {
        m_settings->remove(kSettingsKey);
    }
}

void CSitePlanController::PassEnded(int pass) {
    // Stored even while no plan is open, so that a plan opened later is checked at once against
    // this pass.
    m_lastPass = pass;
    if (m_open) {
        Recheck();
    }
}

void CSitePlanController::DeviceAnswered(const QString& mac) {
    if (m_missingRows == 0) {
        return;
    }
    const QString key = KeyOf(mac);
    if (!m_entryOfKey.contains(key)) {
        return;
    }
    // The test for missing spares the device's own row, which has the same key.
    m_missingRows -= m_list.Model().RemoveIf(
        [&key](const DEVICE_ROW& row) { return row.missing && KeyOf(row.mac) == key; });
}

void CSitePlanController::RemoveMissingRows() {
    if (m_missingRows > 0) {
        m_list.Model().RemoveIf([](const DEVICE_ROW& row) { return row.missing; });
    }
    m_missingRows = 0;
}

// Works in three steps: collect the devices that answered in the last pass, write each listed
// row's label and check, then add rows for planned devices that have none.
void CSitePlanController::Recheck() {
    // The old Missing rows must go first: their keys would otherwise land in listedKeys and keep
    // the new ones from being added.
    RemoveMissingRows();
    CDeviceListModel& model = m_list.Model();
    if (m_lastPass < 0) {
        // No pass has ended yet: the rows show their labels, and nothing is checked.
        model.ChangeEach([this](DEVICE_ROW& row) {
            const auto found = m_entryOfKey.constFind(KeyOf(row.mac));
            const bool planned = found != m_entryOfKey.constEnd();
            row.label = planned ? m_labels[found.value()] : QString();
            row.location = planned ? m_locations[found.value()] : QString();
            row.check = -1;
        });
        ShowCounts();
        return;
    }

    std::vector<const DEVICE_RECORD*> pass;
    for (int row = 0; row < model.RowCount(); ++row) {
        const DEVICE_ROW& listed = *model.Row(row);
        // With m_lastPass at 3, a row last seen in pass 2 is left out here, though it stays in the
        // list.
        if (listed.lastPass == m_lastPass) {
            if (const DEVICE_RECORD* record = m_lookup ? m_lookup(listed.mac) : nullptr) {
                pass.push_back(record);
            }
        }
    }
    const SITE_CHECK check = CheckSite(m_plan, pass);
    m_counts = check.counts;
    // The state of each MAC key; an entry's row index tells its label.
    struct STATE {
        qint8 state;
        qsizetype entry; // -1 for an unexpected device
    };
    QHash<QString, STATE> stateOfKey;
    stateOfKey.reserve(static_cast<qsizetype>(check.rows.size()));
    for (const SITE_ROW& row : check.rows) {
        // The entry points into m_plan, so the subtraction gives its index: a pointer to m_plan[4]
        // gives 4, which picks m_labels[4].
        const qsizetype entry = row.entry ? row.entry - m_plan.data() : -1;
        stateOfKey.insert(QString::fromStdU16String(MacKey(SiteRowMac(row))),
                          {static_cast<qint8>(row.state), entry});
    }
    // Filled while the rows are changed and read afterwards, when the Missing rows are made.
    QSet<QString> listedKeys;
    listedKeys.reserve(model.RowCount());
    model.ChangeEach([&](DEVICE_ROW& row) {
        const QString key = KeyOf(row.mac);
        listedKeys.insert(key);
        const auto found = stateOfKey.constFind(key);
        if (found == stateOfKey.constEnd()) {
            // A device of an earlier pass that the plan does not name: nothing to say of it now.
            row.label.clear();
            row.location.clear();
            row.check = -1;
            return;
        }
        // An unexpected device has -1 here: it gets its check state but an empty label and
        // location.
        const qsizetype entry = found.value().entry;
        row.label = entry >= 0 ? m_labels[static_cast<size_t>(entry)] : QString();
        row.location = entry >= 0 ? m_locations[static_cast<size_t>(entry)] : QString();
        row.check = found.value().state;
    });

    std::vector<DEVICE_ROW> missing;
    for (const SITE_ROW& row : check.rows) {
        // A planned device still listed from an earlier pass was marked Missing in its own row
        // above; a second row would show it twice.
        if (row.state != SiteState::Missing ||
            listedKeys.contains(QString::fromStdU16String(MacKey(row.entry->mac)))) {
            continue;
        }
        const size_t entry = static_cast<size_t>(row.entry - m_plan.data());
        DEVICE_ROW planned;
        planned.mac = QString::fromStdU16String(row.entry->mac);
        planned.ip = QString::fromStdU16String(PlannedIpText(row));
        planned.label = m_labels[entry];
        planned.location = m_locations[entry];
        planned.check = static_cast<qint8>(SiteState::Missing);
        planned.missing = true;
        planned.lastPass = m_lastPass; // never greyed by watch mode: it has a look of its own
        missing.push_back(std::move(planned));
    }
    // Counted before the move, after which the vector's size can no longer be relied on.
    m_missingRows = static_cast<int>(missing.size());
    m_list.AddRows(std::move(missing));
    ShowCounts();
    // The check's tables of a large site are gone again: their pages go back to the system rather
    // than staying in the window's resident set until the next pass.
    malloc_trim(0);
}

void CSitePlanController::ShowCounts() {
    // The status bar copies the counts, so the pointer is needed only during the call.
    m_statusBar.SetSiteCounts(m_open && m_lastPass >= 0 ? &m_counts : nullptr);
}
