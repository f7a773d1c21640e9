// The device list: a report-style list whose rows carry typed cells, so that the owner finds, reads
// and updates a row by what a cell means rather than by its column.
//
// The rows live in the list's own model (CDeviceListModel) as LIST_ROW records, and the view shows
// them through a filter (CDeviceFilterModel); cell i of a row is shown in column i. Row numbers in
// this interface are the model's rows, whatever the filter hides. Thousands of rows may arrive per
// second, so adding a row costs no walk over the list: the view is a flat table, rows are looked up
// by MAC through an index, and repaints are spaced.
#pragma once

#include "ui/main/CDeviceFilterModel.h"
#include "ui/main/CDeviceListModel.h"
#include "ui/main/LIST_ROW.h"

#include <QHash>
#include <QTableView>
#include <QTimer>
#include <array>
#include <cstdint>
#include <vector>

class CBasicListCtrl : public QTableView {
    Q_OBJECT
public:
    // Sent to the owner after every sort.
    static constexpr int kSortedCommand = 5555;

    explicit CBasicListCtrl(QWidget* parent = nullptr);
    ~CBasicListCtrl() override;

    // Adds a column at `column` with the caption and a width in pixels of the classic 8-point
    // dialog font (scaled to the font in use).
    void InsertColumn(int column, const QString& caption, int width);
    void SetColumnCaption(int column, const QString& caption);
    int ColumnCount() const;
    QString ColumnCaption(int column) const;

    // Appends a row whose first cell is (CELL_NO, text); returns its index.
    int AddRow(const QString& text);
    // Appends a row with all its cells at once (a second cell of a kind is left out): the views and
    // the filter hear of it once, not once per cell. Returns its index.
    int AddFilledRow(LIST_ROW record);
    // Appends rows built whole (cells, cues and times) as one insertion, however many there are;
    // returns the index of the first.
    int AddFilledRows(std::vector<CDeviceListModel::ROW> rows);
    // Appends a cell of a kind the row does not have yet; 0 when nothing was done, 1 otherwise.
    int AddCell(int row, int32_t kind, const QString& text);
    // Every cell of that kind gets the text.
    void SetCell(int row, int32_t kind, const QString& text);
    // The first cell of that kind; empty for an invalid row or a kind the row does not have.
    QString GetCell(int row, int32_t kind) const;
    // The lowest row whose CELL_MAC text equals the text exactly (case-sensitive); -1 when none.
    int FindRowByMac(const QString& mac) const;
    void DeleteAllRows();
    int RowCount() const;
    // The text the list shows at (row, column); empty outside the rows and columns.
    QString ShownText(int row, int column) const;
    // The first selected row, -1 when none.
    int GetFirstSelectedRow() const;
    // The row Setting and Connect act on when several are selected: the current row (the one last
    // clicked or moved to) when it is selected, else the first selected row; -1 when none.
    int CurrentSelectedRow() const;
    // Every selected row, in the order the view shows them (filter and sort applied).
    std::vector<int> SelectedRowsInViewOrder() const;
    // Makes `row` the selected (and current) row, as a click on it does; -1 clears the selection.
    void SelectRow(int row);
    // The row's record, or null for an invalid row; valid until the rows change.
    const LIST_ROW* GetRowRecord(int row) const;
    // The model's row shown at `viewRow` of the view (after the filter), and back; -1 when none.
    int SourceRow(int viewRow) const;
    int ViewRow(int row) const;
    // Rows the filter lets through.
    int VisibleRowCount() const;
    CDeviceListModel& Model() { return *m_model; }
    const CDeviceListModel& Model() const { return *m_model; }
    CDeviceFilterModel& Filter() { return *m_filter; }
    // Where the row is drawn in the viewport (empty when it is not laid out).
    QRect RowRect(int row) const;

    // The header-click sort: flips the shared direction toggle, sorts by the column, renumbers and
    // tells the owner.
    void OnHeaderItemClick(int column);
    int32_t SortToggle() const { return m_nSortToggle; }
    // Sorts as the header click that gives this direction would, leaving the toggle where that click
    // leaves it (a remembered sort applied again).
    void SortBy(int column, bool ascending);
    // Sorts again by the column and direction the header shows, when rows were added or changed
    // since the last sort (new rows are appended at the end meanwhile).
    void SortAgain();

    // The sort comparison: column = sortValue >> 1, ascending = sortValue & 1. Negative, zero or
    // positive as record1's row goes before, with or after record2's.
    static int CompareRows(const LIST_ROW& record1, const LIST_ROW& record2, int sortValue);

signals:
    // The command sent to the owner (kSortedCommand after a sort).
    void commandSent(int id);
    // A mouse click anywhere in the list, after the selection has followed it.
    void rowClicked();
    // A double-click; row is the row under the pointer or -1 on empty space.
    void rowDoubleClicked(int row);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    LIST_ROW* Record(int row);
    const LIST_ROW* Record(int row) const;
    void RebuildMacIndex();
    void FitCaption(int column);
    // While rows keep coming the list is repainted at most once per kRepaintMs instead of once
    // per row, so a burst of devices does not turn into a burst of repaints.
    void DeferRepaint();
    void SortRows(int column, int direction);
    QString Shared(int32_t kind, const QString& text);

    CDeviceListModel* m_model;
    CDeviceFilterModel* m_filter;
    int32_t m_nSortToggle = 0;
    bool m_sortStale = false; // rows added or changed since the last sort
    // MAC text -> lowest row holding it. Kept in step on add, cell change, sort and delete, so that a
    // notification finds its row without walking the list.
    QHash<QString, int> m_macIndex;
    // Pixels of the classic dialog font scaled to the current font, for the column widths.
    double m_widthScale = 1.0;
    // The last text stored per cell kind, which an equal new text shares.
    static constexpr int kSharedKinds = 32;
    std::array<QString, kSharedKinds> m_lastTexts;
    static constexpr int kRepaintMs = 40;
    QTimer m_repaintTimer;
};
