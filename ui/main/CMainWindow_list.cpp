// The main window and the search: each device a search reports becomes, or updates, one list row.
#include "app/CAppContext.h"
#include "app/trace.h"
#include "discovery/CDeviceSearch.h"
#include "ui/main/CAdapterChoice.h"
#include "ui/main/CDuplicateMacs.h"
#include "ui/main/CMainWindow.h"

#include <QAction>
#include <QDateTime>
#include <QThread>
#include <memory>
#include <utility>

namespace {

QString ToQString(const std::u16string& text) {
    return QString::fromStdU16String(text);
}

} // namespace

std::unique_ptr<ISearch> CMainWindow::MakeMulticastSearch() {
    auto search = std::make_unique<CDeviceSearch>();
    search->SetTraceSink([](const std::u16string& line) { Trace(line); });
    return search;
}

void CMainWindow::Notify(DEVICE_RECORD record) {
    // Made here, on the worker: a new device's table entry is this very record, so the window's
    // thread neither copies it nor pays for its memory.
    auto owned = std::make_unique<DEVICE_RECORD>(std::move(record));
    if (QThread::currentThread() == thread()) {
        m_inbox.PutHere(std::move(owned));
        ApplyInbox(-1);
        return;
    }
    // The worker goes back to its socket at once: the window takes the inbox when it gets to it.
    if (m_inbox.PutFromWorker(std::move(owned)) == CDeviceInbox::Put::LookDue) {
        m_gate.Post([this] { ApplyInbox(kApplyBudgetMs); });
    }
}

void CMainWindow::StartSearch() {
    m_gate.Run([this] { DoStartSearch(); });
}

void CMainWindow::ApplyInbox(int budgetMs) {
    if (m_gate.IsClosed()) {
        return;
    }
    FRESH_ROWS fresh;
    const CDeviceInbox::LOOK look = m_inbox.Take(
        budgetMs, [this, &fresh](CDeviceInbox::Device device) { ApplyNotify(std::move(device), fresh); });
    AddFreshRows(fresh);
    if (look.again) {
        m_inboxTimer.start(0); // after the repaint and input queued now
    } else if (look.applied) {
        m_inboxTimer.start(kInboxSettleMs);
    }
}

void CMainWindow::AddFreshRows(FRESH_ROWS& fresh) {
    if (fresh.rows.empty()) {
        return;
    }
    int foreign = 0;
    for (const DEVICE_ROW& row : fresh.rows) {
        foreign += row.foreign ? 1 : 0;
    }
    m_list->AddRows(std::move(fresh.rows));
    fresh.rows.clear();
    fresh.macs.clear();
    m_foreignRows += foreign;
    ShowCounts(true);
}

DEVICE_ROW CMainWindow::RowOf(const DEVICE_RECORD& record, qint64 now) const {
    DEVICE_ROW row;
    row.name = ToQString(record.GetName());
    row.ip = ToQString(record.strIp);
    row.mac = ToQString(record.GetMac());
    row.model = m_rowTexts.Shared(ToQString(record.GetModel()));
    row.brand = m_rowTexts.Shared(ToQString(record.GetBrandText()));
    row.port = record.Http.nPort;
    row.foreign = IsForeign(record);
    if (record.strArrivalAdapter.empty()) {
        row.adapter = AdapterFor(row.ip);
    } else {
        if (record.strArrivalAdapter != m_rowTexts.lastName) {
            m_rowTexts.lastName = record.strArrivalAdapter;
            m_rowTexts.lastNameText = ToQString(record.strArrivalAdapter);
        }
        row.adapter = m_rowTexts.lastNameText;
    }
    row.adapterKind = AdapterKindText(row.adapter);
    row.duplicateCue = m_duplicates->CueText(row.mac);
    row.firstSeenMs = now;
    row.lastSeenMs = now;
    row.lastPass = m_nPass;
    return row;
}

void CMainWindow::ApplyNotify(std::unique_ptr<DEVICE_RECORD> owned, FRESH_ROWS& fresh) {
    if (!m_pContext || !m_pContext->m_pDeviceTable || !owned) {
        return;
    }
    const std::u16string key = owned->GetMac();
    m_duplicates->Add(*owned);
    DEVICE_ROW seen = RowOf(*owned, QDateTime::currentMSecsSinceEpoch());
    CDeviceListModel& rows = m_list->Model();
    m_site->DeviceAnswered(seen.mac);
    int row = rows.FindRowByMac(seen.mac);
    if (row < 0 && fresh.macs.contains(seen.mac)) {
        // The device answered twice in one slice: its new row goes in first, then changes in place.
        AddFreshRows(fresh);
        row = rows.FindRowByMac(seen.mac);
    }
    if (row < 0) {
        // Appended at the end even when the list was sorted, numbered after the last row, whole:
        // the views and the filter hear of a slice's new rows once.
        fresh.macs.insert(seen.mac);
        fresh.rows.push_back(std::move(seen));
        m_pContext->m_pDeviceTable->Merge(key, std::move(owned));
        return;
    }
    if (rows.Row(row)->foreign != seen.foreign) {
        m_foreignRows += seen.foreign ? 1 : -1;
        ShowCounts(true);
    }
    // A known device changes in place and comes back to normal if it was greyed; its number and
    // the time it was first seen stay.
    rows.Change(row, [&seen](DEVICE_ROW& known) {
        seen.number = known.number;
        seen.firstSeenMs = known.firstSeenMs;
        known = std::move(seen);
    });
    m_pContext->m_pDeviceTable->Merge(key, std::move(owned));
}

void CMainWindow::ClearRows() {
    m_list->Model().Clear();
    m_foreignRows = 0;
    ShowCounts(false);
}

void CMainWindow::DoStartSearch() {
    if (m_shutDown) {
        return;
    }
    // Watch mode keeps its devices: a pass only adds and refreshes.
    if (!WatchMode()) {
        ClearRows();
    }
    RefreshLocalOctets();
    if (m_seams.readAdapters) {
        m_passAdapters = m_seams.readAdapters();
    }
    m_rowTexts.Clear();
    // A chosen adapter that has gone leaves the choice here, before the pass: never a search on
    // nothing.
    m_adapterChoice->Refresh(m_passAdapters);
    m_duplicates->Clear();
    if (!m_pSearch) {
        m_pSearch = m_windowSeams.makeSearch ? m_windowSeams.makeSearch() : nullptr;
        if (!m_pSearch) {
            return;
        }
        m_pSearch->SetBrandList(m_pContext ? m_pContext->m_brands : std::vector<std::u16string>{});
        m_pSearch->AddObserver(this);
        m_pSearch->SetHiddenSink([this](const HiddenAdapterList& hidden) {
            std::vector<std::string> names;
            for (const HIDDEN_ADAPTER& adapter : hidden) {
                names.push_back(adapter.name);
            }
            m_gate.Run([this, names] { m_statusBar->ShowHiddenAdapters(names); });
        });
    }
    m_pSearch->SetAdapterNames(m_adapterChoice->Chosen());
    ++m_nPass;
    if (m_pSearch->Start()) {
        OnPassStarted();
    }
}

void CMainWindow::OnSearch() {
    if (!WatchMode()) {
        ClearRows();
    }
    m_actions.search->setEnabled(false);
    m_searchTimer.start();
    DoStartSearch();
    m_actions.setting->setEnabled(false);
    m_actions.connect->setEnabled(false);
    m_actions.batch->setEnabled(false);
}

void CMainWindow::OnTimer() {
    m_searchTimer.stop();
    m_actions.search->setEnabled(true);
}
