// The main window's part in the actions on the highlighted device: the buttons follow the
// selection, and Setting, Connect and a double-click go to the Setting-flow controller.
#include "ui/common/wait_processing_events.h"
#include "ui/main/CTovanixDlg.h"

#include <QAction>
#include <QPushButton>
#include <QThread>

void CTovanixDlg::SetCommandFactories(CSettingFlow::CommandFactory auth,
                                      CSettingFlow::CommandFactory network) {
    m_seams.makeAuthCommand = std::move(auth);
    m_seams.makeNetworkCommand = std::move(network);
}

void CTovanixDlg::OnAuthResult(DEVICE_RECORD record, int32_t result) {
    // Each flow takes the answer of its own multicast login; a window-wide answer could open the
    // Setting dialog for another device than the one that answered.
    (void)record;
    (void)result;
}

void CTovanixDlg::WaitProcessingEvents(int ms) {
    if (QThread::currentThread() == thread()) {
        ::WaitProcessingEvents(ms);
    } else {
        m_gate.WaitUnlessClosed(ms);
    }
}

void CTovanixDlg::RefreshLocalOctets() {
    if (m_readLocalAddress) {
        m_readLocalAddress(m_localOctets);
    }
}

void CTovanixDlg::OnListClick() {
    const CSettingFlowController::SELECTION selection = m_settingFlow->Select();
    m_btnBatch->setEnabled(selection.any);
    m_batchAction->setEnabled(selection.any);
    m_btnSetting->setEnabled(selection.any);
    if (!selection.any) {
        m_btnConnect->setEnabled(false);
    } else if (selection.known) {
        m_btnConnect->setEnabled(selection.sameSubnet);
    }
    // A row the device table does not know leaves Connect as it was.
}

void CTovanixDlg::OnListDblClk(int row) {
    if (row >= 0) {
        m_settingFlow->OpenOnDoubleClick();
    }
}

void CTovanixDlg::OnSetting() {
    m_settingFlow->Run(1);
}

void CTovanixDlg::OnMenuUpnp() {
    m_settingFlow->Run(0);
}

void CTovanixDlg::OnConnect() {
    m_settingFlow->Connect();
}
