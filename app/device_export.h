// The device list written for a colleague or a spreadsheet: CSV (UTF-8, RFC 4180 quoting, a fixed
// English header of machine names, fields that a spreadsheet would run as a formula kept as text)
// and JSON (the objects of `tovanix-cli search --json` with the list's optional fields). No UI here:
// the window gathers the rows, these functions write them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct EXPORT_ROW {
    int no = 0;
    std::string name, ip, mac, model, brand; // UTF-8
    int port = 0;
    std::string tag;                         // the device tag as four hex digits, as the CLI prints it
    bool foreign = false;                    // outside the computer's subnet
    std::string adapter;                     // the local adapter it was reached through; empty when not known
    int64_t firstSeenMs = 0, lastSeenMs = 0; // milliseconds since the epoch; 0 when not known
};

// The CSV header, in column order.
inline constexpr const char* kExportCsvHeader =
    "no,name,ip,mac,model,brand,port,tag,subnet,adapter,first_seen,last_seen";

// UTC, to the second: "2026-12-15T23:05:09Z"; empty for 0.
std::string IsoUtc(int64_t msSinceEpoch);
// One field, quoted when it holds a comma, a quote, CR or LF (quotes doubled). A field that begins
// with '=', '+', '-', '@', a tab or CR gets a leading apostrophe first: device and plan texts come
// from outside, and a spreadsheet would otherwise run such a field as a formula. The plan reader
// drops that apostrophe again.
std::string CsvField(const std::string& text);
// The header and one line per row, each ended by CRLF.
std::string WriteCsv(const std::vector<EXPORT_ROW>& rows);
// A JSON array, two-space indented, ending with a newline.
std::string WriteJson(const std::vector<EXPORT_ROW>& rows);
