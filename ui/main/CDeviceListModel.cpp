#include "ui/main/CDeviceListModel.h"

#include "app/string_ids.h"
#include "app/strings.h"

#include <QApplication>
#include <QDateTime>
#include <QFont>
#include <QPalette>
#include <algorithm>
#include <iterator>

int CDeviceListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : RowCount();
}

int CDeviceListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount();
}

const CDeviceListModel::ROW* CDeviceListModel::Row(int row) const {
    return row >= 0 && row < RowCount() ? &m_rows[static_cast<size_t>(row)] : nullptr;
}

CDeviceListModel::ROW* CDeviceListModel::MutableRow(int row) {
    return row >= 0 && row < RowCount() ? &m_rows[static_cast<size_t>(row)] : nullptr;
}

QString CDeviceListModel::Caption(int column) const {
    return column >= 0 && column < ColumnCount() ? m_captions[static_cast<size_t>(column)] : QString();
}

QString CDeviceListModel::Cell(int row, int32_t kind) const {
    const ROW* target = Row(row);
    if (!target) {
        return {};
    }
    const LIST_ROW& cells = target->cells;
    for (size_t i = 0; i < cells.kinds.size(); ++i) {
        if (cells.kinds[i] == kind) {
            return cells.texts[i];
        }
    }
    return {};
}

QVariant CDeviceListModel::data(const QModelIndex& index, int role) const {
    const ROW* row = index.isValid() ? Row(index.row()) : nullptr;
    if (!row) {
        return {};
    }
    const auto column = static_cast<size_t>(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return column < row->cells.texts.size() ? row->cells.texts[column] : QString();
    case KindRole:
        return column < row->cells.kinds.size() ? row->cells.kinds[column] : 0;
    case Qt::TextAlignmentRole:
        return static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        if (row->bStale) {
            return QApplication::palette().brush(QPalette::Disabled, QPalette::Text);
        }
        return {};
    case Qt::ToolTipRole:
        if (row->bStale) {
            return QString::fromStdU16String(UiString(IDS_NOT_SEEN_SINCE))
                .arg(QDateTime::fromMSecsSinceEpoch(row->lastSeenMs)
                         .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        }
        return {};
    case Qt::FontRole:
        if (row->bForeign) {
            QFont font;
            font.setItalic(true);
            return font;
        }
        return {};
    default:
        return {};
    }
}

QVariant CDeviceListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount()) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return m_captions[static_cast<size_t>(section)];
    }
    if (role == Qt::TextAlignmentRole) {
        return static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter);
    }
    return {};
}

Qt::ItemFlags CDeviceListModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void CDeviceListModel::AppendRow(LIST_ROW record) {
    const int row = RowCount();
    beginInsertRows(QModelIndex(), row, row);
    m_rows.push_back(ROW{std::move(record)});
    endInsertRows();
}

void CDeviceListModel::AppendRows(std::vector<ROW> rows) {
    if (rows.empty()) {
        return;
    }
    const int first = RowCount();
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(rows.size()) - 1);
    m_rows.insert(m_rows.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    endInsertRows();
}

void CDeviceListModel::RowChanged(int row) {
    emit dataChanged(index(row, 0), index(row, std::max(0, ColumnCount() - 1)));
}

void CDeviceListModel::CellChanged(int row, int column) {
    emit dataChanged(index(row, column), index(row, column));
}

void CDeviceListModel::Clear() {
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void CDeviceListModel::InsertCaption(int column, const QString& caption) {
    beginInsertColumns(QModelIndex(), column, column);
    m_captions.insert(m_captions.begin() + column, caption);
    endInsertColumns();
}

void CDeviceListModel::SetCaption(int column, const QString& caption) {
    m_captions[static_cast<size_t>(column)] = caption;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void CDeviceListModel::Reorder(const std::vector<int>& order,
                               const std::function<void(std::vector<ROW>&)>& renumber) {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> newRowOf(order.size());
    std::vector<ROW> sorted;
    sorted.reserve(m_rows.size());
    for (size_t i = 0; i < order.size(); ++i) {
        newRowOf[static_cast<size_t>(order[i])] = static_cast<int>(i);
        sorted.push_back(std::move(m_rows[static_cast<size_t>(order[i])]));
    }
    m_rows = std::move(sorted);
    if (renumber) {
        renumber(m_rows);
    }
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& old : before) {
        after.append(index(newRowOf[static_cast<size_t>(old.row())], old.column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void CDeviceListModel::SetCues(int row, bool foreign, bool stale) {
    ROW* target = MutableRow(row);
    if (!target || (target->bForeign == foreign && target->bStale == stale)) {
        return;
    }
    target->bForeign = foreign;
    target->bStale = stale;
    RowChanged(row);
}
