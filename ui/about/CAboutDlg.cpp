/*
 * The constructor builds the whole About box: it fills three text lines, sizes them in dialog
 * units of the current font, and lays them out beside the icon above an OK button that closes the
 * dialog. The widgets are children of the dialog, which deletes them.
 */
#include "ui/about/CAboutDlg.h"

#include "app/about_text.h"
#include "app/strings.h"
#include "ui/common/app_icon.h"
#include "ui/common/dialog_units.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About Tovanix"));
    const DIALOG_UNITS du = DialogUnitsFor(font());

    auto* icon = new QLabel(this);
    icon->setPixmap(AppIcon().pixmap(32, 32));
    icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // The version block is read each time the box opens.
    m_version = new QLabel(QString::fromStdU16String(AboutVersionLine()), this);
    m_version->setObjectName(QStringLiteral("version"));
    m_version->setProperty("controlId", IDC_VERSION);
    // A minimum only: longer text still widens the label.
    m_version->setMinimumSize(du.Size(114, 8));
    m_version->setTextFormat(Qt::PlainText);
    m_copyright = new QLabel(QString::fromUtf16(kAboutCopyright), this);
    m_copyright->setObjectName(QStringLiteral("copyright"));
    m_copyright->setProperty("controlId", IDC_COPYRIGHT);
    m_copyright->setMinimumSize(du.Size(114, 8));
    m_copyright->setTextFormat(Qt::PlainText);

    m_path = new QLabel(QString::fromLocal8Bit(AboutProgramPath()), this);
    m_path->setObjectName(QStringLiteral("path"));
    // Without this, QLabel would guess the format and could read a path that looks like markup as
    // rich text.
    m_path->setTextFormat(Qt::PlainText);
    m_path->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_btnOk = new QPushButton(QString::fromStdU16String(UiString(IDS_OK)), this);
    m_btnOk->setObjectName(QStringLiteral("ok"));
    // Lets Enter close the box.
    m_btnOk->setDefault(true);
    m_btnOk->setMinimumSize(du.Size(50, 14));
    connect(m_btnOk, &QPushButton::clicked, this, &QDialog::accept);

    // Icon at the left, the three lines beside it, OK at the bottom right.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(du.Width(14), du.Height(14), du.Width(7), du.Height(7));
    grid->setHorizontalSpacing(du.Width(6));
    grid->setVerticalSpacing(du.Height(4));
    // The icon spans the three text rows, so its height does not stretch the first one.
    grid->addWidget(icon, 0, 0, 3, 1);
    grid->addWidget(m_version, 0, 1);
    grid->addWidget(m_copyright, 1, 1);
    grid->addWidget(m_path, 2, 1);
    grid->addWidget(m_btnOk, 3, 1, Qt::AlignRight);
    grid->setColumnStretch(1, 1);
    // Ties the dialog to its layout's size hint: a long path makes it wider, and the user cannot
    // resize it.
    grid->setSizeConstraint(QLayout::SetFixedSize);
}
