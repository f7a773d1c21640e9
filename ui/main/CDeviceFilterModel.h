// What the device list's view shows of the model: the rows in which any searchable cell (name,
// address, MAC, model, brand, site label) or the planned location contains the typed text, letter
// case ignored, and only the columns the user shows. It hides rows and columns but never reorders or
// renumbers them. Leaving the hidden columns out here, rather than hiding header sections, keeps them from
// assistive technology too: a screen reader reads the columns a sighted user sees.
#pragma once

#include "ui/main/list_columns.h"

#include <QSortFilterProxyModel>
#include <QString>
#include <array>

class CDeviceListModel;

class CDeviceFilterModel final : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit CDeviceFilterModel(CDeviceListModel* source, QObject* parent = nullptr);

    void SetFilterText(const QString& text);
    QString FilterText() const { return m_text; }

    // The model column is shown: the user wants it (at first: the columns that are not optional,
    // and the site plan's), and a site plan's column only while a plan is open.
    bool IsShown(int column) const;
    bool IsWanted(int column) const;
    void SetShown(int column, bool shown);
    bool IsPlanOpen() const { return m_planOpen; }
    void SetPlanOpen(bool open);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool filterAcceptsColumn(int sourceColumn, const QModelIndex& sourceParent) const override;

private:
    CDeviceListModel* m_source;
    QString m_text;
    std::array<bool, kListColumnCount> m_shown{};
    bool m_planOpen = false;
};
