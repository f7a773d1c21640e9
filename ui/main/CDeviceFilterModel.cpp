/*
 * Decides which rows and columns of the device list reach the view. Rows are matched against a
 * trimmed search text, columns against a flag each, combined with whether the plan is open. The
 * setters return early when nothing changes and otherwise invalidate only the rows or only the
 * columns.
 */
#include "ui/main/CDeviceFilterModel.h"

#include "ui/main/CDeviceListModel.h"

CDeviceFilterModel::CDeviceFilterModel(CDeviceListModel* source, QObject* parent)
    : QSortFilterProxyModel(parent), m_source(source) {
    for (int column = 0; column < kListColumnCount; ++column) {
        const LIST_COLUMN& kind = kListColumns[static_cast<size_t>(column)];
        // Optional columns start off unless they are site columns. The flags are filled before the
        // source is attached because filterAcceptsColumn reads them.
        m_shown[static_cast<size_t>(column)] = !kind.optional || kind.site;
    }
    setSourceModel(source);
    // The list sorts its own rows (its header-click rules); this model only filters, and filters
    // again when a row changes.
    setDynamicSortFilter(true);
}

void CDeviceFilterModel::SetFilterText(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed == m_text) {
        return;
    }
    m_text = trimmed;
    invalidateRowsFilter();
}

bool CDeviceFilterModel::IsWanted(int column) const {
    return column >= 0 && column < kListColumnCount && m_shown[static_cast<size_t>(column)];
}

bool CDeviceFilterModel::IsShown(int column) const {
    // A site column keeps its flag while the plan is closed, so reopening the plan brings back the
    // same columns.
    return IsWanted(column) && (m_planOpen || !kListColumns[static_cast<size_t>(column)].site);
}

void CDeviceFilterModel::SetPlanOpen(bool open) {
    if (open == m_planOpen) {
        return;
    }
    m_planOpen = open;
    invalidateColumnsFilter();
}

void CDeviceFilterModel::SetShown(int column, bool shown) {
    if (column < 0 || column >= kListColumnCount || m_shown[static_cast<size_t>(column)] == shown) {
        return;
    }
    m_shown[static_cast<size_t>(column)] = shown;
    invalidateColumnsFilter();
}

bool CDeviceFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    if (m_text.isEmpty()) {
        return true;
    }
    const DEVICE_ROW* row = m_source->Row(sourceRow);
    if (!row) {
        return false;
    }
    for (const LIST_COLUMN& column : kListColumns) {
        if (column.searchable &&
            m_source->Text(sourceRow, column.kind).contains(m_text, Qt::CaseInsensitive)) {
            return true;
        }
    }
    // The location is read from the record itself, so it matches whichever columns are searchable.
    return row->location.contains(m_text, Qt::CaseInsensitive);
}

bool CDeviceFilterModel::filterAcceptsColumn(int sourceColumn, const QModelIndex&) const {
    return IsShown(sourceColumn);
}
