#include "ui/login/CLoginDlg.h"

#include "app/CSettingFlow.h"
#include "app/strings.h"
#include "ui/common/classic_size.h"
#include "ui/common/dialog_units.h"
#include "ui/common/message_box.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
QString Text(uint16_t id) {
    return QString::fromStdU16String(UiString(id));
}
} // namespace

CLoginDlg::CLoginDlg(QWidget* parent) : QDialog(parent) {
    // Pixel positions of the classic layout, scaled with the font: labels at x 16, y 21 and 53
    // (100 x 13); edits at x 120, y 16 and 48 (150 x 23); Login at x 54 and Cancel at x 157, y 90
    // (75 x 23), centred under them. A longer caption widens its column instead of being cut.
    const DIALOG_UNITS du = DialogUnitsFor(font());
    const auto px = [&du](int pixels) { return du.ScalePixels(pixels); };

    m_lblUser = new QLabel(this);
    m_lblUser->setObjectName(QStringLiteral("userLabel"));
    m_lblUser->setProperty("controlId", int(IDC_LABEL_USER));
    m_lblPassword = new QLabel(this);
    m_lblPassword->setObjectName(QStringLiteral("passwordLabel"));
    m_lblPassword->setProperty("controlId", int(IDC_LABEL_PASSWORD));
    m_editUser = new QLineEdit(this);
    m_editUser->setObjectName(QStringLiteral("user"));
    m_editUser->setProperty("controlId", int(IDC_USER));
    m_editPassword = new QLineEdit(this);
    m_editPassword->setObjectName(QStringLiteral("password"));
    m_editPassword->setProperty("controlId", int(IDC_PASSWORD));
    m_editPassword->setEchoMode(QLineEdit::Password);
    m_btnOk = new QPushButton(this);
    m_btnOk->setObjectName(QStringLiteral("ok"));
    m_btnOk->setDefault(true);
    m_btnCancel = new QPushButton(this);
    m_btnCancel->setObjectName(QStringLiteral("cancel"));

    for (QLabel* label : {m_lblUser, m_lblPassword}) {
        SetClassicSize(label, {px(100), px(13)});
    }
    m_lblUser->setBuddy(m_editUser);
    m_lblPassword->setBuddy(m_editPassword);
    for (QLineEdit* edit : {m_editUser, m_editPassword}) {
        SetClassicSize(edit, {px(150), px(23)});
    }
    for (QPushButton* button : {m_btnOk, m_btnCancel}) {
        SetClassicSize(button, {px(75), px(23)});
    }

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(px(16), px(16), px(16), px(16));
    grid->setHorizontalSpacing(px(4));
    grid->setVerticalSpacing(px(9));
    grid->addWidget(m_lblUser, 0, 0, Qt::AlignVCenter);
    grid->addWidget(m_editUser, 0, 1);
    grid->addWidget(m_lblPassword, 1, 0, Qt::AlignVCenter);
    grid->addWidget(m_editPassword, 1, 1);
    grid->setRowMinimumHeight(2, px(10));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(px(28));
    buttons->addStretch(1);
    buttons->addWidget(m_btnOk);
    buttons->addWidget(m_btnCancel);
    buttons->addStretch(1);
    grid->addLayout(buttons, 3, 0, 1, 2);
    grid->setColumnStretch(1, 1);

    connect(m_btnOk, &QPushButton::clicked, this, &CLoginDlg::OnOK);
    connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CLoginDlg::setVisible(bool visible) {
    if (visible && !m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    QDialog::setVisible(visible);
}

void CLoginDlg::OnInitDialog() {
    setWindowTitle(Text(IDS_LOGIN));
    m_btnOk->setText(Text(IDS_LOGIN));
    m_btnCancel->setText(Text(IDS_CANCEL));
    m_lblUser->setText(Text(IDS_USERNAME));
    m_lblPassword->setText(Text(IDS_PASSWORD));
    ensurePolished();
    FitClassicSizes(this);
    adjustSize();

    // Centred over the owner's window rectangle, frame included, even when the owner is partly off
    // the screen: left = owner's left + (owner's width - ours) / 2, top likewise, both truncating.
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (owner) {
        const QRect ownerFrame = owner->frameGeometry();
        // Before it is shown the dialog has no frame yet; it will get one like its owner's.
        const QSize frame = ownerFrame.size() - owner->geometry().size();
        const QSize ours = size() + frame;
        move(ownerFrame.left() + (ownerFrame.width() - ours.width()) / 2,
             ownerFrame.top() + (ownerFrame.height() - ours.height()) / 2);
    }
}

CLoginDlg::~CLoginDlg() {
    CancelRequest();
}

void CLoginDlg::SetBusy(bool busy) {
    if (busy)
        m_pWait = std::make_unique<CWaitCursor>();
    else
        m_pWait.reset();
    m_editUser->setEnabled(!busy);
    m_editPassword->setEnabled(!busy);
    m_btnOk->setEnabled(!busy);
    if (!busy) {
        // While the fields were disabled the focus went to Cancel, which made it the default
        // button; Enter must log in again, not cancel.
        m_btnOk->setDefault(true);
        m_editPassword->setFocus();
    }
}

void CLoginDlg::OnOK() {
    if (IsBusy())
        return;
    if (!m_pFlow) {
        reject(); // no device to log in to
        return;
    }
    SetBusy(true);
    const bool started =
        m_pFlow->StartLogin(m_editUser->text().toStdU16String(), m_editPassword->text().toStdU16String(),
                            [this](CSettingFlow::LoginResult result) { OnLoginDone(int(result)); });
    if (!started) {
        SetBusy(false);
        emit idle();
    }
}

void CLoginDlg::OnLoginDone(int result) {
    const auto login = static_cast<CSettingFlow::LoginResult>(result);
    if (login == CSettingFlow::LoginResult::MulticastStarted &&
        m_pFlow->StartWaitForAnswer(
            [this](CSettingFlow::Answer answer) { OnMulticastAnswer(int(answer)); })) {
        return; // still busy
    }
    SetBusy(false);
    switch (login) {
    case CSettingFlow::LoginResult::Rejected:
        ShowMessage(this, IDS_INVALID_LOGIN);
        break;
    case CSettingFlow::LoginResult::LoggedIn:
        accept();
        break;
    case CSettingFlow::LoginResult::MulticastStarted:
        ShowMessage(this, IDS_NO_ANSWER); // the wait could not start: no answer will be seen
        break;
    case CSettingFlow::LoginResult::Cancelled:
        break;
    case CSettingFlow::LoginResult::MulticastRefused:
        ShowMessage(this, IDS_MULTICAST_REFUSED,
                    Text(IDS_MULTICAST_REFUSED)
                        .arg(QString::fromStdString(RefusalLines(m_pFlow->MulticastRefusal()))));
        break;
    }
    emit idle();
}

void CLoginDlg::OnMulticastAnswer(int answer) {
    SetBusy(false);
    switch (static_cast<CSettingFlow::Answer>(answer)) {
    case CSettingFlow::Answer::Accepted:
        accept();
        break;
    case CSettingFlow::Answer::Rejected:
        ShowMessage(this, IDS_INVALID_LOGIN);
        break;
    case CSettingFlow::Answer::None:
        ShowMessage(this, IDS_NO_ANSWER);
        break;
    }
    emit idle();
}

void CLoginDlg::CancelRequest() {
    if (IsBusy() && m_pFlow) {
        // The request ends at once; its completion is dropped, so the dialog can go right away.
        m_pFlow->Cancel();
        m_pFlow->Wait();
        SetBusy(false);
        emit idle();
    }
}

void CLoginDlg::done(int result) {
    CancelRequest();
    QDialog::done(result);
}
