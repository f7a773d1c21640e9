// The main window's File > Export and Edit > Copy: the rows gathered from the list and the device
// table, written by the UI-free writers.
#include "app/CAppContext.h"
#include "app/device_export.h"
#include "app/string_ids.h"
#include "app/strings.h"
#include "base/text.h"
#include "discovery/CDeviceTable.h"
#include "ui/common/message_box.h"
#include "ui/main/CTovanixDlg.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QSaveFile>
#include <algorithm>
#include <cstdio>

namespace {

// Turns list rows into files or clipboard text. For an export, OnExport settles path and format,
// ExportTo has ExportRows gather plain records from the list and the device table, and a writer
// turns them into one string saved in a single step. OnCopy takes the other path: SelectedRowsText
// builds tab-separated lines straight from the cells as displayed. Both paths convert view rows to
// source rows before reading cells, since sorting or filtering makes the two differ.
QString Text(uint16_t id) {
    return QString::fromStdU16String(UiString(id));
}

std::string Utf8(const QString& text) {
    return text.toStdString();
}

} // namespace

// Collects source row numbers first, so one loop serves both modes: shownOnly follows the view's
// order and leaves out filtered rows, otherwise the rows come in the list's own order.
std::vector<EXPORT_ROW> CTovanixDlg::ExportRows(bool shownOnly) const {
    std::vector<int> rows;
    if (shownOnly) {
        for (int viewRow = 0; viewRow < m_list->VisibleRowCount(); ++viewRow) {
            rows.push_back(m_list->SourceRow(viewRow));
        }
    } else {
        for (int row = 0; row < m_list->RowCount(); ++row) {
            rows.push_back(row);
        }
    }
    std::vector<EXPORT_ROW> out;
    out.reserve(rows.size());
    for (const int row : rows) {
        const CDeviceListModel::ROW* cues = m_list->Model().Row(row);
        // A row without model data is skipped, so the result can be shorter than the reserved
        // size.
        if (!cues) {
            continue;
        }
        EXPORT_ROW device;
        // toInt yields 0 for an empty or non-numeric cell, here and for the port below.
        device.no = m_list->GetCell(row, CELL_NO).toInt();
        device.name = Utf8(m_list->GetCell(row, CELL_NAME));
        device.ip = Utf8(m_list->GetCell(row, CELL_IP));
        device.mac = Utf8(m_list->GetCell(row, CELL_MAC));
        device.model = Utf8(m_list->GetCell(row, CELL_MODEL));
        device.brand = Utf8(m_list->GetCell(row, CELL_BRAND));
        device.port = m_list->GetCell(row, CELL_PORT).toInt();
        device.foreign = cues->bForeign;
        device.adapter = Utf8(m_list->GetCell(row, CELL_ADAPTER));
        device.firstSeenMs = cues->firstSeenMs;
        device.lastSeenMs = cues->lastSeenMs;
        // Find fills this pointer. Without a context, a table or a matching MAC, the tag stays
        // empty and the row is still exported.
        DEVICE_RECORD* record = nullptr;
        if (m_pContext && m_pContext->m_pDeviceTable &&
            m_pContext->m_pDeviceTable->Find(m_list->GetCell(row, CELL_MAC).toStdU16String(), record)) {
            const auto tag = record->GetDeviceTag();
            // Four hex digits and the terminator: bytes 0x0a and 0x1f give "0a1f".
            char text[5];
            std::snprintf(text, sizeof text, "%02x%02x", tag[0], tag[1]);
            device.tag = text;
        }
        out.push_back(std::move(device));
    }
    return out;
}

bool CTovanixDlg::ExportTo(const QString& path, bool json, bool shownOnly) {
    const std::vector<EXPORT_ROW> rows = ExportRows(shownOnly);
    const std::string text = json ? WriteJson(rows) : WriteCsv(rows);
    // Written beside the target and renamed over it, so a failed write never leaves half a file.
    QSaveFile file(path);
    // The order matters: a failed open or short write returns before commit, which leaves the
    // target as it was.
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
        !file.commit()) {
        m_statusMessage->setText(Text(IDS_EXPORT_FAILED).arg(path));
        return false;
    }
    // The path goes in last, so a "%1" within a file name is not taken for a placeholder.
    m_statusMessage->setText(Text(IDS_EXPORT_DONE).arg(rows.size()).arg(path));
    return true;
}

void CTovanixDlg::OnExport(bool shownOnly) {
    const QString csv = Text(IDS_CSV_FILES), json = Text(IDS_JSON_FILES);
    QString chosen = csv;
    QString path = QFileDialog::getSaveFileName(this, QString(), QStringLiteral("tovanix-devices.csv"),
                                                csv + QStringLiteral(";;") + json, &chosen);
    if (path.isEmpty()) {
        return;
    }
    // A typed extension outweighs the filter: with the JSON filter chosen, "a.csv" is written as
    // CSV, but "a" or "a.txt" as JSON.
    const bool asJson = path.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive) ||
                        (chosen == json && !path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive));
    if (!path.contains(QLatin1Char('.'))) {
        path += asJson ? QStringLiteral(".json") : QStringLiteral(".csv");
    }
    if (!ExportTo(path, asJson, shownOnly)) {
        ShowMessage(this, IDS_EXPORT_FAILED, Text(IDS_EXPORT_FAILED).arg(path));
    }
}

QString CTovanixDlg::SelectedRowsText() const {
    // The columns as the user sees them: shown ones only, in header order; rows in list order.
    const QHeaderView* header = m_list->horizontalHeader();
    std::vector<int> columns;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (!header->isSectionHidden(column)) {
            columns.push_back(column);
        }
    }
    std::vector<int> rows;
    for (const QModelIndex& index : m_list->selectionModel()->selectedRows()) {
        rows.push_back(index.row());
    }
    // The selection model promises no order. Sorting view rows before they are mapped keeps the
    // on-screen order.
    std::sort(rows.begin(), rows.end());
    QString text;
    for (const int viewRow : rows) {
        const int row = m_list->SourceRow(viewRow);
        QStringList cells;
        for (const int column : columns) {
            cells << m_list->ShownText(row, column);
        }
        text += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return text;
}

void CTovanixDlg::OnCopy() {
    const QString text = SelectedRowsText();
    // With no row selected, the clipboard keeps its contents.
    if (!text.isEmpty()) {
        QApplication::clipboard()->setText(text);
    }
}
