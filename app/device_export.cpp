/*
 * Turns rows of the device list into CSV or JSON text. Both writers share IsoUtc and SubnetWord,
 * so times and subnet words read the same in either format, while only the CSV passes its fields
 * through CsvField.
 */
#include "app/device_export.h"

#include "app/export_json.h"

#include <ctime>
#include <nlohmann/json.hpp>
#include <string_view>

std::string IsoUtc(int64_t msSinceEpoch) {
    if (msSinceEpoch == 0) {
        return {};
    }
    // Whole seconds only: 1500 ms gives 1970-01-01T00:00:01Z.
    const std::time_t seconds = static_cast<std::time_t>(msSinceEpoch / 1000);
    std::tm utc{};
    // Fails when the year does not fit the structure; the time is then left empty like an unknown
    // one.
    if (!::gmtime_r(&seconds, &utc)) {
        return {};
    }
    char text[32];
    const size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return std::string(text, length);
}

std::string CsvField(const std::string& text) {
    // The apostrophe is added before the quoting test, so it lands inside the quotes: =A,1 becomes
    // "'=A,1".
    const bool formula =
        !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
    const std::string field = formula ? "'" + text : text;
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
        return field;
    }
    std::string quoted = "\"";
    for (const char c : field) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    quoted += '"';
    return quoted;
}

namespace {

const char* SubnetWord(bool foreign) {
    return foreign ? "foreign" : "same";
}

} // namespace

std::string WriteCsv(const std::vector<EXPORT_ROW>& rows) {
    std::string out = kExportCsvHeader;
    out += "\r\n";
    for (const EXPORT_ROW& row : rows) {
        // The order must match kExportCsvHeader, since nothing ties a value to its column but its
        // position.
        const std::string fields[] = {std::to_string(row.no),
                                      row.name,
                                      row.ip,
                                      row.mac,
                                      row.model,
                                      row.brand,
                                      std::to_string(row.port),
                                      row.tag,
                                      SubnetWord(row.foreign),
                                      row.adapter,
                                      IsoUtc(row.firstSeenMs),
                                      IsoUtc(row.lastSeenMs)};
        for (size_t i = 0; i < std::size(fields); ++i) {
            if (i > 0) {
                out += ',';
            }
            out += CsvField(fields[i]);
        }
        out += "\r\n";
    }
    return out;
}

// An ordered object keeps the keys as listed here, where the plain json type would sort them. The
// names are those of the CSV header, so a renamed column has to change in both places.
nlohmann::ordered_json ExportObject(const EXPORT_ROW& row) {
    return {{"no", row.no},
            {"name", row.name},
            {"ip", row.ip},
            {"mac", row.mac},
            {"model", row.model},
            {"brand", row.brand},
            {"port", row.port},
            {"tag", row.tag},
            {"subnet", SubnetWord(row.foreign)},
            {"adapter", row.adapter},
            {"first_seen", IsoUtc(row.firstSeenMs)},
            {"last_seen", IsoUtc(row.lastSeenMs)}};
}

std::string WriteJson(const std::vector<EXPORT_ROW>& rows) {
    auto list = nlohmann::ordered_json::array();
    for (const EXPORT_ROW& row : rows) {
        list.push_back(ExportObject(row));
    }
    // Device texts come from the network: bytes that are not UTF-8 become U+FFFD, never an abort.
    return list.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}
