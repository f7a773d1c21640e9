#include "ui/main/CBasicListCtrl.h"

#include "base/text.h"
#include "ui/common/dialog_units.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <algorithm>
#include <numeric>
#include <vector>

// The rows: one LIST_ROW per row, cell i shown in column i.
class CBasicListCtrl::CRowModel final : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows.size());
    }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(captions.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= static_cast<int>(rows.size())) {
            return {};
        }
        if (role == Qt::DisplayRole) {
            const LIST_ROW& record = rows[static_cast<size_t>(index.row())];
            const auto column = static_cast<size_t>(index.column());
            return column < record.texts.size() ? record.texts[column] : QString();
        }
        if (role == Qt::TextAlignmentRole) {
            return static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter);
        }
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(captions.size())) {
            return {};
        }
        if (role == Qt::DisplayRole) {
            return captions[static_cast<size_t>(section)];
        }
        if (role == Qt::TextAlignmentRole) {
            return static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter);
        }
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    void AppendRow(LIST_ROW record) {
        const int row = static_cast<int>(rows.size());
        beginInsertRows(QModelIndex(), row, row);
        rows.push_back(std::move(record));
        endInsertRows();
    }
    void RowChanged(int row) {
        emit dataChanged(index(row, 0), index(row, std::max(0, columnCount({}) - 1)));
    }
    void Clear() {
        beginResetModel();
        rows.clear();
        endResetModel();
    }
    void InsertCaption(int column, const QString& caption) {
        beginInsertColumns(QModelIndex(), column, column);
        captions.insert(captions.begin() + column, caption);
        endInsertColumns();
    }
    void SetCaption(int column, const QString& caption) {
        captions[static_cast<size_t>(column)] = caption;
        emit headerDataChanged(Qt::Horizontal, column, column);
    }
    // Puts the rows in the given order (order[i] = old row of new row i); selection and current row
    // follow their rows.
    void Reorder(const std::vector<int>& order) {
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        std::vector<int> newRowOf(order.size());
        std::vector<LIST_ROW> sorted;
        sorted.reserve(rows.size());
        for (size_t i = 0; i < order.size(); ++i) {
            newRowOf[static_cast<size_t>(order[i])] = static_cast<int>(i);
            sorted.push_back(std::move(rows[static_cast<size_t>(order[i])]));
        }
        rows = std::move(sorted);
        const QModelIndexList before = persistentIndexList();
        QModelIndexList after;
        after.reserve(before.size());
        for (const QModelIndex& old : before) {
            after.append(index(newRowOf[static_cast<size_t>(old.row())], old.column()));
        }
        changePersistentIndexList(before, after);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }

    std::vector<LIST_ROW> rows;
    std::vector<QString> captions;
};

namespace {

// The cell with the focus is not framed on its own: the whole row is the selection.
class CRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->state &= ~QStyle::State_HasFocus;
    }
};

std::vector<int32_t> IpNumbers(const QString& text) {
    const std::u16string_view view(reinterpret_cast<const char16_t*>(text.utf16()),
                                   static_cast<size_t>(text.size()));
    std::vector<int32_t> numbers;
    for (const std::u16string_view part : SplitDots(view)) {
        numbers.push_back(LeadingNumber(part));
    }
    return numbers;
}

int CompareIp(const QString& left, const QString& right) {
    const std::vector<int32_t> a = IpNumbers(left);
    const std::vector<int32_t> b = IpNumbers(right);
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        if (a[i] != b[i]) {
            return a[i] < b[i] ? -1 : 1;
        }
    }
    return 0;
}

// Code unit by code unit, as unsigned 16-bit values; a text that ends first is the smaller.
int CompareCodeUnits(const QString& left, const QString& right) {
    const qsizetype common = std::min(left.size(), right.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t a = left.at(i).unicode();
        const char16_t b = right.at(i).unicode();
        if (a != b) {
            return a < b ? -1 : 1;
        }
    }
    if (left.size() == right.size()) {
        return 0;
    }
    return left.size() < right.size() ? -1 : 1;
}

} // namespace

CBasicListCtrl::CBasicListCtrl(QWidget* parent) : QTableView(parent), m_model(new CRowModel(this)) {
    setModel(m_model);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows); // the whole row is selected
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false); // Tab moves on to the buttons, as from a list
    setShowGrid(true);          // grid lines between the cells
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setSortingEnabled(false); // the header click sorts with the rules below, not the view's own
    setItemDelegate(new CRowDelegate(this));
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Room for the tallest script of the menu languages (CJK and Thai fall back to taller fonts).
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() * 4 / 3 + 2);
    QHeaderView* columns = horizontalHeader();
    columns->setSectionsClickable(true);
    columns->setSectionsMovable(false);
    columns->setHighlightSections(false);
    columns->setStretchLastSection(false);
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_widthScale = DialogUnitsFor(font()).ScalePixels(1000) / 1000.0;
    connect(columns, &QHeaderView::sectionClicked, this, &CBasicListCtrl::OnHeaderItemClick);
    m_repaintTimer.setSingleShot(true);
    m_repaintTimer.setInterval(kRepaintMs);
    connect(&m_repaintTimer, &QTimer::timeout, this, [this] { setUpdatesEnabled(true); });
}

CBasicListCtrl::~CBasicListCtrl() = default;

void CBasicListCtrl::DeferRepaint() {
    if (m_repaintTimer.isActive()) {
        return;
    }
    setUpdatesEnabled(false); // the scroll bars too: each new row changes their range
    m_repaintTimer.start();
}

void CBasicListCtrl::InsertColumn(int column, const QString& caption, int width) {
    if (column < 0 || column > ColumnCount()) {
        return;
    }
    m_model->InsertCaption(column, caption);
    horizontalHeader()->resizeSection(column, static_cast<int>(width * m_widthScale + 0.5));
    FitCaption(column);
}

void CBasicListCtrl::SetColumnCaption(int column, const QString& caption) {
    if (column >= 0 && column < ColumnCount()) {
        m_model->SetCaption(column, caption);
        FitCaption(column);
    }
}

void CBasicListCtrl::FitCaption(int column) {
    // A caption wider than its column (a longer translation) widens the column; nothing narrows it.
    QHeaderView* columns = horizontalHeader();
    const int needed = columns->sectionSizeHint(column);
    if (needed > columns->sectionSize(column)) {
        columns->resizeSection(column, needed);
    }
}

int CBasicListCtrl::ColumnCount() const {
    return static_cast<int>(m_model->captions.size());
}

QString CBasicListCtrl::ColumnCaption(int column) const {
    return column >= 0 && column < ColumnCount() ? m_model->captions[static_cast<size_t>(column)] : QString();
}

int CBasicListCtrl::RowCount() const {
    return static_cast<int>(m_model->rows.size());
}

LIST_ROW* CBasicListCtrl::Record(int row) {
    return row >= 0 && row < RowCount() ? &m_model->rows[static_cast<size_t>(row)] : nullptr;
}

const LIST_ROW* CBasicListCtrl::Record(int row) const {
    return row >= 0 && row < RowCount() ? &m_model->rows[static_cast<size_t>(row)] : nullptr;
}

const LIST_ROW* CBasicListCtrl::GetRowRecord(int row) const {
    return Record(row);
}

QString CBasicListCtrl::ShownText(int row, int column) const {
    return m_model->data(m_model->index(row, column), Qt::DisplayRole).toString();
}

int CBasicListCtrl::AddRow(const QString& text) {
    DeferRepaint();
    m_model->AppendRow(LIST_ROW{{CELL_NO}, {text}});
    return RowCount() - 1;
}

int CBasicListCtrl::AddCell(int row, int32_t kind, const QString& text) {
    LIST_ROW* record = Record(row);
    if (!record || std::find(record->kinds.begin(), record->kinds.end(), kind) != record->kinds.end()) {
        return 0;
    }
    record->kinds.push_back(kind);
    record->texts.push_back(text);
    const int column = static_cast<int>(record->kinds.size()) - 1;
    emit m_model->dataChanged(m_model->index(row, column), m_model->index(row, column));
    if (kind == CELL_MAC && !m_macIndex.contains(text)) { // an earlier row with this text stays the answer
        m_macIndex.insert(text, row);
    }
    return 1;
}

void CBasicListCtrl::SetCell(int row, int32_t kind, const QString& text) {
    LIST_ROW* record = Record(row);
    if (!record) {
        return;
    }
    bool changed = false;
    for (size_t i = 0; i < record->kinds.size(); ++i) {
        if (record->kinds[i] == kind) {
            record->texts[i] = text;
            changed = true;
        }
    }
    if (!changed) {
        return;
    }
    m_model->RowChanged(row);
    if (kind == CELL_MAC) {
        RebuildMacIndex();
    }
}

QString CBasicListCtrl::GetCell(int row, int32_t kind) const {
    const LIST_ROW* record = Record(row);
    if (!record) {
        return {};
    }
    for (size_t i = 0; i < record->kinds.size(); ++i) {
        if (record->kinds[i] == kind) {
            return record->texts[i];
        }
    }
    return {};
}

int CBasicListCtrl::FindRowByMac(const QString& mac) const {
    const auto found = m_macIndex.constFind(mac);
    return found == m_macIndex.constEnd() ? -1 : found.value();
}

void CBasicListCtrl::DeleteAllRows() {
    m_macIndex.clear();
    m_model->Clear();
}

int CBasicListCtrl::GetFirstSelectedRow() const {
    int first = -1;
    for (const QModelIndex& index : selectionModel()->selectedRows()) {
        if (first < 0 || index.row() < first) {
            first = index.row();
        }
    }
    return first;
}

void CBasicListCtrl::SelectRow(int row) {
    if (row < 0 || row >= RowCount()) {
        clearSelection();
        return;
    }
    selectionModel()->setCurrentIndex(m_model->index(row, 0),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QRect CBasicListCtrl::RowRect(int row) const {
    const QRect first = visualRect(m_model->index(row, 0));
    const QRect last = visualRect(m_model->index(row, std::max(0, ColumnCount() - 1)));
    return first.united(last);
}

void CBasicListCtrl::RebuildMacIndex() {
    m_macIndex.clear();
    for (int row = 0; row < RowCount(); ++row) {
        const LIST_ROW& record = m_model->rows[static_cast<size_t>(row)];
        for (size_t i = 0; i < record.kinds.size(); ++i) {
            if (record.kinds[i] == CELL_MAC && !m_macIndex.contains(record.texts[i])) {
                m_macIndex.insert(record.texts[i], row);
            }
        }
    }
}

int CBasicListCtrl::CompareRows(const LIST_ROW& record1, const LIST_ROW& record2, int sortValue) {
    const int column = sortValue >> 1;
    const bool ascending = (sortValue & 1) != 0;
    if (column < 0 || static_cast<size_t>(column) >= record1.kinds.size()) {
        return 0;
    }
    const int32_t kind = record1.kinds[static_cast<size_t>(column)];
    if (kind == 0 || kind == CELL_NO) {
        return 0;
    }
    // A second row with fewer cells reads as an empty cell, the way the list shows it.
    const QString& left = record1.texts[static_cast<size_t>(column)];
    const QString right = static_cast<size_t>(column) < record2.texts.size()
                              ? record2.texts[static_cast<size_t>(column)]
                              : QString();
    const int order = kind == CELL_IP ? CompareIp(left, right) : CompareCodeUnits(left, right);
    return ascending ? order : -order;
}

void CBasicListCtrl::OnHeaderItemClick(int column) {
    m_nSortToggle = (m_nSortToggle + 1) % 2;
    const int direction = (m_nSortToggle + 1) % 2; // the first click after creation sorts descending
    const int sortValue = column * 2 + direction;

    const std::vector<LIST_ROW>& rows = m_model->rows;
    std::vector<int> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    // Rows that compare equal keep their relative order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return CompareRows(rows[static_cast<size_t>(a)], rows[static_cast<size_t>(b)], sortValue) < 0;
    });
    m_model->Reorder(order);

    for (size_t row = 0; row < m_model->rows.size(); ++row) {
        LIST_ROW& record = m_model->rows[row];
        for (size_t i = 0; i < record.kinds.size(); ++i) {
            if (record.kinds[i] == CELL_NO) {
                record.texts[i] = QString::number(row + 1);
            }
        }
    }
    if (RowCount() > 0) {
        emit m_model->dataChanged(m_model->index(0, 0),
                                  m_model->index(RowCount() - 1, std::max(0, ColumnCount() - 1)));
    }
    RebuildMacIndex();
    emit commandSent(kSortedCommand);
}

void CBasicListCtrl::mousePressEvent(QMouseEvent* event) {
    // A click on empty space leaves no row selected, as in a classic report list.
    if (!indexAt(event->position().toPoint()).isValid()) {
        clearSelection();
    }
    QTableView::mousePressEvent(event);
}

void CBasicListCtrl::mouseReleaseEvent(QMouseEvent* event) {
    QTableView::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) {
        emit rowClicked();
    }
}

void CBasicListCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    QTableView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton) {
        const QModelIndex index = indexAt(event->position().toPoint());
        emit rowDoubleClicked(index.isValid() ? index.row() : -1);
    }
}
