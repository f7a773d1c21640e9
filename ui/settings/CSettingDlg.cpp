#include "ui/settings/CSettingDlg.h"

#include "app/CAppContext.h"
#include "app/device_flows.h"
#include "app/strings.h"
#include "commands/IAuth.h"
#include "ui/CWaitCursor.h"
#include "ui/classic_size.h"
#include "ui/device_commands.h"
#include "ui/main/CTovanixDlg.h"
#include "ui/main/dialog_units.h"
#include "ui/main/message_box.h"
#include "ui/settings/CNetworkDlg.h"
#include "ui/settings/CUPnPDlg.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
QString Text(uint16_t id) {
    return QString::fromStdU16String(LoadStringW(id));
}
} // namespace

CSettingDlg::CSettingDlg(QWidget* parent)
    : QDialog(parent), m_readAdapters(&ReadPlatformAdapters), m_makeCommand(&MakeKeptNetworkCommand) {
    // The classic template in dialog units: 277 x 203, the tab control at 7,7 (263 x 169), and below
    // it at y 182 OK, Cancel and Apply (50 x 14) at x 103, 162 and 220.
    const DIALOG_UNITS du = DialogUnitsFor(font());

    m_tab = new QTabWidget(this);
    m_tab->setObjectName(QStringLiteral("tab"));
    m_tab->setProperty("controlId", int(IDC_TAB));
    SetClassicSize(m_tab, du.Size(263, 169));
    // The tab widget places both pages in its pane and shows the selected one.
    m_upnp = new CUPnPDlg;
    m_upnp->setObjectName(QStringLiteral("upnpPage"));
    m_tab->addTab(m_upnp, QString());
    m_network = new CNetworkDlg;
    m_network->setObjectName(QStringLiteral("networkPage"));
    m_tab->addTab(m_network, QString());

    m_btnOk = new QPushButton(this);
    m_btnOk->setObjectName(QStringLiteral("ok"));
    m_btnOk->setDefault(true);
    m_btnCancel = new QPushButton(this);
    m_btnCancel->setObjectName(QStringLiteral("cancel"));
    m_btnApply = new QPushButton(this);
    m_btnApply->setObjectName(QStringLiteral("apply"));
    m_btnApply->setProperty("controlId", int(IDC_APPLY));
    for (QPushButton* button : {m_btnOk, m_btnCancel, m_btnApply}) {
        SetClassicSize(button, du.Size(50, 14));
    }

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    buttons->addStretch(1);
    buttons->addWidget(m_btnOk);
    buttons->addSpacing(du.Width(9));
    buttons->addWidget(m_btnCancel);
    buttons->addSpacing(du.Width(8));
    buttons->addWidget(m_btnApply);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(du.Width(7), du.Height(7), du.Width(7), du.Height(7));
    layout->setSpacing(du.Height(6));
    layout->addWidget(m_tab, 1);
    layout->addLayout(buttons);

    connect(m_btnOk, &QPushButton::clicked, this, &CSettingDlg::OnApply);
    connect(m_btnApply, &QPushButton::clicked, this, &CSettingDlg::OnApply);
    connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CSettingDlg::SetCredentials(std::u16string user, std::u16string password) {
    m_user = std::move(user);
    m_password = std::move(password);
}

void CSettingDlg::Notify(DEVICE_RECORD record) {
    (void)record;
}

void CSettingDlg::setVisible(bool visible) {
    if (visible && !m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    QDialog::setVisible(visible);
}

void CSettingDlg::OnInitDialog() {
    setWindowTitle(Text(104));
    m_btnOk->setText(Text(117));
    m_btnCancel->setText(Text(118));
    m_btnApply->setText(Text(130));

    m_tab->setTabText(kPageUpnp, Text(105));
    m_tab->setTabText(kPageNetwork, Text(106));

    m_upnp->SetName(m_upnpName);
    FillNetworkPage();
    m_upnp->OnInitDialog();
    m_network->OnInitDialog();
    m_tab->setCurrentIndex(m_nInitialPage == kPageNetwork ? kPageNetwork : kPageUpnp);
    ensurePolished();
    FitClassicSizes(this);
    adjustSize();
}

// Read from a device in this subnet (nothing is shown when the login or the read fails), or
// proposed from the local adapter for any other device.
void CSettingDlg::FillNetworkPage() {
    DEVICE_RECORD* record = m_pContext ? m_pContext->m_pCurrentDevice : nullptr;
    if (!record) {
        return;
    }
    const bool sameSubnet = m_pMainWindow && m_pMainWindow->SameSubnet();
    CWaitCursor wait;
    const SETTINGS_OPENING opening = OpenSettings(sameSubnet, *record, m_url, m_user, m_password,
                                                  sameSubnet ? std::vector<RAW_ADAPTER>{} : m_readAdapters());
    m_network->SetStatic(opening.staticIp ? 1 : 0);
    m_network->SetHostName(opening.hostName);
    m_network->SetIpAddress(opening.ip);
    m_network->SetSubnetMask(opening.mask);
    m_network->SetDefaultGateway(opening.gateway);
    m_network->SetPreferredDns(opening.dns1);
    m_network->SetAlternateDns(opening.dns2);
    m_reference = opening.reference;
}

// The rows of the main window's list as the duplicate-address check reads them.
std::vector<LISTED_DEVICE> CSettingDlg::ListedDevices() const {
    std::vector<LISTED_DEVICE> rows;
    if (!m_pMainWindow) {
        return rows;
    }
    CBasicListCtrl& list = m_pMainWindow->List();
    for (int row = 0; row < list.RowCount(); ++row) {
        if (!list.GetRowRecord(row)) {
            continue;
        }
        rows.push_back(
            {list.GetCell(row, CELL_IP).toStdU16String(), list.GetCell(row, CELL_MAC).toStdU16String()});
    }
    return rows;
}

void CSettingDlg::OnApply() {
    CWaitCursor wait;
    const NETWORK_VALUES values = m_network->Values();
    const std::u16string selectedKey = m_pContext ? m_pContext->m_selectedKey : std::u16string();
    const ApplyCheck check = CheckNetworkValues(values, ListedDevices(), selectedKey);
    if (check != ApplyCheck::Ok) {
        wait.Restore();
        ShowMessage(this, static_cast<uint16_t>(check));
        return;
    }
    const bool sameSubnet = m_pMainWindow && m_pMainWindow->SameSubnet();
    const bool web = ChooseWebPath(sameSubnet, values.ip, m_reference);
    m_nWebPath = web ? 1 : 0;
    int result = 0;
    if (web) {
        const WEB_APPLY_RESULT written = ApplyViaWeb(m_url, m_user, m_password, values);
        wait.Restore();
        if (written.loginFailed) {
            ShowMessage(this, 122);
        }
        if (written.searchAgain && m_pMainWindow) {
            m_pMainWindow->StartSearch();
        }
        result = written.result;
    } else {
        ApplyViaMulticast(values);
    }
    wait.Restore();
    if (ApplyEndsDialog(web, result)) {
        accept();
    }
}

// Stages the settings in the device record and starts the network command, which the device
// answers after the dialog has gone; the main window then searches twice.
void CSettingDlg::ApplyViaMulticast(const NETWORK_VALUES& values) {
    if (m_pContext && m_pContext->m_pCurrentDevice) {
        StageNetConfig(*m_pContext->m_pCurrentDevice, values);
    }
    if (!m_pNetworkCommand) {
        m_pNetworkCommand = m_makeCommand();
        m_pNetworkCommand->SetContext(m_pContext);
        if (m_pMainWindow) {
            m_pNetworkCommand->AddObserver(m_pMainWindow);
        }
    }
    m_pNetworkCommand->Start();
}
