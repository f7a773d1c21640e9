/*
 * Keeps the device rows and answers the views' questions about them, taking cell texts from
 * kListColumns and cues from the row's own fields. Changes to the rows are announced through Qt's
 * model signals, so the rows must not be altered around these methods. After a change m_macIndex
 * again names the lowest row for a MAC, and m_sortStale tells whether rows were added or changed
 * since the last Sort. Captions stay empty until SetLanguageTexts has run, so it belongs before
 * the first display.
 */
#include "ui/main/CDeviceListModel.h"

#include "app/string_ids.h"
#include "app/strings.h"

#include <QApplication>
#include <QBrush>
#include <QDateTime>
#include <QFont>
#include <QPalette>
#include <QStyle>
#include <algorithm>
#include <iterator>
#include <numeric>

namespace {

// Inside the class the plain name Text finds the member function, so the methods reach this helper
// as ::Text.
QString Text(uint16_t id) {
    return QString::fromStdU16String(UiString(id));
}

} // namespace

int CDeviceListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : RowCount();
}

int CDeviceListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kListColumnCount;
}

const DEVICE_ROW* CDeviceListModel::Row(int row) const {
    return row >= 0 && row < RowCount() ? m_rows[static_cast<size_t>(row)].get() : nullptr;
}

QString CDeviceListModel::Text(int row, ColumnKind kind) const {
    const DEVICE_ROW* target = Row(row);
    return target ? kListColumns[static_cast<size_t>(ColumnOf(kind))].text(*target, m_texts) : QString();
}

QString CDeviceListModel::Caption(int column) const {
    return column >= 0 && column < kListColumnCount ? m_captions[static_cast<size_t>(column)] : QString();
}

QVariant CDeviceListModel::data(const QModelIndex& index, int role) const {
    const DEVICE_ROW* row = index.isValid() ? Row(index.row()) : nullptr;
    if (!row || index.column() >= kListColumnCount) {
        return {};
    }
    const ColumnKind kind = kListColumns[static_cast<size_t>(index.column())].kind;
    switch (role) {
    case Qt::DisplayRole:
        return kListColumns[static_cast<size_t>(index.column())].text(*row, m_texts);
    case Qt::TextAlignmentRole:
        return static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        // Missing is tested before stale here and in the tooltip, so a row with both flags gets
        // the colour and the tip of the same state.
        if (row->missing) {
            return QBrush(kMissingColor);
        }
        if (row->stale) {
            return QApplication::palette().brush(QPalette::Disabled, QPalette::Text);
        }
        return {};
    case Qt::ToolTipRole:
        if (row->missing) {
            return ::Text(IDS_SITE_MISSING_TIP);
        }
        if (row->stale) {
            return ::Text(IDS_NOT_SEEN_SINCE)
                .arg(QDateTime::fromMSecsSinceEpoch(row->lastSeenMs)
                         .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        }
        // The tips for missing and stale rows cover every column, so the adapter and MAC tips
        // appear only on rows that are neither. The warning icon below does not depend on those
        // states.
        if (kind == ColumnKind::Adapter && !row->adapterKind.isEmpty()) {
            return row->adapterKind;
        }
        if (kind == ColumnKind::Mac && !row->duplicateCue.isEmpty()) {
            return row->duplicateCue;
        }
        return {};
    case Qt::DecorationRole:
        if (kind == ColumnKind::Mac && !row->duplicateCue.isEmpty()) {
            return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
        }
        return {};
    case Qt::FontRole:
        if (row->foreign) {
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
    if (orientation != Qt::Horizontal || section < 0 || section >= kListColumnCount) {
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

int CDeviceListModel::FindRowByMac(const QString& mac) const {
    const auto found = m_macIndex.constFind(mac);
    return found == m_macIndex.constEnd() ? -1 : found.value();
}

int CDeviceListModel::Append(std::vector<DEVICE_ROW> rows) {
    const int first = RowCount();
    if (rows.empty()) {
        return first;
    }
    // Numbers and index entries are written first, while the MACs can still be read: the rows are
    // moved from below. With 3 rows present, two new ones become rows 3 and 4, numbered 4 and 5.
    for (size_t i = 0; i < rows.size(); ++i) {
        const int row = first + static_cast<int>(i);
        rows[i].number = row + 1;
        if (!m_macIndex.contains(rows[i].mac)) { // an earlier row with this MAC stays the answer
            m_macIndex.insert(rows[i].mac, row);
        }
    }
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(rows.size()) - 1);
    for (DEVICE_ROW& row : rows) {
        m_rows.push_back(std::make_unique<DEVICE_ROW>(std::move(row)));
    }
    endInsertRows();
    m_sortStale = true;
    return first;
}

void CDeviceListModel::Change(int row, const std::function<void(DEVICE_ROW&)>& change) {
    if (!Row(row)) {
        return;
    }
    DEVICE_ROW& target = *m_rows[static_cast<size_t>(row)];
    // The callback may touch any field, so only a comparison with a full copy tells whether
    // something changed.
    const DEVICE_ROW before = target;
    change(target);
    if (target == before) {
        return;
    }
    // The number belongs to the row's place in the list, so whatever the callback wrote there is
    // undone.
    target.number = before.number;
    m_sortStale = true;
    // One entry cannot simply be replaced: the old MAC may also be held by a later row, which now
    // becomes its lowest.
    if (target.mac != before.mac) {
        RebuildMacIndex();
    }
    emit dataChanged(index(row, 0), index(row, kListColumnCount - 1));
}

void CDeviceListModel::ChangeEach(const std::function<void(DEVICE_ROW&)>& change) {
    if (m_rows.empty()) {
        return;
    }
    for (const std::unique_ptr<DEVICE_ROW>& each : m_rows) {
        DEVICE_ROW& row = *each;
        // Number and MAC are put back after the callback; with the MACs unchanged, the index needs
        // no rebuild.
        const int number = row.number;
        const QString mac = row.mac;
        change(row);
        row.number = number;
        row.mac = mac;
    }
    m_sortStale = true;
    emit dataChanged(index(0, 0), index(RowCount() - 1, kListColumnCount - 1));
}

// Working from the end keeps the lower row positions valid after each removal. With matches at
// rows 1, 2 and 4 of six, row 4 goes first, then 1 to 2 together, and 3 is returned. The row just
// before a run is asked about twice, so `which` must give the same answer both times.
int CDeviceListModel::RemoveIf(const std::function<bool(const DEVICE_ROW&)>& which) {
    int removed = 0;
    // From the end, one removal per run of neighbouring rows.
    for (int last = RowCount() - 1; last >= 0; --last) {
        if (!which(*m_rows[static_cast<size_t>(last)])) {
            continue;
        }
        int first = last;
        while (first > 0 && which(*m_rows[static_cast<size_t>(first - 1)])) {
            --first;
        }
        beginRemoveRows(QModelIndex(), first, last);
        m_rows.erase(m_rows.begin() + first, m_rows.begin() + last + 1);
        endRemoveRows();
        removed += last - first + 1;
        last = first;
    }
    if (removed > 0) {
        // Rows behind a removed one have moved up, so their index entries are renewed, once for
        // all runs.
        RebuildMacIndex();
    }
    return removed;
}

void CDeviceListModel::Clear() {
    beginResetModel();
    m_rows.clear();
    m_macIndex.clear();
    endResetModel();
    m_sortStale = false;
}

int CDeviceListModel::CompareRows(const DEVICE_ROW& a, const DEVICE_ROW& b, int column, bool ascending) {
    if (column < 0 || column >= kListColumnCount) {
        return 0;
    }
    const auto compare = kListColumns[static_cast<size_t>(column)].compare;
    // A column without a comparison makes all rows equal, as does one out of range above; Sort
    // then keeps the order but still renumbers.
    const int order = compare ? compare(a, b) : 0;
    // Negating leaves ties at 0, so the stable sort keeps equal rows in their present order in
    // both directions.
    return ascending ? order : -order;
}

void CDeviceListModel::Sort(int column, bool ascending) {
    // Positions are sorted first, not the rows: order[i] is the old row that goes to place i. Keys
    // C, A, B sorted ascending give order {1, 2, 0}; its inverse, newRowOf, is {2, 0, 1}, so old
    // row 0 ends at row 2.
    std::vector<int> order(m_rows.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return CompareRows(*m_rows[static_cast<size_t>(a)], *m_rows[static_cast<size_t>(b)], column,
                           ascending) < 0;
    });

    // This must go out before the rows move and before the persistent indexes are read: listeners
    // such as a proxy may save their state or create such indexes on hearing it.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> newRowOf(order.size());
    std::vector<std::unique_ptr<DEVICE_ROW>> sorted;
    sorted.reserve(m_rows.size());
    for (size_t i = 0; i < order.size(); ++i) {
        newRowOf[static_cast<size_t>(order[i])] = static_cast<int>(i);
        sorted.push_back(std::move(m_rows[static_cast<size_t>(order[i])]));
        sorted.back()->number = static_cast<int>(i) + 1;
    }
    m_rows = std::move(sorted);
    // The rows are renumbered inside the same layout change, so the views and the filter hear of the
    // new order once, not once more for every number.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    // The two lists must match entry by entry. Only the row is translated, through newRowOf; the
    // column stays.
    for (const QModelIndex& old : before) {
        after.append(index(newRowOf[static_cast<size_t>(old.row())], old.column()));
    }
    changePersistentIndexList(before, after);
    RebuildMacIndex();
    m_sortStale = false;
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void CDeviceListModel::SetLanguageTexts() {
    for (int column = 0; column < kListColumnCount; ++column) {
        m_captions[static_cast<size_t>(column)] = ::Text(kListColumns[static_cast<size_t>(column)].captionId);
    }
    m_texts.sameSubnet = ::Text(IDS_SUBNET_SAME);
    m_texts.foreignSubnet = ::Text(IDS_SUBNET_FOREIGN);
    m_texts.checkStates = {::Text(IDS_REPORT_STATE_OK),      ::Text(IDS_REPORT_STATE_MOVED),
                           ::Text(IDS_REPORT_STATE_MODEL),   ::Text(IDS_REPORT_STATE_CONFLICT),
                           ::Text(IDS_REPORT_STATE_MISSING), ::Text(IDS_REPORT_STATE_UNEXPECTED)};
    emit headerDataChanged(Qt::Horizontal, 0, kListColumnCount - 1);
    // The rows hold no finished cell texts, so the views need only ask again. An empty list has no
    // valid corner indexes to announce.
    if (!m_rows.empty()) {
        emit dataChanged(index(0, 0), index(RowCount() - 1, kListColumnCount - 1));
    }
}

void CDeviceListModel::RebuildMacIndex() {
    m_macIndex.clear();
    m_macIndex.reserve(RowCount());
    for (int row = 0; row < RowCount(); ++row) {
        // Walking upwards and keeping the first entry gives the lowest row: MACs A, B, A put A at
        // 0 and B at 1.
        if (!m_macIndex.contains(m_rows[static_cast<size_t>(row)]->mac)) {
            m_macIndex.insert(m_rows[static_cast<size_t>(row)]->mac, row);
        }
    }
}
