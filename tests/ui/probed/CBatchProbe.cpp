/*
 * Drives the batch address dialog through its own widgets and appends what it sees to an event
 * file. The end of a search pass with enough rows opens the dialog once; a poll timer, which keeps
 * firing inside the modal event loop, then finds it and fills it in. The batch's finish signal
 * leads to the result lines and to closing the window.
 */
#include "ui/probed/CBatchProbe.h"

#include "support/find_named.h"
#include "ui/batch/CBatchDlg.h"
#include "ui/common/CIPAddressEdit.h"
#include "ui/main/CMainWindow.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTextStream>

namespace {

// Event fields are separated by spaces, so a cell must stay one word: "a b" becomes "a_b", and a
// missing or empty cell becomes "-".
QString Cell(const CBatchDlg& dialog, int row, int column) {
    const QTableWidgetItem* item = dialog.Table()->item(row, column);
    const QString text = item ? item->text() : QString();
    return text.isEmpty() ? QStringLiteral("-") : QString(text).replace(QLatin1Char(' '), QLatin1Char('_'));
}

} // namespace

CBatchProbe::CBatchProbe(CMainWindow& window) : QObject(&window), m_window(window) {
    const QString request = qEnvironmentVariable("TOVANIX_PROBE_BATCH");
    if (request.isEmpty()) {
        return;
    }
    // "A-B/G" gives the range "A-B" and the gateway "G"; Drive splits the range at the dash.
    m_range = request.section(QLatin1Char('/'), 0, 0);
    m_gateway = request.section(QLatin1Char('/'), 1, 1);
    m_eventsPath = qEnvironmentVariable("TOVANIX_PROBE_BATCH_EVENTS");
    // An unset or non-numeric count reads as 0 and is raised to 1, so an empty list never opens
    // the dialog.
    m_rows = std::max(1, qEnvironmentVariableIntValue("TOVANIX_PROBE_BATCH_ROWS"));
    m_cancel = qEnvironmentVariableIntValue("TOVANIX_PROBE_BATCH_CANCEL") == 1;
    connect(&window, &CMainWindow::passEnded, this, &CBatchProbe::OnPassEnded);
    connect(&m_poll, &QTimer::timeout, this, &CBatchProbe::OnPoll);
    m_poll.start(20);
}

void CBatchProbe::OnPassEnded() {
    // A pass with too few rows leaves m_opened false, so a later pass can still qualify.
    if (m_opened || m_window.List().RowCount() < m_rows) {
        return;
    }
    m_opened = true;
    m_window.List().selectAll();
    m_window.OnListClick();
    // The dialog is modal: it opens after this signal's handlers have returned.
    QTimer::singleShot(0, &m_window, [this] { FindNamed<QPushButton>(m_window, "batch")->click(); });
}

void CBatchProbe::OnPoll() {
    auto* dialog = qobject_cast<CBatchDlg*>(QApplication::activeModalWidget());
    if (dialog && dialog != m_dialog && dialog->isVisible()) {
        // Remembered before driving, so later polls do not fill in the same dialog again.
        m_dialog = dialog;
        Drive(*dialog);
    }
}

void CBatchProbe::Drive(CBatchDlg& dialog) {
    dialog.Address(CBatchDlg::First)->SetText(m_range.section(QLatin1Char('-'), 0, 0));
    dialog.Address(CBatchDlg::Last)->SetText(m_range.section(QLatin1Char('-'), 1, 1));
    dialog.Address(CBatchDlg::Gateway)->SetText(m_gateway);
    dialog.UserEdit()->setText(qEnvironmentVariable("TOVANIX_PROBE_USER"));
    dialog.PasswordEdit()->setText(qEnvironmentVariable("TOVANIX_PASSWORD"));
    for (int row = 0; row < dialog.Table()->rowCount(); ++row) {
        Event(QStringLiteral("preview %1 %2 %3 %4")
                  .arg(Cell(dialog, row, CBatchDlg::ColMac), Cell(dialog, row, CBatchDlg::ColNew),
                       Cell(dialog, row, CBatchDlg::ColPath), Cell(dialog, row, CBatchDlg::ColState)));
    }
    // Connected before the click, so even a batch that ends during it is reported.
    connect(&dialog, &CBatchDlg::batchFinished, this, [this, &dialog] { OnFinished(dialog); });
    dialog.ApplyButton()->click();
    if (m_cancel) {
        dialog.CancelButton()->click();
    }
}

void CBatchProbe::OnFinished(CBatchDlg& dialog) {
    for (int row = 0; row < dialog.Table()->rowCount(); ++row) {
        Event(QStringLiteral("batch %1 %2 %3 %4 %5")
                  .arg(Cell(dialog, row, CBatchDlg::ColMac), Cell(dialog, row, CBatchDlg::ColCurrent),
                       Cell(dialog, row, CBatchDlg::ColNew), Cell(dialog, row, CBatchDlg::ColPath),
                       Cell(dialog, row, CBatchDlg::ColState)));
    }
    const CDeviceListView& list = m_window.List();
    for (int row = 0; row < list.RowCount(); ++row) {
        Event(QStringLiteral("listed %1 %2")
                  .arg(list.Model().Text(row, ColumnKind::Mac), list.Model().Text(row, ColumnKind::Ip)));
    }
    // Deferred until the finish signal's handlers have returned; the dialog may be gone by then,
    // which the guarded pointer shows as null.
    QTimer::singleShot(0, &m_window, [this] {
        if (m_dialog) {
            m_dialog->CloseButton()->click();
        }
        m_window.close();
    });
}

void CBatchProbe::Event(const QString& line) const {
    QFile file(m_eventsPath);
    if (m_eventsPath.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        return;
    }
    // The temporary stream flushes at the end of the statement, while the file is still open.
    QTextStream(&file) << line << '\n';
}
