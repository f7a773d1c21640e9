#include "ui/main/CBasicListCtrl.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>
#include <vector>

#include "discovery/text.h"
#include "ui/main/dialog_units.h"

// A list item that owns its row record.
class CBasicListCtrl::CRowItem : public QTreeWidgetItem {
public:
    static constexpr int kType = QTreeWidgetItem::UserType + 1;
    CRowItem() : QTreeWidgetItem(kType) {}
    LIST_ROW record;
};

namespace {

// Grid lines between the cells, as a classic report list draws them.
class CGridDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        painter->save();
        painter->setPen(option.palette.color(QPalette::Midlight));
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->restore();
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

CBasicListCtrl::CBasicListCtrl(QWidget* parent) : QTreeWidget(parent) {
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true); // keeps layout cheap with thousands of rows
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true); // the whole row is selected
    setItemDelegate(new CGridDelegate(this));
    setSortingEnabled(false); // the header click sorts with the rules below, not the view's own
    setColumnCount(0);
    header()->setSectionsClickable(true);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(false);
    m_widthScale = DialogUnitsFor(font()).ScalePixels(1000) / 1000.0;
    connect(header(), &QHeaderView::sectionClicked, this, &CBasicListCtrl::OnHeaderItemClick);
}

void CBasicListCtrl::InsertColumn(int column, const QString& caption, int width) {
    if (column < 0 || column > columnCount()) {
        return;
    }
    QTreeWidgetItem* head = headerItem();
    const int count = columnCount();
    setColumnCount(count + 1);
    for (int i = count; i > column; --i) {
        head->setText(i, head->text(i - 1));
    }
    head->setText(column, caption);
    head->setTextAlignment(column, Qt::AlignLeft | Qt::AlignVCenter);
    header()->resizeSection(column, static_cast<int>(width * m_widthScale + 0.5));
}

void CBasicListCtrl::SetColumnCaption(int column, const QString& caption) {
    if (column >= 0 && column < columnCount()) {
        headerItem()->setText(column, caption);
    }
}

CBasicListCtrl::CRowItem* CBasicListCtrl::RowItem(int row) const {
    if (row < 0 || row >= topLevelItemCount()) {
        return nullptr;
    }
    QTreeWidgetItem* item = topLevelItem(row);
    return item->type() == CRowItem::kType ? static_cast<CRowItem*>(item) : nullptr;
}

const LIST_ROW* CBasicListCtrl::GetRowRecord(int row) const {
    const CRowItem* item = RowItem(row);
    return item ? &item->record : nullptr;
}

int CBasicListCtrl::AddRow(const QString& text) {
    auto* item = new CRowItem;
    item->setText(0, text);
    item->record.kinds.push_back(CELL_NO);
    item->record.texts.push_back(text);
    addTopLevelItem(item);
    return topLevelItemCount() - 1;
}

int CBasicListCtrl::AddCell(int row, int32_t kind, const QString& text) {
    CRowItem* item = RowItem(row);
    if (!item) {
        return 0;
    }
    LIST_ROW& record = item->record;
    if (std::find(record.kinds.begin(), record.kinds.end(), kind) != record.kinds.end()) {
        return 0;
    }
    const int column = static_cast<int>(record.kinds.size());
    record.kinds.push_back(kind);
    record.texts.push_back(text);
    item->setText(column, text);
    if (kind == CELL_MAC) {
        if (!m_macIndex.contains(text)) { // an earlier row with the same text stays the answer
            m_macIndex.insert(text, row);
        }
    }
    return 1;
}

void CBasicListCtrl::SetCell(int row, int32_t kind, const QString& text) {
    CRowItem* item = RowItem(row);
    if (!item) {
        return;
    }
    LIST_ROW& record = item->record;
    bool changed = false;
    for (size_t i = 0; i < record.kinds.size(); ++i) {
        if (record.kinds[i] == kind) {
            record.texts[i] = text;
            changed = true;
        }
    }
    for (size_t i = 0; i < record.kinds.size(); ++i) {
        if (record.kinds[i] == kind) {
            item->setText(static_cast<int>(i), text);
        }
    }
    if (changed && kind == CELL_MAC) {
        RebuildMacIndex();
    }
}

QString CBasicListCtrl::GetCell(int row, int32_t kind) const {
    const CRowItem* item = RowItem(row);
    if (!item) {
        return {};
    }
    const LIST_ROW& record = item->record;
    for (size_t i = 0; i < record.kinds.size(); ++i) {
        if (record.kinds[i] == kind) {
            return record.texts[i];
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
    clear(); // deletes the items and with them their records
}

int CBasicListCtrl::GetFirstSelectedRow() const {
    int first = -1;
    const QModelIndexList rows = selectionModel()->selectedRows();
    for (const QModelIndex& index : rows) {
        if (first < 0 || index.row() < first) {
            first = index.row();
        }
    }
    return first;
}

void CBasicListCtrl::RebuildMacIndex() {
    m_macIndex.clear();
    const int count = topLevelItemCount();
    for (int row = 0; row < count; ++row) {
        const CRowItem* item = RowItem(row);
        if (!item) {
            continue;
        }
        const LIST_ROW& record = item->record;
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
    const int32_t kind = record1.kinds[column];
    if (kind == 0 || kind == CELL_NO) {
        return 0;
    }
    // A second row with fewer cells reads as an empty cell, the way the list shows it.
    const QString& left = record1.texts[column];
    const QString right = static_cast<size_t>(column) < record2.texts.size() ? record2.texts[column] : QString();
    const int order = kind == CELL_IP ? CompareIp(left, right) : CompareCodeUnits(left, right);
    return ascending ? order : -order;
}

void CBasicListCtrl::OnHeaderItemClick(int column) {
    m_nSortToggle = (m_nSortToggle + 1) % 2;
    const int direction = (m_nSortToggle + 1) % 2; // the first click after creation sorts descending
    const int sortValue = column * 2 + direction;

    QTreeWidgetItem* selected = nullptr;
    const int selectedRow = GetFirstSelectedRow();
    if (selectedRow >= 0) {
        selected = topLevelItem(selectedRow);
    }

    // Rows without a record compare equal to everything and keep their place among equals.
    static const LIST_ROW kEmpty;
    auto recordOf = [](const QTreeWidgetItem* item) -> const LIST_ROW& {
        return item->type() == CRowItem::kType ? static_cast<const CRowItem*>(item)->record : kEmpty;
    };
    QList<QTreeWidgetItem*> items = invisibleRootItem()->takeChildren();
    std::stable_sort(items.begin(), items.end(), [&](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
        return CompareRows(recordOf(a), recordOf(b), sortValue) < 0;
    });
    addTopLevelItems(items);
    if (selected) {
        setCurrentItem(selected);
    }

    const int count = topLevelItemCount();
    for (int row = 0; row < count; ++row) {
        CRowItem* item = RowItem(row);
        if (!item) {
            continue;
        }
        const QString number = QString::number(row + 1);
        LIST_ROW& record = item->record;
        for (size_t i = 0; i < record.kinds.size(); ++i) {
            if (record.kinds[i] == CELL_NO) {
                record.texts[i] = number;
                item->setText(static_cast<int>(i), number);
            }
        }
    }
    RebuildMacIndex();
    emit commandSent(kSortedCommand);
}

void CBasicListCtrl::mousePressEvent(QMouseEvent* event) {
    // A click on empty space leaves no row selected, as in a classic report list.
    if (!itemAt(event->position().toPoint())) {
        clearSelection();
    }
    QTreeWidget::mousePressEvent(event);
}

void CBasicListCtrl::mouseReleaseEvent(QMouseEvent* event) {
    QTreeWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) {
        emit rowClicked();
    }
}

void CBasicListCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    QTreeWidget::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton) {
        QTreeWidgetItem* item = itemAt(event->position().toPoint());
        emit rowDoubleClicked(item ? indexOfTopLevelItem(item) : -1);
    }
}
