/*
 * Builds a caption and an edit box in the constructor but leaves both empty; OnInitDialog later
 * copies in the caption and the stored name. SetName changes only the stored copy, so it has to
 * come before OnInitDialog to show.
 */
#include "ui/settings/CUPnPDlg.h"

#include "app/strings.h"
#include "ui/common/classic_size.h"
#include "ui/common/dialog_units.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

CUPnPDlg::CUPnPDlg(QWidget* parent) : QWidget(parent) {
    // Pixel positions of the classic layout, scaled with the font: the label at x 16, y 21
    // (100 x 13), the name box at x 124, y 16 (200 x 23). A longer caption widens the label.
    const DIALOG_UNITS du = DialogUnitsFor(font());
    const auto px = [&du](int pixels) { return du.ScalePixels(pixels); };

    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setProperty("controlId", int(IDC_LABEL));
    SetClassicSize(m_label, {px(100), px(13)});
    m_editName = new QLineEdit(this);
    m_editName->setObjectName(QStringLiteral("name"));
    m_editName->setProperty("controlId", int(IDC_NAME));
    SetClassicSize(m_editName, {px(200), px(23)});
    m_editName->setMaxLength(kMaxNameLength);
    m_label->setBuddy(m_editName);

    auto* grid = new QGridLayout(this);
    // With unscaled pixels the box starts at 16 + 100 + 8 = 124, and centring the 13-high label in
    // the 23-high row puts it at 16 + 5 = 21.
    grid->setContentsMargins(px(16), px(16), px(8), px(8));
    grid->setHorizontalSpacing(px(8));
    grid->addWidget(m_label, 0, 0, Qt::AlignVCenter);
    grid->addWidget(m_editName, 0, 1);
    // Column 2 and row 1 hold no widget; they take the spare space, which keeps the pair at the
    // top left.
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(1, 1);
}

void CUPnPDlg::OnInitDialog() {
    m_label->setText(QString::fromStdU16String(UiString(IDS_UPNP_NAME)));
    m_editName->setText(QString::fromStdU16String(m_name));
    // setText leaves the cursor at the end, which would scroll a long name's beginning out of
    // view.
    m_editName->setCursorPosition(0);
}

void CUPnPDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
        // Accepting the event stops Qt from passing the key on to the parent widget.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
