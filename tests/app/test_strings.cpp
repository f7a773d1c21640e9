// The string tables as the user interface loads them, and the language of each thread. The English
// table is listed by the ids' names, so a name that points at the wrong entry fails here.
#include "app/string_tables.h"
#include "app/strings.h"
#include "base/text.h"

#include <gtest/gtest.h>
#include <set>
#include <thread>

namespace {

// One id with the UTF-8 text it must load in English; the comparison is exact, so access keys, %1
// markers and trailing dots count.
struct EXPECTED_TEXT {
    StringId id;
    const char* text;
};

// Serves three tests: as the English texts, as the number of entries each table must have, and as
// the order of their ids. A new string therefore needs a row here at the same position it takes in
// every language's table.
constexpr EXPECTED_TEXT kEnglish[] = {
    {IDS_ABOUT_MENU, "&About Tovanix..."},
    {IDS_FILE, "File"},
    {IDS_EXIT, "Exit"},
    {IDS_SETTING, "Setting"},
    {IDS_UPNP, "UPnP"},
    {IDS_NETWORK, "Network"},
    {IDS_OPTION, "Option"},
    {IDS_LANGUAGE, "Language"},
    {IDS_COLUMN_NO, "NO"},
    {IDS_COLUMN_NAME, "Name"},
    {IDS_IP_ADDRESS, "IP Address"},
    {IDS_SEARCH, "Search"},
    {IDS_CONNECT, "Connect"},
    {IDS_LIST_TITLE, "Stand-alone NVR List"},
    {IDS_OK, "OK"},
    {IDS_CANCEL, "Cancel"},
    {IDS_LOGIN, "Login"},
    {IDS_USERNAME, "Username"},
    {IDS_PASSWORD, "Password"},
    {IDS_ERROR, "Error"},
    {IDS_UPNP_NAME, "UPnP Name"},
    {IDS_SUBNET_MASK, "Subnet Mask"},
    {IDS_DEFAULT_GATEWAY, "Default Gateway"},
    {IDS_PREFERRED_DNS, "Preferred DNS server"},
    {IDS_ALTERNATE_DNS, "Alternate DNS server"},
    {IDS_DHCP, "Obtain an IP address automatically"},
    {IDS_STATIC, "Use the following IP address"},
    {IDS_APPLY, "Apply"},
    {IDS_SET_IP_FIRST, "Please select the \"Setting Button\" to set the IP address first."},
    {IDS_INVALID_LOGIN, "Invalid Username and Password"},
    {IDS_INVALID_GATEWAY, "Invalid Default Gateway address!"},
    {IDS_INVALID_MASK, "Invalid subnet mask address!"},
    {IDS_INVALID_IP, "Invalid IP address!"},
    {IDS_IP_USED, "The IP has been used."},
    {IDS_MAC_ADDRESS, "Mac Address"},
    {IDS_MODEL_NAME, "Model Name"},
    {IDS_SELECT_ITEM_FIRST, "Please select item first."},
    {IDS_HELP, "Help"},
    {IDS_ABOUT, "About"},
    {IDS_HIDDEN_DEVICES,
     "Devices in other subnets may stay hidden on %1: the system's reverse-path filter drops their answers."},
    {IDS_HIDDEN_REMEDY, "To see them, run %1 or %2"},
    {IDS_BATCH_MENU, "&Assign addresses..."},
    {IDS_BATCH_TITLE, "Assign addresses"},
    {IDS_BATCH_FIRST, "First address"},
    {IDS_BATCH_LAST, "Last address"},
    {IDS_BATCH_PROGRESS, "%1 of %2 devices done"},
    {IDS_BATCH_CURRENT, "Current address"},
    {IDS_BATCH_NEW, "New address"},
    {IDS_BATCH_PATH, "Path"},
    {IDS_BATCH_STATE, "State"},
    {IDS_BATCH_PATH_WEB, "Web"},
    {IDS_BATCH_PATH_MULTICAST, "Multicast"},
    {IDS_BATCH_CONFIRMED, "Confirmed"},
    {IDS_BATCH_NOT_SEEN, "Not seen"},
    {IDS_BATCH_LOGIN_FAILED, "Login failed"},
    {IDS_BATCH_NO_ANSWER, "No answer"},
    {IDS_BATCH_CANCELLED, "Cancelled"},
    {IDS_BATCH_REFUSED, "Refused: %1"},
    {IDS_BATCH_WRITTEN, "Written"},
    {IDS_BATCH_RANGE_SHORT, "The range has free addresses for only %1 of the %2 devices."},
    {IDS_BATCH_CLOSE, "Close"},
    {IDS_STATUS_DEVICES, "Devices: %1"},
    {IDS_STATUS_FOREIGN, "Foreign subnet: %1"},
    {IDS_STATUS_LAST_PASS, "Last search: %1"},
    {IDS_STATUS_SEARCHING, "Searching..."},
    {IDS_STATUS_NO_DEVICE, "No device answered."},
    {IDS_STATUS_PORT_HELD_BY, "Cannot search: UDP port %1 is in use by %2."},
    {IDS_STATUS_PORT_HELD, "Cannot search: UDP port %1 is in use by another program."},
    {IDS_STATUS_SEARCH_FAILED, "The search could not start."},
    {IDS_FILTER_PLACEHOLDER, "Filter (Ctrl+F)"},
    {IDS_COLUMN_BRAND, "Brand"},
    {IDS_COLUMN_PORT, "Web Port"},
    {IDS_COLUMN_SUBNET, "Subnet"},
    {IDS_COLUMN_ADAPTER, "Adapter"},
    {IDS_COLUMN_FIRST_SEEN, "First Seen"},
    {IDS_COLUMN_LAST_SEEN, "Last Seen"},
    {IDS_SUBNET_SAME, "Same"},
    {IDS_SUBNET_FOREIGN, "Foreign"},
    {IDS_EDIT, "&Edit"},
    {IDS_VIEW, "&View"},
    {IDS_COPY, "&Copy"},
    {IDS_EXPORT_SHOWN, "Export &shown rows..."},
    {IDS_EXPORT_ALL, "Export &all rows..."},
    {IDS_KEEP_SEARCHING, "&Keep searching"},
    {IDS_CSV_FILES, "CSV files (*.csv)"},
    {IDS_JSON_FILES, "JSON files (*.json)"},
    {IDS_EXPORT_FAILED, "The file could not be written: %1"},
    {IDS_EXPORT_DONE, "Saved %1 devices to %2"},
    {IDS_NAME_LIST, "Device list"},
    {IDS_NAME_STATUS, "Search status"},
    {IDS_NAME_FILTER, "Filter the list by name, address, MAC, model or brand"},
    {IDS_NOT_SEEN_SINCE, "Not seen since %1"},
    {IDS_STATUS_NO_ADAPTER,
     "No network adapter could join the search group; the search may not reach the devices."},
    {IDS_SITE_OPEN, "&Open site plan..."},
    {IDS_SITE_CLOSE, "&Close site plan"},
    {IDS_SITE_PLAN_FILES, "Site plans (*.csv)"},
    {IDS_SITE_PLAN_ERROR, "The site plan %1 cannot be opened: %2"},
    {IDS_COLUMN_SITE, "Site"},
    {IDS_COLUMN_CHECK, "Check"},
    {IDS_SITE_COUNT_OK, "As planned: %1"},
    {IDS_SITE_COUNT_MOVED, "Moved: %1"},
    {IDS_SITE_COUNT_MODEL, "Wrong model: %1"},
    {IDS_SITE_COUNT_CONFLICT, "Conflict: %1"},
    {IDS_SITE_COUNT_MISSING, "Missing: %1"},
    {IDS_SITE_COUNT_UNEXPECTED, "Unexpected: %1"},
    {IDS_SITE_MISSING_TIP, "Planned, not seen in the last search"},
    {IDS_BATCH_AS_PLANNED, "As &planned"},
    {IDS_BATCH_PLAN_NO_MODE, "The site plan sets no mode for this device"},
    {IDS_BATCH_NOT_PLANNED, "The site plan does not name this device"},
    {IDS_CHANGES_MENU, "&Changes..."},
    {IDS_CHANGES_TITLE, "Changes"},
    {IDS_CHANGES_DEVICE, "Device"},
    {IDS_CHANGES_PATH, "Path"},
    {IDS_CHANGES_STATE, "State"},
    {IDS_CHANGES_UNDO, "&Undo"},
    {IDS_UNDO_NOT_NEWEST,
     "A later change of %1 is in the journal: undo that one first. Undo this one anyway?"},
    {IDS_UNDO_ELSEWHERE, "%1 now answers at %2, not at %3 where the change put it. Undo anyway?"},
    {IDS_UNDO_NOT_LISTED, "%1 is not in the list: search until it answers, then undo."},
    {IDS_UNDO_VALUES, "The change recorded only the address %1. Confirm the mask and gateway to give it:"},
    {IDS_UNDO_NO_ADDRESS, "The change does not record the device's old address."},
    {IDS_UNDO_NOT_RECORDED, "Nothing was sent: the journal cannot record the change: %1"},
    {IDS_JOURNAL_CONFIRMED, "Confirmed"},
    {IDS_JOURNAL_NOT_SEEN, "Not seen"},
    {IDS_JOURNAL_NO_ANSWER, "No answer"},
    {IDS_JOURNAL_WRITTEN, "Written"},
    {IDS_PATH_WEB, "Web"},
    {IDS_PATH_MULTICAST, "Multicast"},
    {IDS_UNDO_FAILED, "The device did not take the settings."},
    {IDS_REPORT_DEFAULT_TITLE, "Site report"},
    {IDS_REPORT_MADE, "Made"},
    {IDS_REPORT_HOST, "Computer"},
    {IDS_REPORT_ADAPTERS, "Network adapters"},
    {IDS_REPORT_SUMMARY, "Summary"},
    {IDS_REPORT_SEEN, "Devices seen"},
    {IDS_REPORT_DEVICES, "Devices"},
    {IDS_REPORT_LABEL, "Label"},
    {IDS_REPORT_LOCATION, "Location"},
    {IDS_REPORT_CHECK, "Check"},
    {IDS_REPORT_PLANNED_IP, "Planned address"},
    {IDS_REPORT_PLANNED_MODEL, "Planned model"},
    {IDS_REPORT_MISSING, "Planned devices not seen"},
    {IDS_REPORT_UNEXPECTED, "Unexpected devices"},
    {IDS_REPORT_CHANGES, "Changes since %1"},
    {IDS_REPORT_TIME, "Time"},
    {IDS_REPORT_BEFORE, "Before"},
    {IDS_REPORT_AFTER, "After"},
    {IDS_REPORT_UNDOES, "Undoes %1"},
    {IDS_REPORT_NONE, "None"},
    {IDS_REPORT_SIGN_OFF, "Sign-off"},
    {IDS_REPORT_INSTALLER, "Installer"},
    {IDS_REPORT_CUSTOMER, "Customer"},
    {IDS_REPORT_DATE, "Date"},
    {IDS_REPORT_SIGNATURE, "Signature"},
    {IDS_REPORT_STATE_OK, "As planned"},
    {IDS_REPORT_STATE_MOVED, "Moved"},
    {IDS_REPORT_STATE_MODEL, "Wrong model"},
    {IDS_REPORT_STATE_CONFLICT, "Address conflict"},
    {IDS_REPORT_STATE_MISSING, "Missing"},
    {IDS_REPORT_STATE_UNEXPECTED, "Unexpected"},
    {IDS_REPORT_NOT_SENT, "Not sent"},
    {IDS_REPORT_UNKNOWN, "Unknown"},
    {IDS_REPORT_MENU, "Site &report..."},
    {IDS_REPORT_TITLE_LABEL, "Title:"},
    {IDS_REPORT_SINCE_LABEL, "Changes since:"},
    {IDS_REPORT_SAVE, "&Save..."},
    {IDS_PDF_FILES, "PDF documents (*.pdf)"},
    {IDS_HTML_FILES, "HTML pages (*.html)"},
    {IDS_REPORT_PDF_PROGRESS, "Writing the PDF: page %1 of %2"},
    {IDS_MULTICAST_REFUSED,
     "A multicast command reaches every device that holds its device tag, and these answers of the last "
     "search cannot be told apart by one (MAC, address, device tag):\n%1\nNothing was sent. A device in this "
     "computer's subnet can still be changed through its web page."},
    {IDS_MULTICAST_AMBIGUOUS,
     "a multicast command cannot tell this device from other answers of the last search"},
    {IDS_ADAPTERS_MENU, "&Adapters"},
    {IDS_ALL_ADAPTERS, "All adapters"},
    {IDS_ADAPTERS_COUNT, "Adapters: %1 of %2"},
    {IDS_ADAPTERS_GONE, "No longer usable, left out of the search: %1"},
    {IDS_DUPLICATE_MAC_COUNT, "Duplicate MAC: %1"},
    {IDS_DUPLICATE_MAC_CUE, "Several devices answered with this MAC in the latest search, from:\n%1"},
    {IDS_ADAPTER_WIRED, "Wired"},
    {IDS_ADAPTER_WIFI, "Wi-Fi"},
    {IDS_ADAPTER_VLAN, "VLAN %1 on %2"},
    {IDS_ADAPTER_VIRTUAL, "Virtual (%1)"},
    {IDS_NO_ANSWER, "The device did not answer."},
};

// Takes a plain number and not a StringId, so that a test can also ask for ids that no table
// holds. The result depends on the language of the calling thread, so SelectLanguage must run
// first on that same thread.
std::string Load(uint16_t id) {
    return Utf16ToUtf8(UiString(id));
}

TEST(Strings, EveryEnglishIdLoadsExactly) {
    SelectLanguage(9);
    // EXPECT and not ASSERT: the loop goes on after a mismatch, so one run names every wrong id.
    for (const EXPECTED_TEXT& e : kEnglish)
        EXPECT_EQ(Load(e.id), e.text) << "id " << e.id;
}

// One text in one language. The code is the number SelectLanguage takes, which often differs from
// the language id it leads to, as 7 does from 0x0407; the name only labels a failure.
struct SAMPLE {
    const char* name;
    int32_t code;
    StringId id;
    const char* text;
};

// Texts with trailing spaces, inner quotes, access keys and every script of the tables.
constexpr SAMPLE kSamples[] = {
    {"German column 3", 7, IDS_MAC_ADDRESS, "MAC-Adresse"},
    {"German report heading", 7, IDS_REPORT_MISSING, "Geplante Geräte, nicht gefunden"},
    {"Thai report title", 30, IDS_REPORT_DEFAULT_TITLE, "รายงานไซต์"},
    {"Simplified Chinese report changes", 2052, IDS_REPORT_CHANGES, "自 %1 以来的更改"},
    {"Russian report state", 25, IDS_REPORT_STATE_MODEL, "Неверная модель"},
    {"German search button", 7, IDS_SEARCH, "Suche"},
    {"German login label", 7, IDS_USERNAME, "Benutzername"},
    {"German password label", 7, IDS_PASSWORD, "Passwort"},
    {"German about item", 7, IDS_ABOUT_MENU, "&Über Tovanix..."},
    {"Portuguese file menu", 2070, IDS_FILE, "Arquivo"},
    {"Portuguese inner quotes", 2070, IDS_SET_IP_FIRST,
     "Por favor, selecione a opção \"Botão de Configuração\" para definir o primeiro endereço IP."},
    {"Dutch about with trailing space", 19, IDS_ABOUT, "Over "},
    {"Dutch OK button", 19, IDS_OK, "Lijst"},
    {"Japanese primary DNS with trailing space", 17, IDS_PREFERRED_DNS, "プライマリDNS "},
    {"Japanese alternate DNS with trailing space", 17, IDS_ALTERNATE_DNS, "セカンダリDNS "},
    {"Japanese message with quotes", 17, IDS_SET_IP_FIRST,
     "最初のIPアドレスを設定するには、 \"設定ボタン\"を選択してください。"},
    {"Traditional Chinese about", 1028, IDS_ABOUT_MENU, "關於(&A) Tovanix..."},
    {"Traditional Chinese quotes", 1028, IDS_SET_IP_FIRST, "請先選擇\"設定鍵\"設定IP位址。"},
    {"Simplified Chinese search", 2052, IDS_SEARCH, "搜索"},
    {"Simplified Chinese typographic quotes", 2052, IDS_SET_IP_FIRST, "请先选择“设定键”设定IP位址。"},
    {"French apostrophe", 1036, IDS_USERNAME, "Nom d'utilisateur"},
    {"French guillemets", 1036, IDS_SET_IP_FIRST,
     "S'il vous plaît sélectionner le bouton «Paramètres» pour définir la première adresse IP."},
    {"Italian UPnP menu", 16, IDS_UPNP, "Nome UPnP"},
    {"Italian OK", 16, IDS_OK, "Ok"},
    {"Polish unbalanced quote", 21, IDS_SET_IP_FIRST,
     "Proszę wybrać przycisk Ustawienia \", aby ustawić adres IP w pierwszej kolejności."},
    {"Polish OK", 21, IDS_OK, "Tak"},
    {"Spanish gateway", 10, IDS_DEFAULT_GATEWAY, "Gateway por Defaul"},
    {"Spanish error", 10, IDS_ERROR, "Erro"},
    {"Thai about without access key", 30, IDS_ABOUT_MENU, "เกี่ยวกับ Tovanix"},
    {"Thai mask", 30, IDS_SUBNET_MASK, "ซับเน็ต"},
    {"Russian about", 25, IDS_ABOUT, "Опрограмме"},
    {"Russian about item", 25, IDS_ABOUT_MENU, "&О программе Tovanix..."},
};

// The samples are not grouped by language, so each one selects its own before loading. They cover
// the twelve tables other than English, whose texts are checked in full above.
TEST(Strings, SamplesOfEveryLanguageLoadExactly) {
    for (const SAMPLE& s : kSamples) {
        SelectLanguage(s.code);
        EXPECT_EQ(Load(s.id), s.text) << s.name;
    }
    // The language belongs to the thread, and the tests run one after another on the same one.
    // Going back to English keeps this test's last choice from reaching the next.
    SelectLanguage(9);
}

// A language code and the id it must give. Many codes are only the primary language number, to
// which the id adds a sublanguage: 7 becomes 0x0407, which is 1 * 1024 + 7. Some are already whole
// ids and map to themselves, as 2052 does to 0x0804. Two change their sublanguage: 2070 is 0x0816
// but gives 0x0416, and 5121 is 0x1401 but gives 0x0401.
struct CODE_CASE {
    int32_t code;
    uint16_t langId;
};

// The whole code table, then codes it does not know.
constexpr CODE_CASE kCodes[] = {
    {5, 0x0405},    {7, 0x0407},    {8, 0x0408},    {9, 0x0409},    {10, 0x040A},    {16, 0x0410},
    {17, 0x0411},   {18, 0x0412},   {19, 0x0413},   {21, 0x0415},   {25, 0x0419},    {30, 0x041E},
    {31, 0x041F},   {1028, 0x0404}, {1036, 0x040C}, {1066, 0x042A}, {1081, 0x0439},  {2052, 0x0804},
    {2070, 0x0416}, {5121, 0x0401}, {0, 0x0409},    {-1, 0x0409},   {1033, 0x0409},  {1031, 0x0409},
    {4, 0x0409},    {12, 0x0409},   {22, 0x0409},   {2071, 0x0409}, {65536, 0x0409}, {INT32_MIN, 0x0409},
};

// Unknown codes give English, 0x0409, and the match is on the whole number: 1031 is the German id
// 0x0407 itself, yet only 7 selects German. Likewise 4, 12 and 22 are bare primary numbers that
// the table lacks, and negative codes or 65536 are not cut down to 16 bits first.
TEST(Strings, SelectLanguageMapsEveryCode) {
    for (const CODE_CASE& c : kCodes) {
        // Checks the mapping by itself first, then that SelectLanguage stores the same id for the
        // thread, so a failure shows which of the two went wrong.
        EXPECT_EQ(LanguageIdForCode(c.code), c.langId) << "code " << c.code;
        SelectLanguage(c.code);
        EXPECT_EQ(CurrentLanguage(), c.langId) << "code " << c.code;
    }
    SelectLanguage(9);
}

// The id is the sublanguage times 1024 plus the primary number: 2 * 1024 + 4 is 0x0804, and 1 *
// 1024 + 22 is 0x0416. This way past the code table reaches the same tables as codes 2052 and 2070
// do.
TEST(Strings, ApplyThreadLanguageCombinesPrimaryAndSublanguage) {
    ApplyThreadLanguage(4, 2);
    EXPECT_EQ(CurrentLanguage(), 0x0804);
    EXPECT_EQ(Load(IDS_FILE), "文件");
    ApplyThreadLanguage(22, 1);
    EXPECT_EQ(CurrentLanguage(), 0x0416);
    EXPECT_EQ(Load(IDS_FILE), "Arquivo");
    SelectLanguage(9);
}

// These seven are known codes, so CurrentLanguage keeps their own ids, as the code table above
// expects; only the text lookup falls back to English. With the thirteen languages that have a
// table they make up the twenty known codes.
TEST(Strings, LanguagesWithoutATableLoadEnglish) {
    for (int32_t code : {5, 8, 18, 31, 1066, 1081, 5121}) {
        SelectLanguage(code);
        EXPECT_EQ(Load(IDS_SEARCH), "Search") << "code " << code;
    }
    ApplyThreadLanguage(22, 2); // 0x0816, Portuguese (Portugal): no table of its own
    // The lookup needs the whole id. Sharing primary language 22 with the 0x0416 table is not
    // enough, so the text is the English one and not "Arquivo".
    EXPECT_EQ(Load(IDS_FILE), "File");
    SelectLanguage(9);
}

// The fallback to English is for a missing table, not a missing id: an id that no table holds
// gives empty text, with no error. 0 and 65535 are the ends of the id's range.
TEST(Strings, UnknownIdGivesEmptyText) {
    SelectLanguage(7);
    EXPECT_EQ(Load(114), "");
    EXPECT_EQ(Load(0), "");
    EXPECT_EQ(Load(65535), "");
    SelectLanguage(9);
}

// Every table must have the same ids in the same order as the English list, so a string added to
// one language alone fails here, as does one put at a different position.
TEST(Strings, ThirteenTablesEachHoldEveryId) {
    const std::set<uint16_t> expected = {0x0409, 0x0404, 0x0411, 0x0407, 0x0413, 0x0416, 0x040C,
                                         0x0410, 0x0415, 0x040A, 0x0804, 0x041E, 0x0419};
    std::set<uint16_t> seen;
    for (const STRING_TABLE& table : StringTables()) {
        seen.insert(table.langId);
        // ASSERT, because the loop below uses the table's index on kEnglish as well: a longer
        // table would read past the end of that array.
        ASSERT_EQ(table.entries.size(), std::size(kEnglish)) << "table " << table.langId;
        for (size_t i = 0; i < table.entries.size(); ++i) {
            EXPECT_EQ(table.entries[i].id, kEnglish[i].id) << "table " << table.langId;
            // An empty entry would look to the caller just like an unknown id, so a string without
            // a translation still needs some text in its table.
            EXPECT_FALSE(table.entries[i].text.empty()) << "table " << table.langId;
        }
    }
    EXPECT_EQ(seen, expected);
}

// Checks both directions: a choice made on a worker does not reach this thread, and a choice made
// here is not inherited by a thread started later.
TEST(Strings, EachThreadKeepsItsOwnLanguage) {
    SelectLanguage(9);
    std::string workerBefore, workerAfter;
    uint16_t workerLanguage = 0;
    // The worker only stores what it loaded; the checks come after the join, which also makes its
    // writes to the captured variables visible here.
    std::thread worker([&] {
        // A new thread starts in English, whatever another thread chose.
        workerBefore = Load(IDS_SEARCH);
        SelectLanguage(7);
        workerLanguage = CurrentLanguage();
        workerAfter = Load(IDS_SEARCH);
    });
    worker.join();
    EXPECT_EQ(workerBefore, "Search");
    EXPECT_EQ(workerLanguage, 0x0407);
    EXPECT_EQ(workerAfter, "Suche");
    // The worker chose German in the meantime, and this thread must still have the English it
    // selected before starting it.
    EXPECT_EQ(CurrentLanguage(), 0x0409);
    EXPECT_EQ(Load(IDS_SEARCH), "Search");

    // Now this thread leaves English before the new one starts. The first worker could not tell a
    // fresh default from a copied language, since its parent was in English too; here "Search" can
    // only come from the default.
    SelectLanguage(2052);
    std::string other;
    // Joined within the statement, so the text is complete before it is read and the captured
    // reference outlives the thread.
    std::thread([&] { other = Load(IDS_SEARCH); }).join();
    EXPECT_EQ(other, "Search");
    EXPECT_EQ(Load(IDS_SEARCH), "搜索");
    SelectLanguage(9);
}

// Run in Dutch so that the ids come from a table other than the English one; they must still match
// the English list in number and order.
TEST(Strings, StringIdsListTheLoadedTable) {
    SelectLanguage(19);
    const std::vector<uint16_t> ids = StringIds();
    // Stops the test when the counts differ, since the loop would otherwise index kEnglish beyond
    // its last row.
    ASSERT_EQ(ids.size(), std::size(kEnglish));
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(ids[i], kEnglish[i].id);
    SelectLanguage(9);
}

} // namespace
