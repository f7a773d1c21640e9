// The filter in front of the device list: keeps the rows in which any part of the name, address,
// MAC, model or brand contains the typed text (letter case ignored). It only hides rows: their order
// and their numbers are the list's own.
#pragma once

#include <QSortFilterProxyModel>
#include <QString>

class CDeviceListModel;

class CDeviceFilterModel final : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit CDeviceFilterModel(CDeviceListModel* source, QObject* parent = nullptr);

    void SetFilterText(const QString& text);
    QString FilterText() const { return m_text; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    CDeviceListModel* m_source;
    QString m_text;
};
