#include "ui/main/CSettingFlowController.h"

#include "app/CAppContext.h"
#include "ui/common/message_box.h"
#include "ui/login/CLoginDlg.h"
#include "ui/main/CDeviceListView.h"
#include "ui/settings/CSettingDlg.h"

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
    const DEVICE_RECORD& device = *m_pContext->m_pCurrentDevice;
    m_bSameSubnet = m_seams.inThisSubnet ? m_seams.inThisSubnet(device)
                                         : SharesFirstThree(device.strIp, m_seams.localOctets());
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

std::unique_ptr<CSettingFlow> CSettingFlowController::MakeFlow(const DEVICE_RECORD& device,
                                                               std::string undoes) {
    CSettingFlow::SETUP setup;
    setup.undoes = std::move(undoes);
    setup.device = device;
    setup.sameSubnet = m_bSameSubnet;
    setup.makeAuthCommand = m_seams.makeAuthCommand;
    setup.makeNetworkCommand = m_seams.makeNetworkCommand;
    setup.searchAgain = m_seams.searchAgain;
    setup.listedDevices = [this] {
        std::vector<LISTED_DEVICE> rows;
        for (int row = 0; row < m_list.RowCount(); ++row) {
            const DEVICE_ROW& listed = *m_list.Model().Row(row);
            rows.push_back({listed.ip.toStdU16String(), listed.mac.toStdU16String()});
        }
        return rows;
    };
    setup.readAdapters = m_seams.readAdapters;
    setup.passAnswers = m_seams.passAnswers;
    // Results cross to the window's thread through its event loop; a controller gone drops them.
    setup.post = [this](std::function<void()> call) {
        QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
    };
    return std::make_unique<CSettingFlow>(std::move(setup));
}

void CSettingFlowController::RunForCurrentDevice() {
    m_bRunning = true;
    struct Leave {
        bool& flag;
        ~Leave() { flag = false; }
    } leave{m_bRunning};
    const std::u16string key = m_pContext->m_selectedKey;
    DEVICE_RECORD* device = m_pContext->m_pCurrentDevice;
    if (!device || !m_runLoginDialog) {
        return;
    }
    // A new flow for every Setting click: the previous one's multicast login is stopped and forgotten.
    m_pFlow = MakeFlow(*device);
    CSettingFlow& flow = *m_pFlow;
    // The Login dialog stays up until the login is settled: by web, or by the multicast answer.
    if (!m_runLoginDialog(m_owner, flow) || m_bClosed) {
        return;
    }
    // The table's record may have been refreshed by a search meanwhile, never moved.
    if (!m_pContext->m_pDeviceTable->Find(key, device)) {
        return;
    }
    if (flow.MulticastAnswer() == CSettingFlow::Answer::Accepted && device->nSource == 1) {
        m_runSettingDialog(m_owner, flow, 1);
    } else if (flow.LoggedInByWeb()) {
        device->bLoggedIn = 1;
        m_runSettingDialog(m_owner, flow, m_nSettingPage);
    }
}

void CSettingFlowController::Close() {
    m_bClosed = true;
    // A web request of the flow and its wait for a multicast answer end at once, so the window's
    // own loop is reached right away.
    if (m_pFlow) {
        m_pFlow->Cancel();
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
