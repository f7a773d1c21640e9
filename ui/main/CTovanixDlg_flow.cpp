// The main window's part of the Setting flow: the selected row, the same-subnet test, a flow object
// per device and run, and the Login and Setting dialogs over it.
#include "app/CAppContext.h"
#include "app/network_settings.h"
#include "ui/common/message_box.h"
#include "ui/common/wait_processing_events.h"
#include "ui/login/CLoginDlg.h"
#include "ui/main/CTovanixDlg.h"
#include "ui/settings/CSettingDlg.h"

#include <QEventLoop>
#include <QPushButton>
#include <QThread>

void CTovanixDlg::SetCommandFactories(CSettingFlow::CommandFactory auth,
                                      CSettingFlow::CommandFactory network) {
    m_makeAuthCommand = std::move(auth);
    m_makeNetworkCommand = std::move(network);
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

bool CTovanixDlg::SelectRow(int row) {
    if (!m_pContext) {
        return false;
    }
    m_pContext->m_selectedKey = m_list->GetCell(row, CELL_MAC).toStdU16String();
    m_pContext->m_pCurrentDevice = nullptr;
    return m_pContext->m_pDeviceTable &&
           m_pContext->m_pDeviceTable->Find(m_pContext->m_selectedKey, m_pContext->m_pCurrentDevice);
}

void CTovanixDlg::OnListClick() {
    RefreshLocalOctets();
    const int selected = m_list->CurrentSelectedRow();
    m_btnBatch->setEnabled(selected >= 0);
    MenuAction(ID_MENU_BATCH)->setEnabled(selected >= 0);
    if (selected < 0) {
        m_btnSetting->setEnabled(false);
        m_btnConnect->setEnabled(false);
        return;
    }
    const bool found = SelectRow(selected);
    m_btnSetting->setEnabled(true);
    if (!found) {
        return;
    }
    UpdateSameSubnet();
    m_btnConnect->setEnabled(m_bSameSubnet);
}

void CTovanixDlg::UpdateSameSubnet() {
    const std::u16string& ip = m_pContext->m_pCurrentDevice->strIp;
    // Only the first three numbers count (a /24 network); a text with fewer is never local.
    m_bSameSubnet = SharesFirstThree(ip, m_localOctets);
}

void CTovanixDlg::OnListDblClk(int row) {
    if (row < 0) {
        return;
    }
    const int selected = m_list->CurrentSelectedRow();
    if (selected < 0) {
        return;
    }
    if (!SelectRow(selected)) {
        return;
    }
    UpdateSameSubnet();
    if (!m_bSameSubnet) {
        ShowMessage(this, IDS_SET_IP_FIRST);
        return;
    }
    m_pContext->OpenWebPage(m_pContext->m_selectedKey);
}

void CTovanixDlg::OnSetting() {
    m_nSettingPage = 1;
    RefreshLocalOctets();
    RunSettingFlow();
}

void CTovanixDlg::OnMenuUpnp() {
    m_nSettingPage = 0;
    RefreshLocalOctets();
    RunSettingFlow();
}

void CTovanixDlg::OnMenuNetwork() {
    m_nSettingPage = 1;
    RunSettingFlow();
}

void CTovanixDlg::OnConnect() {
    if (!m_pContext) {
        return;
    }
    // The highlighted row, with the same-network test made for it now, whatever row was clicked
    // last. With none highlighted (a search emptied the list) the device last chosen is opened.
    const int selected = m_list->CurrentSelectedRow();
    if (selected >= 0) {
        if (!SelectRow(selected)) {
            return;
        }
        UpdateSameSubnet();
        if (!m_bSameSubnet) {
            ShowMessage(this, IDS_SET_IP_FIRST);
            return;
        }
    }
    m_pContext->OpenWebPage(m_pContext->m_selectedKey);
}

void CTovanixDlg::RunSettingFlow() {
    // The flow's dialogs and its wait let events through; a second Setting click meanwhile waits
    // for the first flow to end.
    if (m_bInSettingFlow || m_shutDown) {
        return;
    }
    const int selected = m_list->CurrentSelectedRow();
    if (selected < 0) {
        ShowMessage(this, IDS_SELECT_ITEM_FIRST);
        return;
    }
    if (!SelectRow(selected)) {
        return;
    }
    // The Setting flow chooses web or multicast by this test: it must be the highlighted device's.
    UpdateSameSubnet();
    RunFlowForCurrentDevice();
}

std::unique_ptr<CSettingFlow> CTovanixDlg::MakeFlow(const DEVICE_RECORD& device) {
    CSettingFlow::SETUP setup;
    setup.device = device;
    setup.sameSubnet = m_bSameSubnet;
    setup.makeAuthCommand = m_makeAuthCommand;
    setup.makeNetworkCommand = m_makeNetworkCommand;
    setup.window = this;
    setup.listedDevices = [this] {
        std::vector<LISTED_DEVICE> rows;
        for (int row = 0; row < m_list->RowCount(); ++row) {
            if (m_list->GetRowRecord(row)) {
                rows.push_back({m_list->GetCell(row, CELL_IP).toStdU16String(),
                                m_list->GetCell(row, CELL_MAC).toStdU16String()});
            }
        }
        return rows;
    };
    setup.readAdapters = m_readAdapters;
    // Results cross to the window's thread through its event loop; a window gone drops them.
    setup.post = [this](std::function<void()> call) {
        QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
    };
    auto flow = std::make_unique<CSettingFlow>(std::move(setup));
    CSettingFlow* raw = flow.get();
    flow->SetAnswerHandler([this, raw] { OnFlowAnswer(raw); });
    return flow;
}

void CTovanixDlg::RunFlowForCurrentDevice() {
    m_bInSettingFlow = true;
    struct Leave {
        bool& flag;
        ~Leave() { flag = false; }
    } leave{m_bInSettingFlow};
    const std::u16string key = m_pContext->m_selectedKey;
    for (;;) {
        DEVICE_RECORD* device = m_pContext->m_pCurrentDevice;
        if (!device || !m_runLoginDialog) {
            return;
        }
        // A new flow for every login: the previous one's multicast login is stopped and forgotten.
        m_pFlow = MakeFlow(*device);
        CSettingFlow& flow = *m_pFlow;
        const bool accepted = m_runLoginDialog(*this, flow);
        // An answer to the flow's multicast login that arrives within this wait is seen below.
        WaitUnlessClosing(500);
        if (m_shutDown || !accepted) {
            return;
        }
        // The table's record may have been refreshed by a search meanwhile, never moved.
        if (!m_pContext->m_pDeviceTable->Find(key, device)) {
            return;
        }
        const CSettingFlow::Answer answer = flow.MulticastAnswer();
        if (answer == CSettingFlow::Answer::Accepted && device->nSource == 1) {
            m_runSettingDialog(*this, flow, 1);
            return;
        }
        if (flow.LoggedInByWeb()) {
            device->bLoggedIn = 1;
            m_runSettingDialog(*this, flow, m_nSettingPage);
            return;
        }
        if (answer != CSettingFlow::Answer::Rejected) {
            return; // no answer yet: a later one reaches OnFlowAnswer
        }
        ShowMessage(this, IDS_INVALID_LOGIN);
        if (m_shutDown) {
            return;
        }
        m_pContext->m_selectedKey = key;
        m_pContext->m_pCurrentDevice = device;
    }
}

// A multicast answer that came after the flow's wait. A rejection shows IDS_INVALID_LOGIN and asks for
// the credentials of the same device again; an acceptance so late is not taken, since the user has
// moved on (and it must never open the Setting dialog of whatever device is selected now).
void CTovanixDlg::OnFlowAnswer(CSettingFlow* flow) {
    if (m_shutDown || m_bInSettingFlow || flow != m_pFlow.get()) {
        return;
    }
    if (flow->MulticastAnswer() != CSettingFlow::Answer::Rejected) {
        return;
    }
    const std::u16string key = flow->Device().GetMac();
    ShowMessage(this, IDS_INVALID_LOGIN);
    if (m_shutDown || m_bInSettingFlow) {
        return;
    }
    DEVICE_RECORD* device = nullptr;
    if (!m_pContext || !m_pContext->m_pDeviceTable->Find(key, device)) {
        return;
    }
    m_pContext->m_selectedKey = key;
    m_pContext->m_pCurrentDevice = device;
    RunFlowForCurrentDevice();
}

void CTovanixDlg::WaitUnlessClosing(int ms) {
    if (m_shutDown) {
        return;
    }
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(ms > 0 ? ms : 0);
    QEventLoop* outer = m_pWaitLoop;
    m_pWaitLoop = &loop;
    loop.exec();
    m_pWaitLoop = outer;
}

bool CTovanixDlg::RunLoginDialog(QWidget& owner, CSettingFlow& flow) {
    CLoginDlg login(&owner);
    login.SetFlow(&flow);
    return login.exec() == QDialog::Accepted;
}

void CTovanixDlg::RunSettingDialog(QWidget& owner, CSettingFlow& flow, int page) {
    CSettingDlg setting(&owner);
    setting.SetInitialPage(page);
    setting.SetFlow(&flow);
    setting.SetUpnpName(flow.Device().GetName());
    setting.exec();
}
