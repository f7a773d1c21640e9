// The main window and the search: each device a search reports becomes, or updates, one list row.
#include "app/CAppContext.h"
#include "app/trace.h"
#include "discovery/CBCMulticastSearch.h"
#include "ui/main/CTovanixDlg.h"

#include <QDateTime>
#include <QPushButton>

namespace {

QString ToQString(const std::u16string& text) {
    return QString::fromStdU16String(text);
}

} // namespace

std::unique_ptr<ISearch> CTovanixDlg::MakeMulticastSearch() {
    auto search = std::make_unique<CBCMulticastSearch>();
    search->SetTraceSink([](const std::u16string& line) { Trace(line); });
    return search;
}

void CTovanixDlg::Notify(DEVICE_RECORD record) {
    m_gate.Run([this, &record] { ApplyNotify(record); });
}

void CTovanixDlg::StartSearch() {
    m_gate.Run([this] { DoStartSearch(); });
}

void CTovanixDlg::ApplyNotify(const DEVICE_RECORD& record) {
    if (!m_pContext || !m_pContext->m_pDeviceTable) {
        return;
    }
    const std::u16string key = record.GetMac();
    m_pContext->m_pDeviceTable->Merge(key, record);
    const QString mac = ToQString(key);
    const QString ip = ToQString(record.strIp);
    const QString name = ToQString(record.GetName());
    const QString model = ToQString(record.GetModel());

    const bool foreign = IsForeign(ip);
    const int row = m_list->FindRowByMac(mac);
    if (row < 0) {
        // Appended at the end even when the list was sorted, numbered after the last row, with all its
        // cells at once: one insertion for the views and the filter, not one change per cell.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        LIST_ROW cells{{CELL_NO, CELL_NAME, CELL_IP, CELL_MAC, CELL_MODEL},
                       {QString::number(m_list->RowCount() + 1), name, ip, mac, model}};
        AppendOptionalCells(cells, record, foreign, now, now);
        const int added = m_list->AddFilledRow(std::move(cells));
        CDeviceListModel::ROW* fresh = m_list->Model().MutableRow(added);
        fresh->firstSeenMs = now;
        fresh->lastSeenMs = now;
        fresh->lastPass = m_nPass;
        m_list->Model().SetCues(added, foreign, false);
        m_foreignRows += foreign ? 1 : 0;
        ScheduleCounts();
        return;
    }
    if (CDeviceListModel::ROW* known = m_list->Model().MutableRow(row)) {
        known->lastPass = m_nPass;
        if (known->bForeign != foreign) {
            m_foreignRows += foreign ? 1 : -1;
            ScheduleCounts();
        }
        // A device that answers again comes back to normal.
        m_list->Model().SetCues(row, foreign, false);
    }
    UpdateOptionalCells(row, record, foreign);
    // Known device: name, address and model change in place; number and MAC stay.
    if (m_list->GetCell(row, CELL_NAME) != name) {
        m_list->SetCell(row, CELL_NAME, name);
    }
    if (m_list->GetCell(row, CELL_IP) != ip) {
        m_list->SetCell(row, CELL_IP, ip);
    }
    if (m_list->GetCell(row, CELL_MODEL) != model) {
        m_list->SetCell(row, CELL_MODEL, model);
    }
}

void CTovanixDlg::ClearRows() {
    m_list->DeleteAllRows();
    m_foreignRows = 0;
    UpdateCounts();
}

void CTovanixDlg::DoStartSearch() {
    if (m_shutDown) {
        return;
    }
    // Watch mode keeps its devices: a pass only adds and refreshes.
    if (!WatchMode()) {
        ClearRows();
    }
    RefreshLocalOctets();
    if (m_readAdapters) {
        m_passAdapters = m_readAdapters();
    }
    if (!m_pSearch) {
        m_pSearch = m_searchFactory ? m_searchFactory() : nullptr;
        if (!m_pSearch) {
            return;
        }
        m_pSearch->SetBrandList(m_pContext ? m_pContext->m_brands : std::vector<std::u16string>{});
        m_pSearch->AddObserver(this);
        if (auto* multicast = dynamic_cast<CMulticastSearch*>(m_pSearch.get())) {
            multicast->SetHiddenSink([this](const HiddenAdapterList& hidden) {
                std::vector<std::string> names;
                for (const HIDDEN_ADAPTER& adapter : hidden) {
                    names.push_back(adapter.name);
                }
                m_gate.Run([this, names] {
                    // Said once per run: a later pass adds nothing the notice does not show already.
                    if (m_hiddenAdapters.empty()) {
                        m_hiddenAdapters = names;
                        ShowHiddenNotice();
                    }
                });
            });
        }
    }
    ++m_nPass;
    if (m_pSearch->Start()) {
        OnPassStarted();
    }
}

void CTovanixDlg::OnSearch() {
    if (!WatchMode()) {
        ClearRows();
    }
    m_btnSearch->setEnabled(false);
    m_searchTimer.start();
    DoStartSearch();
    m_btnSetting->setEnabled(false);
    m_btnConnect->setEnabled(false);
    m_btnBatch->setEnabled(false);
    MenuAction(ID_MENU_BATCH)->setEnabled(false);
}

void CTovanixDlg::OnTimer() {
    m_searchTimer.stop();
    m_btnSearch->setEnabled(true);
}
