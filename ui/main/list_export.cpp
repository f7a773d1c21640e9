/*
 * Turns chosen rows of the device list into export records, writes such records to a file, and
 * renders cells as text for copying. Records are built from the typed row fields, with a tag
 * looked up in the device table, while the copied text is taken from the model's display role and
 * so matches what the window shows.
 */
#include "ui/main/list_export.h"

#include "discovery/CDeviceTable.h"
#include "ui/main/CDeviceListModel.h"

#include <QSaveFile>
#include <QStringList>
#include <cstdio>

namespace {

std::string Utf8(const QString& text) {
    return text.toStdString();
}

} // namespace

std::vector<EXPORT_ROW> ExportRows(const CDeviceListModel& model, const std::vector<int>& rows,
                                   CDeviceTable* table) {
    std::vector<EXPORT_ROW> out;
    out.reserve(rows.size());
    for (const int row : rows) {
        const DEVICE_ROW* listed = model.Row(row);
        if (!listed || listed->missing) {
            continue; // a planned device that was not seen is no device
        }
        EXPORT_ROW device;
        device.no = listed->number;
        device.name = Utf8(listed->name);
        device.ip = Utf8(listed->ip);
        device.mac = Utf8(listed->mac);
        device.model = Utf8(listed->model);
        device.brand = Utf8(listed->brand);
        device.port = listed->port;
        device.foreign = listed->foreign;
        device.adapter = Utf8(listed->adapter);
        device.firstSeenMs = listed->firstSeenMs;
        device.lastSeenMs = listed->lastSeenMs;
        DEVICE_RECORD* record = nullptr;
        // The MAC is the key into the table. Without a table or a matching record the row is still
        // exported, with its tag left as EXPORT_ROW sets it.
        if (table && table->Find(listed->mac.toStdU16String(), record) && record) {
            const auto tag = record->GetDeviceTag();
            // Room for four hex digits and the terminating null: tag values 0x0a and 0x1f give
            // "0a1f".
            char text[5];
            std::snprintf(text, sizeof text, "%02x%02x", tag[0], tag[1]);
            device.tag = text;
        }
        out.push_back(std::move(device));
    }
    return out;
}

bool SaveExport(const QString& path, bool json, const std::vector<EXPORT_ROW>& rows) {
    const std::string text = json ? WriteJson(rows) : WriteCsv(rows);
    // QSaveFile collects the data in a temporary file and replaces the target only in commit. If
    // opening fails or the write is short, the chain stops before commit and an existing target
    // stays as it was.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size()) &&
           file.commit();
}

QString RowsAsText(const CDeviceListModel& model, const std::vector<int>& rows,
                   const std::vector<int>& columns) {
    QString text;
    for (const int row : rows) {
        QStringList cells;
        for (const int column : columns) {
            cells << model.data(model.index(row, column), Qt::DisplayRole).toString();
        }
        // Every line ends with a newline, the last one included.
        text += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return text;
}
