// The main window's part of the batch of address changes: the selected rows in the order shown
// (with the open site plan's entries for them), the "Assign addresses..." dialog over them, and the
// fresh search that confirms the new addresses.
#include "app/CAppContext.h"
#include "app/network_settings.h"
#include "ui/common/message_box.h"
#include "ui/main/CDuplicateMacs.h"
#include "ui/main/CMainWindow.h"

#include <QPushButton>

BATCH_SOURCE CMainWindow::BatchSource() {
    BATCH_SOURCE source;
    if (!m_pContext || !m_pContext->m_pDeviceTable) {
        return source;
    }
    const auto recordOf = [this](int row, DEVICE_RECORD& out) {
        // A planned device that was not seen is no device to act on.
        const DEVICE_ROW* listed = m_list->Model().Row(row);
        DEVICE_RECORD* record = nullptr;
        if (listed->missing || !m_pContext->m_pDeviceTable->Find(listed->mac.toStdU16String(), record) ||
            !record)
            return false;
        out = *record;
        return true;
    };
    source.planOpen = m_site->IsOpen();
    for (const int row : m_list->SelectedRowsInViewOrder()) {
        DEVICE_RECORD record;
        if (!recordOf(row, record))
            continue;
        source.devices.push_back(record);
        if (const BATCH_ENTRY* entry = m_site->EntryFor(QString::fromStdU16String(record.GetMac())))
            source.planned.push_back(*entry);
    }
    // Every row, the filtered-out ones too: their addresses are taken as well.
    for (int row = 0; row < m_list->RowCount(); ++row) {
        DEVICE_RECORD record;
        if (recordOf(row, record))
            source.pass.push_back(record);
    }
    if (m_seams.readAdapters) {
        for (const RAW_ADAPTER& adapter : m_seams.readAdapters())
            if (!adapter.address.empty())
                source.localAddresses.push_back(ParseOctets(std::string_view(adapter.address)));
    }
    RefreshLocalOctets();
    // Copies: the batch's threads ask too.
    source.sameSubnet = [adapters = m_passAdapters, local = m_localOctets](const DEVICE_RECORD& device) {
        return InSubnet(device, adapters, local);
    };
    // Those the preview showed: the batch's threads must not read the window's.
    source.answers = m_duplicates->All();
    source.makeAuthCommand = m_seams.makeAuthCommand;
    source.makeNetworkCommand = m_seams.makeNetworkCommand;
    source.readAdapters = m_seams.readAdapters;
    source.confirmPass = [this](const std::function<bool()>& stopped) { return BatchConfirmPass(stopped); };
    return source;
}

void CMainWindow::OnAssignAddresses() {
    if (m_bInBatch || m_settingFlow->Running() || m_shutDown) {
        return;
    }
    BATCH_SOURCE source = BatchSource();
    if (source.devices.empty()) {
        ShowMessage(this, IDS_SELECT_ITEM_FIRST);
        return;
    }
    if (!m_windowSeams.runBatchDialog) {
        return;
    }
    m_bInBatch = true;
    struct Leave {
        bool& flag;
        ~Leave() { flag = false; }
    } leave{m_bInBatch};
    m_windowSeams.runBatchDialog(*this, std::move(source));
}

void CMainWindow::RunBatchDialog(QWidget& owner, BATCH_SOURCE source) {
    CBatchDlg dialog(std::move(source), &owner);
    dialog.exec();
}

std::vector<LISTED_DEVICE> CMainWindow::BatchConfirmPass(const std::function<bool()>& stopped) {
    // The batch's worker: every look at the window happens on the window's thread, and a closed
    // gate (the window is going) ends the wait at once.
    int pass = -1;
    if (!m_gate.Run([this, &pass] {
            DoStartSearch();
            pass = m_nPass;
            // The pass emptied the list: the buttons follow the selection it left (none).
            OnListClick();
        })) {
        return {};
    }
    bool running = true;
    while (running && !(stopped && stopped())) {
        m_gate.WaitUnlessClosed(100);
        if (!m_gate.Run([this, &running] { running = m_passRunning; })) {
            return {};
        }
    }
    std::vector<LISTED_DEVICE> seen;
    m_gate.Run([this, pass, &seen] {
        for (int row = 0; row < m_list->RowCount(); ++row) {
            const DEVICE_ROW* record = m_list->Model().Row(row);
            if (record && record->lastPass == pass) {
                seen.push_back({record->ip.toStdU16String(), record->mac.toStdU16String()});
            }
        }
    });
    return seen;
}
