#include "ui/settings/CSettingDlg.h"

#include "app/CSettingFlow.h"
#include "app/strings.h"
#include "ui/common/classic_size.h"
#include "ui/common/dialog_units.h"
#include "ui/common/message_box.h"
#include "ui/settings/CNetworkDlg.h"
#include "ui/settings/CUPnPDlg.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
QString Text(uint16_t id) {
    return QString::fromStdU16String(UiString(id));
}
} // namespace

CSettingDlg::CSettingDlg(QWidget* parent) : QDialog(parent) {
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

CSettingDlg::~CSettingDlg() {
    CancelRequest();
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
    setWindowTitle(Text(IDS_SETTING));
    m_btnOk->setText(Text(IDS_OK));
    m_btnCancel->setText(Text(IDS_CANCEL));
    m_btnApply->setText(Text(IDS_APPLY));

    m_tab->setTabText(kPageUpnp, Text(IDS_UPNP));
    m_tab->setTabText(kPageNetwork, Text(IDS_NETWORK));

    m_upnp->SetName(m_upnpName);
    FillNetworkPage();
    m_upnp->OnInitDialog();
    m_network->OnInitDialog();
    m_tab->setCurrentIndex(m_nInitialPage == kPageNetwork ? kPageNetwork : kPageUpnp);
    ensurePolished();
    FitClassicSizes(this);
    adjustSize();
}

void CSettingDlg::SetBusy(bool busy) {
    if (busy)
        m_pWait = std::make_unique<CWaitCursor>();
    else
        m_pWait.reset();
    m_tab->setEnabled(!busy);
    m_btnOk->setEnabled(!busy);
    m_btnApply->setEnabled(!busy);
    if (!busy) {
        // While the rest was disabled the focus went to Cancel, which made it the default button.
        m_btnOk->setDefault(true);
        if (m_btnCancel->hasFocus()) {
            m_tab->setFocus();
        }
    }
}

void CSettingDlg::CancelRequest() {
    if (IsBusy() && m_pFlow) {
        // The request ends at once; its completion is dropped, so the dialog can go right away.
        m_pFlow->Cancel();
        m_pFlow->Wait();
        SetBusy(false);
        emit idle();
    }
}

void CSettingDlg::done(int result) {
    CancelRequest();
    QDialog::done(result);
}

// Read from a device in this subnet (nothing is shown when the login or the read fails), or
// proposed from the local adapter for any other device. The read runs on the flow's worker; the
// dialog is shown meanwhile, busy.
void CSettingDlg::FillNetworkPage() {
    if (!m_pFlow) {
        return;
    }
    SetBusy(true);
    if (!m_pFlow->StartOpen([this](const SETTINGS_OPENING& opening) { ShowOpening(opening); })) {
        SetBusy(false);
    }
}

void CSettingDlg::ShowOpening(const SETTINGS_OPENING& opening) {
    m_network->SetStatic(opening.staticIp ? 1 : 0);
    m_network->SetHostName(opening.hostName);
    m_network->SetIpAddress(opening.ip);
    m_network->SetSubnetMask(opening.mask);
    m_network->SetDefaultGateway(opening.gateway);
    m_network->SetPreferredDns(opening.dns1);
    m_network->SetAlternateDns(opening.dns2);
    m_network->OnInitDialog();
    m_reference = opening.reference;
    if (IsBusy()) {
        SetBusy(false);
        emit idle();
    }
}

void CSettingDlg::OnApply() {
    if (IsBusy() || !m_pFlow) {
        return;
    }
    CWaitCursor wait;
    const NETWORK_VALUES values = m_network->Values();
    const ApplyCheck check = m_pFlow->Check(values);
    if (check != ApplyCheck::Ok) {
        wait.Restore();
        ShowMessage(this, static_cast<StringId>(check));
        return;
    }
    const bool web = m_pFlow->ChoosesWebPath(values, m_reference);
    m_nWebPath = web ? 1 : 0;
    if (!web && m_pFlow->MulticastRefusal()) {
        wait.Restore();
        ShowMessage(this, IDS_MULTICAST_REFUSED,
                    Text(IDS_MULTICAST_REFUSED)
                        .arg(QString::fromStdString(RefusalLines(m_pFlow->MulticastRefusal()))));
        return;
    }
    if (!web) {
        // The command's answer comes after the dialog has gone; the main window then searches twice.
        const bool started = m_pFlow->ApplyMulticast(values);
        wait.Restore();
        if (!started && !m_pFlow->JournalError().empty()) {
            ShowJournalError();
            return;
        }
        accept();
        return;
    }
    wait.Restore();
    SetBusy(true);
    if (!m_pFlow->StartApplyWeb(values, [this](const WEB_APPLY_RESULT& written) { OnWebApplied(written); })) {
        SetBusy(false);
        emit idle();
    }
}

void CSettingDlg::ShowJournalError() {
    ShowMessage(this, IDS_ERROR,
                Text(IDS_ERROR) + QStringLiteral(": ") + QString::fromStdString(m_pFlow->JournalError()));
}

void CSettingDlg::OnWebApplied(const WEB_APPLY_RESULT& written) {
    SetBusy(false);
    if (written.loginFailed) {
        ShowMessage(this, IDS_ERROR);
    }
    if (written.notSent) {
        ShowJournalError();
    }
    if (ApplyEndsDialog(true, written.result)) {
        accept();
    }
    emit idle();
}
