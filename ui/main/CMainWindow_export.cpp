// The main window's File > Export and Edit > Copy: which rows and columns, and where they go. What
// is written is the export functions' (list_export.h).
#include "app/CAppContext.h"
#include "app/string_ids.h"
#include "app/strings.h"
#include "discovery/local_adapters.h"
#include "ui/common/message_box.h"
#include "ui/main/CMainWindow.h"
#include "ui/main/list_export.h"
#include "ui/report/CReportDlg.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>

namespace {

QString Text(uint16_t id) {
    return QString::fromStdU16String(UiString(id));
}

} // namespace

// Writes the rows in the order they are gathered here and reports either result in the status bar;
// the false return lets OnExport add a message box.
bool CMainWindow::ExportTo(const QString& path, bool json, bool shownOnly) {
    std::vector<int> rows;
    const int count = shownOnly ? m_list->VisibleRowCount() : m_list->RowCount();
    for (int row = 0; row < count; ++row) {
        // View rows and model rows differ once the list is filtered or sorted: if the filter hides
        // model row 0, view row 0 may be model row 1, so a shown row is mapped back first.
        rows.push_back(shownOnly ? m_list->SourceRow(row) : row);
    }
    const std::vector<EXPORT_ROW> devices =
        ExportRows(m_list->Model(), rows, m_pContext ? m_pContext->m_pDeviceTable : nullptr);
    if (!SaveExport(path, json, devices)) {
        m_statusBar->ShowNotice(Text(IDS_EXPORT_FAILED).arg(path));
        return false;
    }
    // The path goes in last, because a "%1" within it would be taken for a placeholder by a later
    // arg().
    m_statusBar->ShowNotice(Text(IDS_EXPORT_DONE).arg(devices.size()).arg(path));
    return true;
}

void CMainWindow::OnExport(bool shownOnly) {
    const QString csv = Text(IDS_CSV_FILES), json = Text(IDS_JSON_FILES);
    QString chosen = csv;
    QString path = QFileDialog::getSaveFileName(this, QString(), QStringLiteral("tovanix-devices.csv"),
                                                csv + QStringLiteral(";;") + json, &chosen);
    if (path.isEmpty()) {
        return;
    }
    // A typed extension beats the chosen filter: "a.csv" under the JSON filter is written as CSV,
    // while "a.txt" there is written as JSON.
    const bool asJson = path.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive) ||
                        (chosen == json && !path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive));
    if (!path.contains(QLatin1Char('.'))) {
        path += asJson ? QStringLiteral(".json") : QStringLiteral(".csv");
    }
    if (!ExportTo(path, asJson, shownOnly)) {
        ShowMessage(this, IDS_EXPORT_FAILED, Text(IDS_EXPORT_FAILED).arg(path));
    }
}

void CMainWindow::OnCopy() {
    // The columns as the user sees them: shown ones only, in header order; rows in list order.
    const QString text =
        RowsAsText(m_list->Model(), m_list->SelectedRowsInViewOrder(), m_list->ShownColumns());
    // With nothing to copy, the clipboard keeps what it held.
    if (!text.isEmpty()) {
        QApplication::clipboard()->setText(text);
    }
}

// Takes all the model's rows, whatever the filter hides, and reads the adapters afresh instead of
// using those of the last pass.
void CMainWindow::OnSiteReport() {
    std::vector<int> rows;
    for (int row = 0; row < m_list->RowCount(); ++row) {
        rows.push_back(row);
    }
    REPORT_SOURCE source;
    source.devices = ExportRows(m_list->Model(), rows, m_pContext ? m_pContext->m_pDeviceTable : nullptr);
    const std::vector<RAW_ADAPTER> raw = ReadPlatformAdapters();
    LocalAdapterList usable;
    LOCAL_ADAPTER work;
    ApplyAdapterRules(raw, usable, work);
    for (const LOCAL_ADAPTER& adapter : usable) {
        REPORT_ADAPTER entry{{}, adapter.Address(), adapter.SubnetMask()};
        for (const RAW_ADAPTER& named : raw) {
            // The name comes from the raw adapter with the same address; the last match wins, and
            // without one the name stays empty.
            if (named.address == entry.ip) {
                entry.name = named.name;
            }
        }
        source.adapters.push_back(std::move(entry));
    }
    CReportDlg dialog(std::move(source), this);
    dialog.exec();
}
