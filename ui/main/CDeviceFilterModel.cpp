#include "ui/main/CDeviceFilterModel.h"

#include "ui/main/CDeviceListModel.h"

CDeviceFilterModel::CDeviceFilterModel(CDeviceListModel* source, QObject* parent)
    : QSortFilterProxyModel(parent), m_source(source) {
    setSourceModel(source);
    // The list sorts its own rows (its header-click rules); this model only filters, and filters
    // again when a row's cells change (a row is filled cell by cell after it is added).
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

bool CDeviceFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    if (m_text.isEmpty()) {
        return true;
    }
    const CDeviceListModel::ROW* row = m_source->Row(sourceRow);
    if (!row) {
        return false;
    }
    for (size_t i = 0; i < row->cells.kinds.size(); ++i) {
        switch (row->cells.kinds[i]) {
        case CELL_NAME:
        case CELL_IP:
        case CELL_MAC:
        case CELL_MODEL:
        case CELL_BRAND:
            if (row->cells.texts[i].contains(m_text, Qt::CaseInsensitive)) {
                return true;
            }
            break;
        default:
            break;
        }
    }
    return false;
}
