// The export writers, checked by reading their output back: a small RFC 4180 reader for CSV and
// nlohmann-json for JSON, over rows whose texts need quoting.
#include "app/device_export.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// Records of fields; quoted fields may hold commas, doubled quotes and line breaks. Each record
// must end with CRLF.
std::vector<std::vector<std::string>> ReadCsv(const std::string& text) {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    // The reader has two states. Inside quotes only a quote character is special, so commas, CR
    // and LF there are kept as part of the field.
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // This test must come before the closing quote below, or the first half of a pair
            // would end the field. The text "say ""hi""" reads back as say "hi", with the second
            // quote of each pair skipped. A quote at the very end of the text has no follower and
            // closes the field.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            record.push_back(field);
            field.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            // The last field of a record has no comma after it, so it is stored here. A CR without
            // an LF does not end a record but is kept as text by the last branch.
            record.push_back(field);
            field.clear();
            records.push_back(record);
            record.clear();
            ++i;
        } else {
            // A non-fatal check, because the fatal ASSERT forms only work in functions that return
            // void. The character is still added, so the caller's comparison shows where it sat.
            EXPECT_NE(c, '\n') << "a bare LF outside quotes";
            field += c;
        }
    }
    // After a final CRLF both are empty. Empty input passes too and gives no records.
    EXPECT_TRUE(record.empty() && field.empty()) << "the last record does not end with CRLF";
    return records;
}

// The first row fills every field but the foreign flag, so it shows the "same" subnet. The second
// sets that flag and leaves adapter and times unset, so it shows how missing values are written.
std::vector<EXPORT_ROW> Rows() {
    EXPORT_ROW plain;
    plain.no = 1;
    plain.name = "Gate";
    plain.ip = "192.0.2.10";
    plain.mac = "00:11:22:33:44:01";
    plain.model = "X-16";
    plain.brand = "Halvorn NVR";
    plain.port = 80;
    plain.tag = "0a1b";
    plain.adapter = "eth0";
    plain.firstSeenMs = 1797375909123; // 2026-12-15T23:05:09.123Z
    // The row above ends in 123 ms, which the export drops: the two times come out as 23:05:09Z
    // and 23:06:09Z.
    plain.lastSeenMs = 1797375969000;
    EXPORT_ROW awkward;
    awkward.no = 12;
    // Comma, quotes and a line break in one text force every quoting rule at once, and the CRLF
    // inside must not start a new record.
    awkward.name = "Yard, \"west\"\r\nline two";
    awkward.ip = "198.51.100.7";
    awkward.mac = "00:11:22:33:44:02";
    awkward.model = "Kamera \xc3\xbc"; // UTF-8 passes through unchanged
    awkward.brand = "Zentro";
    awkward.port = 8080;
    awkward.tag = "ffff";
    awkward.foreign = true;
    return {plain, awkward};
}

} // namespace

TEST(DeviceExport, CsvParsesBackToTheRows) {
    const std::vector<EXPORT_ROW> rows = Rows();
    const auto records = ReadCsv(WriteCsv(rows));
    // The header plus two rows. It is fatal because the lines below index the records.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0], (std::vector<std::string>{"no", "name", "ip", "mac", "model", "brand", "port",
                                                    "tag", "subnet", "adapter", "first_seen", "last_seen"}));
    EXPECT_EQ(records[1], (std::vector<std::string>{"1", "Gate", "192.0.2.10", "00:11:22:33:44:01", "X-16",
                                                    "Halvorn NVR", "80", "0a1b", "same", "eth0",
                                                    "2026-12-15T23:05:09Z", "2026-12-15T23:06:09Z"}));
    // The three empty texts at the end are the unset adapter and times: columns stay in place even
    // without a value.
    EXPECT_EQ(records[2],
              (std::vector<std::string>{"12", rows[1].name, "198.51.100.7", "00:11:22:33:44:02",
                                        rows[1].model, "Zentro", "8080", "ffff", "foreign", "", "", ""}));
}

// CsvField is checked directly, since ReadCsv returns the same text whether or not a field was
// quoted and so cannot show needless quotes.
TEST(DeviceExport, CsvQuotesOnlyWhatNeedsIt) {
    struct CASE {
        const char* text;
        const char* field;
    } const cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\r", "\"cr\r\""},
        {" spaced ", " spaced "},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(CsvField(c.text), c.field) << c.text;
    }
}

// A spreadsheet runs a cell that begins with one of these as a formula; the apostrophe makes it text.
TEST(DeviceExport, CsvKeepsFormulasAsText) {
    // Only the first character decides: "a=b" and " =1" stay as they are. Where quoting is needed
    // as well, the apostrophe goes inside the quotes, as in "\rx". A leading LF is quoted but gets
    // no apostrophe.
    struct CASE {
        const char* text;
        const char* field;
    } const cases[] = {
        {"=1+2", "'=1+2"},
        {"+1", "'+1"},
        {"-1", "'-1"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tx", "'\tx"},
        {"\rx", "\"'\rx\""},
        {"=HYPERLINK(\"http://x\",\"y\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
        {"a=b", "a=b"},
        {" =1", " =1"},
        {"'=1", "'=1"},
        {"\n=1", "\"\n=1\""},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(CsvField(c.text), c.field) << c.text;
    }
    // The same rule through the whole writer, for two free-text columns: index 1 is name and index
    // 4 is model in the header's order.
    EXPORT_ROW row;
    row.name = "=cmd|' /C calc'!A0";
    row.model = "-2+3";
    const auto records = ReadCsv(WriteCsv({row}));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1][1], "'=cmd|' /C calc'!A0");
    EXPECT_EQ(records[1][4], "'-2+3");
}

TEST(DeviceExport, JsonHoldsTheCliFieldsAndTheOptionalOnes) {
    const std::vector<EXPORT_ROW> rows = Rows();
    const nlohmann::json parsed = nlohmann::json::parse(WriteJson(rows));
    ASSERT_TRUE(parsed.is_array());
    ASSERT_EQ(parsed.size(), 2u);
    const nlohmann::json& first = parsed[0];
    // A JSON number never equals a JSON string, so this also proves that no is written as a
    // number; the same holds for port.
    EXPECT_EQ(first["no"], 1);
    EXPECT_EQ(first["name"], "Gate");
    EXPECT_EQ(first["ip"], "192.0.2.10");
    EXPECT_EQ(first["mac"], "00:11:22:33:44:01");
    EXPECT_EQ(first["model"], "X-16");
    EXPECT_EQ(first["brand"], "Halvorn NVR");
    EXPECT_EQ(first["port"], 80);
    EXPECT_EQ(first["tag"], "0a1b");
    EXPECT_EQ(first["subnet"], "same");
    EXPECT_EQ(first["adapter"], "eth0");
    EXPECT_EQ(first["first_seen"], "2026-12-15T23:05:09Z");
    EXPECT_EQ(first["last_seen"], "2026-12-15T23:06:09Z");
    EXPECT_EQ(parsed[1]["name"], rows[1].name);
    EXPECT_EQ(parsed[1]["model"], rows[1].model);
    EXPECT_EQ(parsed[1]["subnet"], "foreign");
    // An unset time keeps its key and holds an empty text.
    EXPECT_EQ(parsed[1]["first_seen"], "");
}

TEST(DeviceExport, TextThatIsNotUtf8IsReplacedNotFatal) {
    EXPORT_ROW row;
    // The byte 0xff cannot occur in UTF-8, and nlohmann-json throws on such text by default when
    // it serialises. The writer must put U+FFFD (ef bf bd) in its place instead.
    row.name = "bad \xff byte";
    const nlohmann::json parsed = nlohmann::json::parse(WriteJson({row}));
    EXPECT_EQ(parsed[0]["name"], "bad \xef\xbf\xbd byte");
    // Without rows both outputs are still complete: an empty array with a line end, and the header
    // record alone.
    EXPECT_EQ(WriteJson({}), "[]\n");
    EXPECT_EQ(WriteCsv({}), std::string(kExportCsvHeader) + "\r\n");
}
