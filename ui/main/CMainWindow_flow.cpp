// The main window's part in the actions on the highlighted device: the buttons follow the
// selection, and Setting, Connect, a double-click and an undo from View > Changes... go to the
// Setting-flow controller.
#include "ui/main/CMainWindow.h"

#include <QAction>

void CMainWindow::SetCommandFactories(CSettingFlow::CommandFactory auth,
                                      CSettingFlow::CommandFactory network) {
    m_seams.makeAuthCommand = std::move(auth);
    m_seams.makeNetworkCommand = std::move(network);
}

void CMainWindow::RefreshLocalOctets() {
    if (m_windowSeams.readLocalAddress) {
        m_windowSeams.readLocalAddress(m_localOctets);
    }
}

void CMainWindow::OnListClick() {
    const CSettingFlowController::SELECTION selection = m_settingFlow->Select();
    m_actions.batch->setEnabled(selection.any);
    m_actions.setting->setEnabled(selection.any);
    if (!selection.any) {
        m_actions.connect->setEnabled(false);
    } else if (selection.known) {
        m_actions.connect->setEnabled(selection.sameSubnet);
    }
    // A row the device table does not know leaves Connect as it was.
}

void CMainWindow::OnListDblClk(int row) {
    if (row >= 0) {
        m_settingFlow->OpenOnDoubleClick();
    }
}

void CMainWindow::OnSetting() {
    m_settingFlow->Run(1);
}

void CMainWindow::OnMenuUpnp() {
    m_settingFlow->Run(0);
}

void CMainWindow::OnConnect() {
    m_settingFlow->Connect();
}

void CMainWindow::OnChanges() {
    if (m_shutDown || m_settingFlow->Running()) {
        return;
    }
    CChangesDlg dialog(
        UserJournal(),
        [this](const std::string& mac, std::u16string& ip) {
            const DEVICE_RECORD* device = m_settingFlow->ListedDevice(mac);
            if (device) {
                ip = device->strIp;
            }
            return device != nullptr;
        },
        [this](QWidget& owner, const JOURNAL_ENTRY& entry, const UNDO_VALUES& undo) {
            m_settingFlow->RunUndo(owner, entry, undo);
        },
        this);
    if (m_windowSeams.runChangesDialog) {
        m_windowSeams.runChangesDialog(dialog);
    } else {
        dialog.exec();
    }
}
