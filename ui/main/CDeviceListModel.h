// The rows of the device list: one DEVICE_ROW per device, in the list's order, with the index of
// their MACs, the one comparison that orders them, and the cues drawn from what the window knows
// (outside the computer's subnet: italics; not heard from for a while: greyed; planned but not seen:
// a colour of its own). Its columns are
// kListColumns, all of them; a view leaves out the hidden ones through a proxy. The rows keep
// their own numbers: a filter in front of this model hides rows but never renumbers them.
#pragma once

#include "ui/main/DEVICE_ROW.h"
#include "ui/main/list_columns.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class CDeviceListModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    // The text of a planned device's row that was not seen: neither the grey of a device gone quiet
    // nor the colour of a link.
    static constexpr QRgb kMissingColor = 0xffb03a2e;

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    int RowCount() const { return static_cast<int>(m_rows.size()); }
    // The row, or null outside the rows; valid until the rows change.
    const DEVICE_ROW* Row(int row) const;
    // The text the row shows in the column of that kind; empty outside the rows.
    QString Text(int row, ColumnKind kind) const;
    // The lowest row whose MAC equals the text exactly (case-sensitive); -1 when none.
    int FindRowByMac(const QString& mac) const;

    // Appends the rows, numbered after the last, as one insertion for the views and the filter;
    // returns the first one's row.
    int Append(std::vector<DEVICE_ROW> rows);
    // Changes the row in place; the views hear of it (and the sort goes stale) only when something
    // changed.
    void Change(int row, const std::function<void(DEVICE_ROW&)>& change);
    // Changes every row in place (their numbers and MACs stay), heard by the views as one change.
    void ChangeEach(const std::function<void(DEVICE_ROW&)>& change);
    // Removes the rows for which `which` holds; returns how many.
    int RemoveIf(const std::function<bool(const DEVICE_ROW&)>& which);
    void Clear();

    // Sorts the rows by the column and renumbers them from 1; rows that compare equal keep their
    // order, and the number column reorders nothing. Selections and current rows follow their rows.
    void Sort(int column, bool ascending);
    // Rows were added or changed since the last sort.
    bool SortStale() const { return m_sortStale; }
    // The order of two rows in the column: negative, zero or positive as `a` goes before, with or
    // after `b`.
    static int CompareRows(const DEVICE_ROW& a, const DEVICE_ROW& b, int column, bool ascending);

    // Captions and the cells' words in the current language.
    void SetLanguageTexts();
    QString Caption(int column) const;

private:
    void RebuildMacIndex();

    // Each row in a block of its own: the list grows by a pointer per row, with no spare room kept
    // for more and no copy of all rows when it grows, and a sort moves pointers.
    std::vector<std::unique_ptr<DEVICE_ROW>> m_rows;
    // MAC -> lowest row holding it; kept in step on append, change, sort and clear, so that a
    // reported device finds its row without a walk over the list.
    QHash<QString, int> m_macIndex;
    bool m_sortStale = false;
    std::array<QString, kListColumnCount> m_captions;
    CELL_TEXTS m_texts;
};
