/*
 * Lays out the DHCP/static choice and five address rows, fills them from stored values and hands
 * the edited ones back. The setters change only members; OnInitDialog copies these into the
 * widgets, so it must follow them, and CSettingDlg calls it again once a device's values arrive.
 * From then on the widgets hold the current state, and Values() reads them, taking only the host
 * name from its member. Labels and editors share one index, so row i has the control ids
 * IDC_LABEL_IP + i and IDC_IP + i.
 */
#include "ui/settings/CNetworkDlg.h"

#include "app/strings.h"
#include "ui/common/CIPAddressEdit.h"
#include "ui/common/classic_size.h"
#include "ui/common/dialog_units.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

QString Text(uint16_t id) {
    return QString::fromStdU16String(UiString(id));
}

// Caption string ids of the labels 1017..1021.
constexpr StringId kLabelText[5] = {IDS_IP_ADDRESS, IDS_SUBNET_MASK, IDS_DEFAULT_GATEWAY, IDS_PREFERRED_DNS,
                                    IDS_ALTERNATE_DNS};

} // namespace

CNetworkDlg::CNetworkDlg(QWidget* parent) : QWidget(parent) {
    // Pixel positions of the classic layout, scaled with the font: radio buttons at x 16, y 16 and
    // 40 (250 x 16); labels at x 32 (100 x 13) beside the editors at x 140 (150 x 23), rows 31 apart
    // from y 64. The layout may widen a column so that no caption is cut.
    const DIALOG_UNITS du = DialogUnitsFor(font());
    const auto px = [&du](int pixels) { return du.ScalePixels(pixels); };

    m_btnDhcp = new QRadioButton(this);
    m_btnDhcp->setObjectName(QStringLiteral("dhcp"));
    m_btnDhcp->setProperty("controlId", int(IDC_DHCP));
    m_btnStatic = new QRadioButton(this);
    m_btnStatic->setObjectName(QStringLiteral("static"));
    m_btnStatic->setProperty("controlId", int(IDC_STATIC));
    for (QRadioButton* button : {m_btnDhcp, m_btnStatic}) {
        SetClassicSize(button, {px(250), px(16)});
        // clicked comes from the user's action and not from setChecked, so OnInitDialog has to
        // update the enabled state itself.
        connect(button, &QRadioButton::clicked, this, &CNetworkDlg::UpdateEnabledState);
    }
    // The group is exclusive: checking one button unchecks the other.
    auto* group = new QButtonGroup(this);
    group->addButton(m_btnDhcp, IDC_DHCP);
    group->addButton(m_btnStatic, IDC_STATIC);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(px(16), 0, 0, 0);
    grid->setHorizontalSpacing(px(8));
    grid->setVerticalSpacing(px(8));
    // Row 2, for example, is the gateway: label 1019 beside editor 1011.
    for (int i = 0; i < 5; ++i) {
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("label%1").arg(IDC_LABEL_IP + i));
        label->setProperty("controlId", IDC_LABEL_IP + i);
        SetClassicSize(label, {px(100), px(13)});
        auto* address = new CIPAddressEdit(this);
        address->setObjectName(QStringLiteral("address%1").arg(IDC_IP + i));
        address->setProperty("controlId", IDC_IP + i);
        SetClassicSize(address, {px(150), px(23)});
        label->setBuddy(address);
        grid->addWidget(label, i, 0, Qt::AlignVCenter);
        grid->addWidget(address, i, 1);
        m_labels[static_cast<size_t>(i)] = label;
        m_address[static_cast<size_t>(i)] = address;
    }
    // The empty third column takes the spare width, so the editors stay beside their labels.
    grid->setColumnStretch(2, 1);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(px(16), px(16), px(8), px(8));
    page->setSpacing(px(8));
    page->addWidget(m_btnDhcp);
    page->addWidget(m_btnStatic);
    page->addLayout(grid);
    page->addStretch(1);
}

// Can run repeatedly; each run overwrites the editors with the stored values, so anything typed
// since the last run is lost.
void CNetworkDlg::OnInitDialog() {
    for (size_t i = 0; i < m_labels.size(); ++i) {
        m_labels[i]->setText(Text(kLabelText[i]));
    }
    m_btnDhcp->setText(Text(IDS_DHCP));
    m_btnStatic->setText(Text(IDS_STATIC));

    // The order must match kLabelText and the indexes in Values(), or an address would appear
    // under another row's caption.
    const Octets* addresses[5] = {&m_ip, &m_mask, &m_gateway, &m_dns1, &m_dns2};
    for (size_t i = 0; i < m_address.size(); ++i) {
        m_address[i]->SetAddress(*addresses[i]);
    }
    (m_nStatic != 0 ? m_btnStatic : m_btnDhcp)->setChecked(true);
    UpdateEnabledState();
}

// The constructor checks neither button, so the result is 0 until OnInitDialog has run or a button
// is chosen.
int CNetworkDlg::GetCheckedRadioButton() const {
    if (m_btnDhcp->isChecked()) {
        return IDC_DHCP;
    }
    if (m_btnStatic->isChecked()) {
        return IDC_STATIC;
    }
    return 0;
}

// Reads the editors even when DHCP has disabled them, so the result then still carries the
// addresses shown. With neither button checked, dhcp is false, as for a static address.
NETWORK_VALUES CNetworkDlg::Values() const {
    NETWORK_VALUES values;
    values.dhcp = GetCheckedRadioButton() == IDC_DHCP;
    values.hostName = m_hostName;
    values.ip = m_address[0]->GetAddress();
    values.mask = m_address[1]->GetAddress();
    values.gateway = m_address[2]->GetAddress();
    values.dns1 = m_address[3]->GetAddress();
    values.dns2 = m_address[4]->GetAddress();
    return values;
}

CIPAddressEdit* CNetworkDlg::Address(int id) const {
    // The range is checked before the subtraction is used as an index, because a negative
    // difference would become a huge size_t. Id 1012 gives index 3, the preferred DNS editor.
    return id >= IDC_IP && id <= IDC_DNS2 ? m_address[static_cast<size_t>(id - IDC_IP)] : nullptr;
}

QLabel* CNetworkDlg::Label(int id) const {
    // Accepts 1017 to 1021; 1022 already gives null.
    return id >= IDC_LABEL_IP && id < IDC_LABEL_IP + 5 ? m_labels[static_cast<size_t>(id - IDC_LABEL_IP)]
                                                       : nullptr;
}

// DHCP greys the ten address controls (they keep showing their values); a static address enables
// them; with neither button checked nothing changes.
void CNetworkDlg::UpdateEnabledState() {
    const int checked = GetCheckedRadioButton();
    if (checked == 0) {
        return;
    }
    const bool enable = checked == IDC_STATIC;
    for (size_t i = 0; i < m_address.size(); ++i) {
        m_address[i]->setEnabled(enable);
        m_labels[i]->setEnabled(enable);
    }
}

void CNetworkDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
        // Accepting the event keeps it from travelling up to the enclosing QDialog, which would
        // press its default button on Enter and reject on Escape. Other keys take the normal
        // route.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
