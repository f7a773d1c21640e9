#include "ui/main/CDeviceListView.h"

#include "ui/common/dialog_units.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <algorithm>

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

} // namespace

CDeviceListView::CDeviceListView(QWidget* parent)
    : QTableView(parent), m_model(new CDeviceListModel(this)),
      m_filter(new CDeviceFilterModel(m_model, this)) {
    m_model->SetLanguageTexts();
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
    // Widths are pixels of the classic dialog font scaled to the font in use.
    const double scale = DialogUnitsFor(font()).ScalePixels(1000) / 1000.0;
    for (int column = 0; column < kListColumnCount; ++column) {
        m_widths[static_cast<size_t>(column)] =
            static_cast<int>(kListColumns[static_cast<size_t>(column)].width * scale + 0.5);
    }
    ApplyWidths();
    FitCaptions();
    connect(columns, &QHeaderView::sectionClicked, this,
            [this](int viewColumn) { OnHeaderItemClick(ModelColumn(viewColumn)); });
    connect(columns, &QHeaderView::sectionResized, this, [this](int viewColumn, int, int size) {
        if (const int column = ModelColumn(viewColumn); column >= 0 && !m_applyingWidths && size > 0) {
            m_widths[static_cast<size_t>(column)] = size;
        }
    });
    m_repaintTimer.setSingleShot(true);
    m_repaintTimer.setInterval(kRepaintMs);
    connect(&m_repaintTimer, &QTimer::timeout, this, [this] { setUpdatesEnabled(true); });
}

CDeviceListView::~CDeviceListView() = default;

void CDeviceListView::DeferRepaint() {
    if (m_repaintTimer.isActive()) {
        return;
    }
    setUpdatesEnabled(false); // the scroll bars too: each new row changes their range
    m_repaintTimer.start();
}

int CDeviceListView::AddRows(std::vector<DEVICE_ROW> rows) {
    if (!rows.empty()) {
        DeferRepaint();
    }
    return m_model->Append(std::move(rows));
}

int CDeviceListView::ViewColumn(int column) const {
    if (!IsShown(column)) {
        return -1;
    }
    int viewColumn = 0;
    for (int before = 0; before < column; ++before) {
        viewColumn += IsShown(before) ? 1 : 0;
    }
    return viewColumn;
}

int CDeviceListView::ModelColumn(int viewColumn) const {
    for (int column = 0; column < kListColumnCount; ++column) {
        if (IsShown(column) && viewColumn-- == 0) {
            return column;
        }
    }
    return -1;
}

void CDeviceListView::SetShown(int column, bool shown) {
    if (column < 0 || column >= kListColumnCount || IsShown(column) == shown) {
        return;
    }
    m_filter->SetShown(column, shown);
    ApplyWidths();
    FitCaptions();
    ShowSortIndicator();
}

void CDeviceListView::SetPlanOpen(bool open) {
    if (open == m_filter->IsPlanOpen()) {
        return;
    }
    // The order with the site plan's columns, kept while they are hidden.
    const std::vector<int> order = open ? WantedColumns() : ShownColumns();
    m_filter->SetPlanOpen(open);
    if (open) {
        MoveSections(order);
    } else {
        m_wantedOrder = order;
    }
    ApplyWidths();
    FitCaptions();
    ShowSortIndicator();
}

int CDeviceListView::ColumnWidth(int column) const {
    return column >= 0 && column < kListColumnCount ? m_widths[static_cast<size_t>(column)] : 0;
}

void CDeviceListView::SetColumnWidth(int column, int width) {
    if (column >= 0 && column < kListColumnCount && width > 0) {
        m_widths[static_cast<size_t>(column)] = width;
        ApplyWidths();
    }
}

void CDeviceListView::ApplyWidths() {
    m_applyingWidths = true;
    for (int column = 0; column < kListColumnCount; ++column) {
        if (const int viewColumn = ViewColumn(column); viewColumn >= 0) {
            horizontalHeader()->resizeSection(viewColumn, m_widths[static_cast<size_t>(column)]);
        }
    }
    // A list grown past its classic size gives the spare width to the Name column, or to the last
    // shown column when Name is hidden, so the columns reach its right edge. The user's widths stay
    // what they chose.
    const QHeaderView* header = horizontalHeader();
    const int spare = viewport()->width() - header->length();
    if (width() > minimumWidth() && spare > 0 && header->count() > 0) {
        int wide = ViewColumn(static_cast<int>(ColumnKind::Name));
        if (wide < 0) {
            wide = header->logicalIndex(header->count() - 1);
        }
        horizontalHeader()->resizeSection(wide, header->sectionSize(wide) + spare);
    }
    m_applyingWidths = false;
}

void CDeviceListView::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    ApplyWidths();
}

std::vector<int> CDeviceListView::ShownColumns() const {
    const QHeaderView* header = horizontalHeader();
    std::vector<int> columns;
    for (int visual = 0; visual < header->count(); ++visual) {
        if (const int column = ModelColumn(header->logicalIndex(visual)); column >= 0) {
            columns.push_back(column);
        }
    }
    return columns;
}

std::vector<int> CDeviceListView::WantedColumns() const {
    std::vector<int> columns = ShownColumns();
    for (int column = 0; column < kListColumnCount; ++column) {
        if (!kListColumns[static_cast<size_t>(column)].site || IsShown(column) ||
            !m_filter->IsWanted(column)) {
            continue;
        }
        // Right after the nearest column before it in the remembered order that is still there.
        auto at = columns.end();
        const auto remembered = std::find(m_wantedOrder.begin(), m_wantedOrder.end(), column);
        if (remembered != m_wantedOrder.end()) {
            at = columns.begin();
            for (auto before = remembered; before != m_wantedOrder.begin();) {
                if (const auto found = std::find(columns.begin(), columns.end(), *--before);
                    found != columns.end()) {
                    at = found + 1;
                    break;
                }
            }
        }
        columns.insert(at, column);
    }
    return columns;
}

void CDeviceListView::ShowColumns(const std::vector<int>& columns) {
    for (int column = 0; column < kListColumnCount; ++column) {
        // A site plan's column may be wanted while no plan shows it.
        m_filter->SetShown(column, std::find(columns.begin(), columns.end(), column) != columns.end());
    }
    m_wantedOrder = columns;
    MoveSections(columns);
    ApplyWidths();
    FitCaptions();
    ShowSortIndicator();
}

void CDeviceListView::MoveSections(const std::vector<int>& columns) {
    QHeaderView* header = horizontalHeader();
    int visual = 0;
    for (const int column : columns) {
        if (const int viewColumn = ViewColumn(column); viewColumn >= 0) {
            header->moveSection(header->visualIndex(viewColumn), visual++);
        }
    }
}

void CDeviceListView::FitCaptions() {
    QHeaderView* header = horizontalHeader();
    for (int column = 0; column < kListColumnCount; ++column) {
        const int viewColumn = ViewColumn(column);
        if (viewColumn < 0) {
            continue;
        }
        const int needed = header->sectionSizeHint(viewColumn);
        if (needed > header->sectionSize(viewColumn)) {
            header->resizeSection(viewColumn, needed);
        }
    }
}

QString CDeviceListView::ShownText(int row, int column) const {
    return m_model->data(m_model->index(row, column), Qt::DisplayRole).toString();
}

int CDeviceListView::VisibleRowCount() const {
    return m_filter->rowCount();
}

int CDeviceListView::SourceRow(int viewRow) const {
    const QModelIndex index = m_filter->mapToSource(m_filter->index(viewRow, 0));
    return index.isValid() ? index.row() : -1;
}

int CDeviceListView::ViewRow(int row) const {
    const QModelIndex index = m_filter->mapFromSource(m_model->index(row, ModelColumn(0)));
    return index.isValid() ? index.row() : -1;
}

int CDeviceListView::GetFirstSelectedRow() const {
    int first = -1;
    for (const QModelIndex& index : selectionModel()->selectedRows()) {
        const int row = m_filter->mapToSource(index).row();
        if (row >= 0 && (first < 0 || row < first)) {
            first = row;
        }
    }
    return first;
}

int CDeviceListView::CurrentSelectedRow() const {
    const QModelIndex current = selectionModel()->currentIndex();
    if (current.isValid() && selectionModel()->isRowSelected(current.row(), current.parent())) {
        return m_filter->mapToSource(current).row();
    }
    return GetFirstSelectedRow();
}

std::vector<int> CDeviceListView::SelectedRowsInViewOrder() const {
    std::vector<int> rows;
    for (int viewRow = 0; viewRow < m_filter->rowCount(); ++viewRow) {
        if (selectionModel()->isRowSelected(viewRow, QModelIndex())) {
            rows.push_back(SourceRow(viewRow));
        }
    }
    return rows;
}

void CDeviceListView::SelectRow(int row) {
    const int viewRow = row >= 0 && row < RowCount() ? ViewRow(row) : -1;
    if (viewRow < 0) {
        clearSelection();
        return;
    }
    selectionModel()->setCurrentIndex(m_filter->index(viewRow, 0),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QRect CDeviceListView::RowRect(int row) const {
    const int viewRow = ViewRow(row);
    if (viewRow < 0) {
        return {};
    }
    QRect united;
    for (int viewColumn = 0; viewColumn < m_filter->columnCount(); ++viewColumn) {
        united = united.united(visualRect(m_filter->index(viewRow, viewColumn)));
    }
    return united;
}

void CDeviceListView::OnHeaderItemClick(int column) {
    m_nSortToggle = (m_nSortToggle + 1) % 2;
    // The first click after creation sorts descending.
    SortBy(column, m_nSortToggle == 0);
}

void CDeviceListView::SortBy(int column, bool ascending) {
    m_nSortToggle = ascending ? 0 : 1;
    m_model->Sort(column, ascending);
    SetSortOrder(column, ascending);
    emit sorted();
}

void CDeviceListView::SetSortOrder(int column, bool ascending) {
    m_sortColumn = column >= 0 && column < kListColumnCount ? column : -1;
    m_sortAscending = ascending;
    ShowSortIndicator();
}

void CDeviceListView::ShowSortIndicator() {
    // The header shows which column the rows were last sorted by, and which way.
    horizontalHeader()->setSortIndicator(m_sortColumn >= 0 ? ViewColumn(m_sortColumn) : -1,
                                         m_sortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void CDeviceListView::SortAgain() {
    if (m_model->SortStale() && m_sortColumn >= 0 && RowCount() > 0) {
        SortBy(m_sortColumn, m_sortAscending);
    }
}

void CDeviceListView::mousePressEvent(QMouseEvent* event) {
    // A click on empty space leaves no row selected, as in a classic report list.
    if (!indexAt(event->position().toPoint()).isValid()) {
        clearSelection();
    }
    QTableView::mousePressEvent(event);
}

void CDeviceListView::mouseReleaseEvent(QMouseEvent* event) {
    QTableView::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) {
        emit rowClicked();
    }
}

void CDeviceListView::mouseDoubleClickEvent(QMouseEvent* event) {
    QTableView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton) {
        const QModelIndex index = indexAt(event->position().toPoint());
        emit rowDoubleClicked(index.isValid() ? SourceRow(index.row()) : -1);
    }
}
