// The device list's view: a flat table over the model (CDeviceListModel) through the filter
// (CDeviceFilterModel), which also leaves out the hidden columns. It keeps what the mouse and the
// keyboard do: selection, clicks and double-clicks, the header click that sorts (with the shared
// direction toggle), the header's column widths and order. Row numbers in this interface are the
// model's rows, and column numbers the model's columns, whatever the filter hides. Thousands of
// rows may arrive per second, so repaints are spaced.
#pragma once

#include "ui/main/CDeviceFilterModel.h"
#include "ui/main/CDeviceListModel.h"

#include <QTableView>
#include <QTimer>
#include <array>
#include <cstdint>
#include <vector>

class CDeviceListView : public QTableView {
    Q_OBJECT
public:
    explicit CDeviceListView(QWidget* parent = nullptr);
    ~CDeviceListView() override;

    CDeviceListModel& Model() { return *m_model; }
    const CDeviceListModel& Model() const { return *m_model; }
    CDeviceFilterModel& Filter() { return *m_filter; }
    int RowCount() const { return m_model->RowCount(); }

    // Appends rows (see CDeviceListModel::Append), repainting at most every kRepaintMs meanwhile.
    int AddRows(std::vector<DEVICE_ROW> rows);

    // Columns, by model column: shown or not, their widths in pixels, and the shown ones in the
    // order the header shows them.
    bool IsShown(int column) const { return m_filter->IsShown(column); }
    void SetShown(int column, bool shown);
    // The site plan's columns join the view (those the user wants) or leave it.
    void SetPlanOpen(bool open);
    int ColumnWidth(int column) const;
    void SetColumnWidth(int column, int width);
    std::vector<int> ShownColumns() const;
    // The shown columns in their order, with the site plan's columns that are wanted while no plan
    // shows them in the places they had (at the end when they never had one).
    std::vector<int> WantedColumns() const;
    // Shows these columns, in this order, and hides the others. The site plan's columns among them
    // take their places when a plan opens.
    void ShowColumns(const std::vector<int>& columns);
    // A caption wider than its column (a longer translation) widens the column; nothing narrows it.
    void FitCaptions();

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
    // The model's row shown at `viewRow` of the view (after the filter), and back; -1 when none.
    int SourceRow(int viewRow) const;
    int ViewRow(int row) const;
    // Rows the filter lets through.
    int VisibleRowCount() const;
    // Where the row is drawn in the viewport (empty when it is not laid out).
    QRect RowRect(int row) const;

    // The header click on a model column: flips the shared direction toggle and sorts by it.
    void OnHeaderItemClick(int column);
    int32_t SortToggle() const { return m_nSortToggle; }
    // Sorts as the header click that gives this direction would, leaving the toggle where that click
    // leaves it (a remembered sort applied again).
    void SortBy(int column, bool ascending);
    // The order the header shows without sorting now (a remembered order; -1 for none).
    void SetSortOrder(int column, bool ascending);
    int SortColumn() const { return m_sortColumn; }
    bool SortAscending() const { return m_sortAscending; }
    // Sorts again by the column and direction the header shows, when rows were added or changed
    // since the last sort (new rows are appended at the end meanwhile).
    void SortAgain();

signals:
    // The rows were sorted.
    void sorted();
    // A mouse click anywhere in the list, after the selection has followed it.
    void rowClicked();
    // A double-click; row is the row under the pointer or -1 on empty space.
    void rowDoubleClicked(int row);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The view's column of a model column, and back; -1 when it is hidden.
    int ViewColumn(int column) const;
    int ModelColumn(int viewColumn) const;
    void ShowSortIndicator();
    void ApplyWidths();
    // While rows keep coming the list is repainted at most once per kRepaintMs instead of once
    // per row, so a burst of devices does not turn into a burst of repaints.
    void DeferRepaint();

    CDeviceListModel* m_model;
    CDeviceFilterModel* m_filter;
    int32_t m_nSortToggle = 0;
    int m_sortColumn = -1;
    bool m_sortAscending = true;
    void MoveSections(const std::vector<int>& columns);

    std::array<int, kListColumnCount> m_widths{}; // of every column, shown or not
    // The order last given to ShowColumns, or shown before the plan closed: where the site plan's
    // columns go when it opens.
    std::vector<int> m_wantedOrder;
    bool m_applyingWidths = false;
    static constexpr int kRepaintMs = 40;
    QTimer m_repaintTimer;
};
