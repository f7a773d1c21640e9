// The rows of the device list: one LIST_ROW of typed cells per device, cell i shown in column i,
// plus the cues the list draws from what the window knows about the device (outside the computer's
// subnet, not heard from for a while). The rows keep their own numbers: a filter in front of this
// model hides rows but never renumbers them.
#pragma once

#include "ui/main/LIST_ROW.h"

#include <QAbstractTableModel>
#include <QString>
#include <functional>
#include <vector>

class CDeviceListModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    // The kind of the cell shown in a column of a row (an int), for readers that look by meaning.
    static constexpr int KindRole = Qt::UserRole + 1;

    struct ROW {
        LIST_ROW cells;
        bool bForeign = false; // outside the computer's subnet: drawn in italics
        bool bStale = false;   // missed several passes of watch mode: drawn greyed
        // When the device answered first and last (milliseconds since the epoch, UTC), and the
        // number of the last pass it answered in.
        qint64 firstSeenMs = 0;
        qint64 lastSeenMs = 0;
        int lastPass = 0;
    };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    int RowCount() const { return static_cast<int>(m_rows.size()); }
    int ColumnCount() const { return static_cast<int>(m_captions.size()); }
    const ROW* Row(int row) const;
    ROW* MutableRow(int row);
    QString Caption(int column) const;
    // The row's first cell of that kind; empty for an invalid row or a kind the row does not have.
    QString Cell(int row, int32_t kind) const;

    void AppendRow(LIST_ROW record);
    // Appends the rows, cues and times included, as one insertion for the views and the filter.
    void AppendRows(std::vector<ROW> rows);
    // Tells the views that the row's cells or cues changed.
    void RowChanged(int row);
    void CellChanged(int row, int column);
    void Clear();
    void InsertCaption(int column, const QString& caption);
    void SetCaption(int column, const QString& caption);
    // Puts the rows in the given order (order[i] = old row of new row i), then lets `renumber` change
    // the rows' cells within the same layout change; selection and current row follow their rows.
    void Reorder(const std::vector<int>& order, const std::function<void(std::vector<ROW>&)>& renumber = {});
    void SetCues(int row, bool foreign, bool stale);

private:
    std::vector<ROW> m_rows;
    std::vector<QString> m_captions;
};
