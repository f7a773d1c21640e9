// File > Export and Edit > Copy, as functions over the list's model: what they take from the rows
// does not depend on the window that shows them.
#pragma once

#include "app/device_export.h"

#include <QString>
#include <vector>

class CDeviceListModel;
class CDeviceTable;

// The export rows of the model's rows `rows`, in that order; the device tag comes from the device
// table's record, when there is one.
std::vector<EXPORT_ROW> ExportRows(const CDeviceListModel& model, const std::vector<int>& rows,
                                   CDeviceTable* table);
// Writes the rows to `path` as JSON or CSV, beside the target and renamed over it, so that a failed
// write never leaves half a file; false when it could not be written.
bool SaveExport(const QString& path, bool json, const std::vector<EXPORT_ROW>& rows);
// The model's rows `rows` as lines of their `columns` cells as shown, separated by tabs.
QString RowsAsText(const CDeviceListModel& model, const std::vector<int>& rows,
                   const std::vector<int>& columns);
