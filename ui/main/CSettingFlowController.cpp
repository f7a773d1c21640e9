#include "ui/main/CSettingFlowController.h"

#include "app/CAppContext.h"
#include "ui/common/message_box.h"
#include "ui/login/CLoginDlg.h"
#include "ui/main/CDeviceListView.h"
#include "ui/settings/CSettingDlg.h"

#include <QEventLoop>
#include <QTimer>
#include <QWidget>

CSettingFlowController::CSettingFlowController(QWidget& owner, CAppContext* context, CDeviceListView& list,
                                               const SEAMS& seams)
    : m_owner(owner), m_pContext(context), m_list(list), m_seams(seams),
      m_runLoginDialog(&CSettingFlowController::RunLoginDialog),
      m_runSettingDialog(&CSettingFlowController::RunSettingDialog) {}

// Stops the flow's multicast login and detaches from it.
CSettingFlowController::~CSettingFlowController() = default;

bool CSettingFlowController::SelectRow(int row) {
    if (!m_pContext) {
        return false;
    }
    const DEVICE_ROW* listed = m_list.Model().Row(row);
    if (listed && listed->missing) {
        listed = nullptr; // a planned device that was not seen: no device to act on
    }
    m_pContext->m_selectedKey = listed ? listed->mac.toStdU16String() : std::u16string();
    m_pContext->m_pCurrentDevice = nullptr;
    return m_pContext->m_pDeviceTable &&
           m_pContext->m_pDeviceTable->Find(m_pContext->m_selectedKey, m_pContext->m_pCurrentDevice);
}

bool CSettingFlowController::SelectHighlighted() {
    const int selected = m_list.CurrentSelectedRow();
    if (selected < 0 || !SelectRow(selected)) {
        return false;
    }
    UpdateSameSubnet();
    return true;
}

void CSettingFlowController::UpdateSameSubnet() {
    // Only the first three numbers count (a /24 network); a text with fewer is never local.
    m_bSameSubnet = SharesFirstThree(m_pContext->m_pCurrentDevice->strIp, m_seams.localOctets());
}

CSettingFlowController::SELECTION CSettingFlowController::Select() {
    SELECTION selection;
    const int selected = m_list.CurrentSelectedRow();
    const DEVICE_ROW* listed = m_list.Model().Row(selected);
    if (!listed || listed->missing) {
        return selection;
    }
    selection.any = true;
    selection.known = SelectRow(selected);
    if (selection.known) {
        UpdateSameSubnet();
        selection.sameSubnet = m_bSameSubnet;
    }
    return selection;
}

void CSettingFlowController::OpenOnDoubleClick() {
    if (!SelectHighlighted()) {
        return;
    }
    if (!m_bSameSubnet) {
        ShowMessage(&m_owner, IDS_SET_IP_FIRST);
        return;
    }
    m_pContext->OpenWebPage(m_pContext->m_selectedKey);
}

void CSettingFlowController::Connect() {
    if (!m_pContext) {
        return;
    }
    // The highlighted row, with the same-network test made for it now, whatever row was clicked
    // last.
    if (m_list.CurrentSelectedRow() >= 0) {
        OpenOnDoubleClick();
        return;
    }
    m_pContext->OpenWebPage(m_pContext->m_selectedKey);
}

void CSettingFlowController::Run(int page) {
    // The flow's dialogs and its wait let events through; a second Setting click meanwhile waits
    // for the first flow to end.
    m_nSettingPage = page;
    if (m_bRunning || m_bClosed) {
        return;
    }
    if (m_list.CurrentSelectedRow() < 0) {
        ShowMessage(&m_owner, IDS_SELECT_ITEM_FIRST);
        return;
    }
    // The Setting flow chooses web or multicast by the same-subnet test: it must be the highlighted
    // device's.
    if (SelectHighlighted()) {
        RunForCurrentDevice();
    }
}

std::unique_ptr<CSettingFlow> CSettingFlowController::MakeFlow(const DEVICE_RECORD& device) {
    CSettingFlow::SETUP setup;
    setup.device = device;
    setup.sameSubnet = m_bSameSubnet;
    setup.makeAuthCommand = m_seams.makeAuthCommand;
    setup.makeNetworkCommand = m_seams.makeNetworkCommand;
    setup.window = m_seams.searchAgain;
    setup.listedDevices = [this] {
        std::vector<LISTED_DEVICE> rows;
        for (int row = 0; row < m_list.RowCount(); ++row) {
            const DEVICE_ROW& listed = *m_list.Model().Row(row);
            rows.push_back({listed.ip.toStdU16String(), listed.mac.toStdU16String()});
        }
        return rows;
    };
    setup.readAdapters = m_seams.readAdapters;
    // Results cross to the window's thread through its event loop; a controller gone drops them.
    setup.post = [this](std::function<void()> call) {
        QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
    };
    auto flow = std::make_unique<CSettingFlow>(std::move(setup));
    CSettingFlow* raw = flow.get();
    flow->SetAnswerHandler([this, raw] { OnFlowAnswer(raw); });
    return flow;
}

void CSettingFlowController::RunForCurrentDevice() {
    m_bRunning = true;
    struct Leave {
        bool& flag;
        ~Leave() { flag = false; }
    } leave{m_bRunning};
    const std::u16string key = m_pContext->m_selectedKey;
    for (;;) {
        DEVICE_RECORD* device = m_pContext->m_pCurrentDevice;
        if (!device || !m_runLoginDialog) {
            return;
        }
        // A new flow for every login: the previous one's multicast login is stopped and forgotten.
        m_pFlow = MakeFlow(*device);
        CSettingFlow& flow = *m_pFlow;
        const bool accepted = m_runLoginDialog(m_owner, flow);
        // An answer to the flow's multicast login that arrives within this wait is seen below.
        WaitUnlessClosing(500);
        if (m_bClosed || !accepted) {
            return;
        }
        // The table's record may have been refreshed by a search meanwhile, never moved.
        if (!m_pContext->m_pDeviceTable->Find(key, device)) {
            return;
        }
        const CSettingFlow::Answer answer = flow.MulticastAnswer();
        if (answer == CSettingFlow::Answer::Accepted && device->nSource == 1) {
            m_runSettingDialog(m_owner, flow, 1);
            return;
        }
        if (flow.LoggedInByWeb()) {
            device->bLoggedIn = 1;
            m_runSettingDialog(m_owner, flow, m_nSettingPage);
            return;
        }
        if (answer != CSettingFlow::Answer::Rejected) {
            return; // no answer yet: a later one reaches OnFlowAnswer
        }
        ShowMessage(&m_owner, IDS_INVALID_LOGIN);
        if (m_bClosed) {
            return;
        }
        m_pContext->m_selectedKey = key;
        m_pContext->m_pCurrentDevice = device;
    }
}

// A multicast answer that came after the flow's wait. A rejection shows IDS_INVALID_LOGIN and asks for
// the credentials of the same device again; an acceptance so late is not taken, since the user has
// moved on (and it must never open the Setting dialog of whatever device is selected now).
void CSettingFlowController::OnFlowAnswer(CSettingFlow* flow) {
    if (m_bClosed || m_bRunning || flow != m_pFlow.get()) {
        return;
    }
    if (flow->MulticastAnswer() != CSettingFlow::Answer::Rejected) {
        return;
    }
    const std::u16string key = flow->Device().GetMac();
    ShowMessage(&m_owner, IDS_INVALID_LOGIN);
    if (m_bClosed || m_bRunning) {
        return;
    }
    DEVICE_RECORD* device = nullptr;
    if (!m_pContext || !m_pContext->m_pDeviceTable->Find(key, device)) {
        return;
    }
    m_pContext->m_selectedKey = key;
    m_pContext->m_pCurrentDevice = device;
    RunForCurrentDevice();
}

void CSettingFlowController::WaitUnlessClosing(int ms) {
    if (m_bClosed) {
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

void CSettingFlowController::Close() {
    m_bClosed = true;
    // A web request of the flow ends at once and the flow's wait ends, so the window's own loop is
    // reached right away.
    if (m_pFlow) {
        m_pFlow->Cancel();
    }
    if (m_pWaitLoop) {
        m_pWaitLoop->quit();
    }
}

bool CSettingFlowController::RunLoginDialog(QWidget& owner, CSettingFlow& flow) {
    CLoginDlg login(&owner);
    login.SetFlow(&flow);
    return login.exec() == QDialog::Accepted;
}

void CSettingFlowController::RunSettingDialog(QWidget& owner, CSettingFlow& flow, int page) {
    CSettingDlg setting(&owner);
    setting.SetInitialPage(page);
    setting.SetFlow(&flow);
    setting.SetUpnpName(flow.Device().GetName());
    setting.exec();
}
