#include "ui/main/CBasicListCtrl.h"

#include "base/text.h"
#include "ui/common/dialog_units.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <algorithm>
#include <numeric>
#include <vector>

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

int CompareIpNumbers(const std::vector<int32_t>& a, const std::vector<int32_t>& b) {
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        if (a[i] != b[i]) {
            return a[i] < b[i] ? -1 : 1;
        }
    }
    return 0;
}

int CompareIp(const QString& left, const QString& right) {
    return CompareIpNumbers(IpNumbers(left), IpNumbers(right));
}

int CompareNumbers(const QString& left, const QString& right) {
    const int a = left.toInt(), b = right.toInt();
    return a == b ? 0 : (a < b ? -1 : 1);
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

// What one row sorts by in the sorted column.
struct SORT_KEY {
    int32_t kind = 0; // the kind of the row's cell in the column; 0 when the row has none
    const QString* text = nullptr;
    std::vector<int32_t> ip; // the text read as an address, when the column holds addresses
    int number = 0;          // the text read as a number, when the column holds web ports
};

int CompareKeys(const SORT_KEY& left, const SORT_KEY& right, bool ascending) {
    if (left.kind == 0 || left.kind == CELL_NO) {
        return 0;
    }
    int order = 0;
    if (left.kind == CELL_IP) {
        order = CompareIpNumbers(left.ip, right.ip);
    } else if (left.kind == CELL_PORT) {
        order = left.number == right.number ? 0 : (left.number < right.number ? -1 : 1);
    } else {
        order = CompareCodeUnits(*left.text, *right.text);
    }
    return ascending ? order : -order;
}

} // namespace

CBasicListCtrl::CBasicListCtrl(QWidget* parent)
    : QTableView(parent), m_model(new CDeviceListModel(this)),
      m_filter(new CDeviceFilterModel(m_model, this)) {
    setModel(m_filter);
    // Several rows for the batch of address changes; Setting and Connect take the current one.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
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
    columns->setSectionsMovable(true); // the user may order the columns; cells stay with their column
    columns->setHighlightSections(false);
    columns->setStretchLastSection(false);
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    columns->setSortIndicatorShown(true);
    columns->setSortIndicator(-1, Qt::AscendingOrder); // nothing sorted yet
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
    return m_model->ColumnCount();
}

QString CBasicListCtrl::ColumnCaption(int column) const {
    return m_model->Caption(column);
}

int CBasicListCtrl::RowCount() const {
    return m_model->RowCount();
}

int CBasicListCtrl::VisibleRowCount() const {
    return m_filter->rowCount();
}

int CBasicListCtrl::SourceRow(int viewRow) const {
    const QModelIndex index = m_filter->mapToSource(m_filter->index(viewRow, 0));
    return index.isValid() ? index.row() : -1;
}

int CBasicListCtrl::ViewRow(int row) const {
    const QModelIndex index = m_filter->mapFromSource(m_model->index(row, 0));
    return index.isValid() ? index.row() : -1;
}

LIST_ROW* CBasicListCtrl::Record(int row) {
    CDeviceListModel::ROW* target = m_model->MutableRow(row);
    return target ? &target->cells : nullptr;
}

const LIST_ROW* CBasicListCtrl::Record(int row) const {
    const CDeviceListModel::ROW* target = m_model->Row(row);
    return target ? &target->cells : nullptr;
}

const LIST_ROW* CBasicListCtrl::GetRowRecord(int row) const {
    return Record(row);
}

QString CBasicListCtrl::ShownText(int row, int column) const {
    return m_model->data(m_model->index(row, column), Qt::DisplayRole).toString();
}

int CBasicListCtrl::AddRow(const QString& text) {
    DeferRepaint();
    // A row gets a cell per column: room for them all at once, not the growth steps of a vector.
    LIST_ROW record;
    const auto columns = static_cast<size_t>(std::max(1, ColumnCount()));
    record.kinds.reserve(columns);
    record.texts.reserve(columns);
    record.kinds.push_back(CELL_NO);
    record.texts.push_back(text);
    m_model->AppendRow(std::move(record));
    m_sortStale = true;
    return RowCount() - 1;
}

int CBasicListCtrl::AddFilledRow(LIST_ROW record) {
    std::vector<CDeviceListModel::ROW> rows(1);
    rows.front().cells = std::move(record);
    return AddFilledRows(std::move(rows));
}

int CBasicListCtrl::AddFilledRows(std::vector<CDeviceListModel::ROW> rows) {
    const int first = RowCount();
    if (rows.empty()) {
        return first;
    }
    DeferRepaint();
    int added = first;
    for (CDeviceListModel::ROW& fresh : rows) {
        LIST_ROW& record = fresh.cells;
        LIST_ROW row;
        row.kinds.reserve(record.kinds.size());
        row.texts.reserve(record.kinds.size());
        for (size_t i = 0; i < record.kinds.size() && i < record.texts.size(); ++i) {
            const int32_t kind = record.kinds[i];
            if (std::find(row.kinds.begin(), row.kinds.end(), kind) == row.kinds.end()) {
                row.kinds.push_back(kind);
                row.texts.push_back(Shared(kind, record.texts[i]));
            }
        }
        for (size_t i = 0; i < row.kinds.size(); ++i) {
            if (row.kinds[i] == CELL_MAC && !m_macIndex.contains(row.texts[i])) {
                m_macIndex.insert(row.texts[i], added);
            }
        }
        record = std::move(row);
        ++added;
    }
    m_model->AppendRows(std::move(rows));
    m_sortStale = true;
    return first;
}

QString CBasicListCtrl::Shared(int32_t kind, const QString& text) {
    // Many rows hold the same brand, port, subnet word, adapter or time: equal to the last text of
    // its kind, a cell shares that text's storage instead of keeping its own copy.
    if (kind < 0 || kind >= kSharedKinds) {
        return text;
    }
    QString& last = m_lastTexts[static_cast<size_t>(kind)];
    if (last != text) {
        last = text;
    }
    return last;
}

int CBasicListCtrl::AddCell(int row, int32_t kind, const QString& text) {
    LIST_ROW* record = Record(row);
    if (!record || std::find(record->kinds.begin(), record->kinds.end(), kind) != record->kinds.end()) {
        return 0;
    }
    record->kinds.push_back(kind);
    record->texts.push_back(Shared(kind, text));
    const int column = static_cast<int>(record->kinds.size()) - 1;
    m_model->CellChanged(row, column);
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
            record->texts[i] = Shared(kind, text);
            changed = true;
        }
    }
    if (!changed) {
        return;
    }
    m_sortStale = true;
    m_model->RowChanged(row);
    if (kind == CELL_MAC) {
        RebuildMacIndex();
    }
}

QString CBasicListCtrl::GetCell(int row, int32_t kind) const {
    return m_model->Cell(row, kind);
}

int CBasicListCtrl::FindRowByMac(const QString& mac) const {
    const auto found = m_macIndex.constFind(mac);
    return found == m_macIndex.constEnd() ? -1 : found.value();
}

void CBasicListCtrl::DeleteAllRows() {
    m_macIndex.clear();
    m_lastTexts = {};
    m_model->Clear();
    m_sortStale = false;
}

int CBasicListCtrl::GetFirstSelectedRow() const {
    int first = -1;
    for (const QModelIndex& index : selectionModel()->selectedRows()) {
        const int row = m_filter->mapToSource(index).row();
        if (row >= 0 && (first < 0 || row < first)) {
            first = row;
        }
    }
    return first;
}

int CBasicListCtrl::CurrentSelectedRow() const {
    const QModelIndex current = selectionModel()->currentIndex();
    if (current.isValid() && selectionModel()->isRowSelected(current.row(), current.parent())) {
        return m_filter->mapToSource(current).row();
    }
    return GetFirstSelectedRow();
}

std::vector<int> CBasicListCtrl::SelectedRowsInViewOrder() const {
    std::vector<int> rows;
    for (int viewRow = 0; viewRow < m_filter->rowCount(); ++viewRow) {
        if (selectionModel()->isRowSelected(viewRow, QModelIndex())) {
            rows.push_back(SourceRow(viewRow));
        }
    }
    return rows;
}

void CBasicListCtrl::SelectRow(int row) {
    const int viewRow = row >= 0 && row < RowCount() ? ViewRow(row) : -1;
    if (viewRow < 0) {
        clearSelection();
        return;
    }
    selectionModel()->setCurrentIndex(m_filter->index(viewRow, 0),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QRect CBasicListCtrl::RowRect(int row) const {
    const int viewRow = ViewRow(row);
    if (viewRow < 0) {
        return {};
    }
    QRect united;
    for (int column = 0; column < ColumnCount(); ++column) {
        if (!isColumnHidden(column)) {
            united = united.united(visualRect(m_filter->index(viewRow, column)));
        }
    }
    return united;
}

void CBasicListCtrl::RebuildMacIndex() {
    m_macIndex.clear();
    m_macIndex.reserve(RowCount());
    for (int row = 0; row < RowCount(); ++row) {
        const LIST_ROW& record = *Record(row);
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
    int order = 0;
    if (kind == CELL_IP) {
        order = CompareIp(left, right);
    } else if (kind == CELL_PORT) {
        order = CompareNumbers(left, right);
    } else {
        order = CompareCodeUnits(left, right);
    }
    return ascending ? order : -order;
}

void CBasicListCtrl::OnHeaderItemClick(int column) {
    m_nSortToggle = (m_nSortToggle + 1) % 2;
    const int direction = (m_nSortToggle + 1) % 2; // the first click after creation sorts descending
    SortRows(column, direction);
}

void CBasicListCtrl::SortBy(int column, bool ascending) {
    m_nSortToggle = ascending ? 0 : 1;
    SortRows(column, ascending ? 1 : 0);
}

void CBasicListCtrl::SortAgain() {
    const QHeaderView* header = horizontalHeader();
    const int column = header->sortIndicatorSection();
    if (m_sortStale && column >= 0 && column < ColumnCount() && RowCount() > 0) {
        SortBy(column, header->sortIndicatorOrder() == Qt::AscendingOrder);
    }
}

void CBasicListCtrl::SortRows(int column, int direction) {
    const bool ascending = direction == 1;
    const auto cell = static_cast<size_t>(column);

    // Each row's key is read once: parsing an address on every comparison made a sort of ten
    // thousand rows allocate a few hundred thousand times. The comparison is CompareRows' own: the
    // left row's kind decides how both cells are read, and a missing cell reads as an empty one.
    const int rowCount = RowCount();
    std::vector<SORT_KEY> keys(static_cast<size_t>(rowCount));
    bool anyIp = false, anyPort = false;
    for (int row = 0; row < rowCount; ++row) {
        const LIST_ROW& record = *Record(row);
        SORT_KEY& key = keys[static_cast<size_t>(row)];
        if (cell < record.kinds.size()) {
            key.kind = record.kinds[cell];
        }
        if (cell < record.texts.size()) {
            key.text = &record.texts[cell];
        }
        anyIp = anyIp || key.kind == CELL_IP;
        anyPort = anyPort || key.kind == CELL_PORT;
    }
    static const QString kEmpty;
    for (SORT_KEY& key : keys) {
        if (!key.text) {
            key.text = &kEmpty;
        }
        if (anyIp) {
            key.ip = IpNumbers(*key.text);
        }
        if (anyPort) {
            key.number = key.text->toInt();
        }
    }

    std::vector<int> order(static_cast<size_t>(rowCount));
    std::iota(order.begin(), order.end(), 0);
    if (column >= 0) {
        // Rows that compare equal keep their relative order.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return CompareKeys(keys[static_cast<size_t>(a)], keys[static_cast<size_t>(b)], ascending) < 0;
        });
    }
    keys.clear();
    // The rows are renumbered inside the same layout change, so the views and the filter hear of the
    // new order once, not once more for every number.
    m_model->Reorder(order, [](std::vector<CDeviceListModel::ROW>& rows) {
        for (size_t row = 0; row < rows.size(); ++row) {
            LIST_ROW& record = rows[row].cells;
            for (size_t i = 0; i < record.kinds.size(); ++i) {
                if (record.kinds[i] == CELL_NO) {
                    record.texts[i] = QString::number(row + 1);
                }
            }
        }
    });
    RebuildMacIndex();
    m_sortStale = false;
    // The header shows which column the rows were last sorted by, and which way.
    horizontalHeader()->setSortIndicator(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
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
        emit rowDoubleClicked(index.isValid() ? SourceRow(index.row()) : -1);
    }
}
