// The string tables as the user interface loads them, and the language of each thread.
#include "app/string_tables.h"
#include "app/strings.h"
#include "base/text.h"

#include <gtest/gtest.h>
#include <set>
#include <thread>

namespace {

struct EXPECTED_TEXT {
    uint16_t id;
    const char* text;
};

constexpr EXPECTED_TEXT kEnglish[] = {
    {101, "&About Tovanix..."},
    {102, "File"},
    {103, "Exit"},
    {104, "Setting"},
    {105, "UPnP"},
    {106, "Network"},
    {107, "Option"},
    {108, "Language"},
    {109, "NO"},
    {110, "Name"},
    {111, "IP Address"},
    {112, "Search"},
    {113, "Connect"},
    {116, "Stand-alone NVR List"},
    {117, "OK"},
    {118, "Cancel"},
    {119, "Login"},
    {120, "Username"},
    {121, "Password"},
    {122, "Error"},
    {123, "UPnP Name"},
    {124, "Subnet Mask"},
    {125, "Default Gateway"},
    {126, "Preferred DNS server"},
    {127, "Alternate DNS server"},
    {128, "Obtain an IP address automatically"},
    {129, "Use the following IP address"},
    {130, "Apply"},
    {139, "Please select the \"Setting Button\" to set the IP address first."},
    {140, "Invalid Username and Password"},
    {142, "Invalid Default Gateway address!"},
    {143, "Invalid subnet mask address!"},
    {144, "Invalid IP address!"},
    {145, "The IP has been used."},
    {146, "Mac Address"},
    {147, "Model Name"},
    {148, "Please select item first."},
    {152, "Help"},
    {153, "About"},
    {160,
     "Devices in other subnets may stay hidden on %1: the system's reverse-path filter drops their answers."},
    {161, "To see them, run %1 or %2"},
};

std::string Load(uint16_t id) {
    return Utf16ToUtf8(LoadStringW(id));
}

TEST(Strings, EveryEnglishIdLoadsExactly) {
    SelectLanguage(9);
    for (const EXPECTED_TEXT& e : kEnglish)
        EXPECT_EQ(Load(e.id), e.text) << "id " << e.id;
}

struct SAMPLE {
    const char* name;
    int32_t code;
    uint16_t id;
    const char* text;
};

// Texts with trailing spaces, inner quotes, access keys and every script of the tables.
constexpr SAMPLE kSamples[] = {
    {"German column 3", 7, 146, "MAC-Adresse"},
    {"German search button", 7, 112, "Suche"},
    {"German login label", 7, 120, "Benutzername"},
    {"German password label", 7, 121, "Passwort"},
    {"German about item", 7, 101, "&Über Tovanix..."},
    {"Portuguese file menu", 2070, 102, "Arquivo"},
    {"Portuguese inner quotes", 2070, 139,
     "Por favor, selecione a opção \"Botão de Configuração\" para definir o primeiro endereço IP."},
    {"Dutch about with trailing space", 19, 153, "Over "},
    {"Dutch OK button", 19, 117, "Lijst"},
    {"Japanese primary DNS with trailing space", 17, 126, "プライマリDNS "},
    {"Japanese alternate DNS with trailing space", 17, 127, "セカンダリDNS "},
    {"Japanese message with quotes", 17, 139,
     "最初のIPアドレスを設定するには、 \"設定ボタン\"を選択してください。"},
    {"Traditional Chinese about", 1028, 101, "關於(&A) Tovanix..."},
    {"Traditional Chinese quotes", 1028, 139, "請先選擇\"設定鍵\"設定IP位址。"},
    {"Simplified Chinese search", 2052, 112, "搜索"},
    {"Simplified Chinese typographic quotes", 2052, 139, "请先选择“设定键”设定IP位址。"},
    {"French apostrophe", 1036, 120, "Nom d'utilisateur"},
    {"French guillemets", 1036, 139,
     "S'il vous plaît sélectionner le bouton «Paramètres» pour définir la première adresse IP."},
    {"Italian UPnP menu", 16, 105, "Nome UPnP"},
    {"Italian OK", 16, 117, "Ok"},
    {"Polish unbalanced quote", 21, 139,
     "Proszę wybrać przycisk Ustawienia \", aby ustawić adres IP w pierwszej kolejności."},
    {"Polish OK", 21, 117, "Tak"},
    {"Spanish gateway", 10, 125, "Gateway por Defaul"},
    {"Spanish error", 10, 122, "Erro"},
    {"Thai about without access key", 30, 101, "เกี่ยวกับ Tovanix"},
    {"Thai mask", 30, 124, "ซับเน็ต"},
    {"Russian about", 25, 153, "Опрограмме"},
    {"Russian about item", 25, 101, "&О программе Tovanix..."},
};

TEST(Strings, SamplesOfEveryLanguageLoadExactly) {
    for (const SAMPLE& s : kSamples) {
        SelectLanguage(s.code);
        EXPECT_EQ(Load(s.id), s.text) << s.name;
    }
    SelectLanguage(9);
}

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

TEST(Strings, SelectLanguageMapsEveryCode) {
    for (const CODE_CASE& c : kCodes) {
        EXPECT_EQ(LanguageIdForCode(c.code), c.langId) << "code " << c.code;
        SelectLanguage(c.code);
        EXPECT_EQ(CurrentLanguage(), c.langId) << "code " << c.code;
    }
    SelectLanguage(9);
}

TEST(Strings, ApplyThreadLanguageCombinesPrimaryAndSublanguage) {
    ApplyThreadLanguage(4, 2);
    EXPECT_EQ(CurrentLanguage(), 0x0804);
    EXPECT_EQ(Load(102), "文件");
    ApplyThreadLanguage(22, 1);
    EXPECT_EQ(CurrentLanguage(), 0x0416);
    EXPECT_EQ(Load(102), "Arquivo");
    SelectLanguage(9);
}

TEST(Strings, LanguagesWithoutATableLoadEnglish) {
    for (int32_t code : {5, 8, 18, 31, 1066, 1081, 5121}) {
        SelectLanguage(code);
        EXPECT_EQ(Load(112), "Search") << "code " << code;
    }
    ApplyThreadLanguage(22, 2); // 0x0816, Portuguese (Portugal): no table of its own
    EXPECT_EQ(Load(102), "File");
    SelectLanguage(9);
}

TEST(Strings, UnknownIdGivesEmptyText) {
    SelectLanguage(7);
    EXPECT_EQ(Load(114), "");
    EXPECT_EQ(Load(0), "");
    EXPECT_EQ(Load(65535), "");
    SelectLanguage(9);
}

TEST(Strings, ThirteenTablesEachHoldEveryId) {
    const std::set<uint16_t> expected = {0x0409, 0x0404, 0x0411, 0x0407, 0x0413, 0x0416, 0x040C,
                                         0x0410, 0x0415, 0x040A, 0x0804, 0x041E, 0x0419};
    std::set<uint16_t> seen;
    for (const STRING_TABLE& table : StringTables()) {
        seen.insert(table.langId);
        ASSERT_EQ(table.entries.size(), std::size(kEnglish)) << "table " << table.langId;
        for (size_t i = 0; i < table.entries.size(); ++i) {
            EXPECT_EQ(table.entries[i].id, kEnglish[i].id) << "table " << table.langId;
            EXPECT_FALSE(table.entries[i].text.empty()) << "table " << table.langId;
        }
    }
    EXPECT_EQ(seen, expected);
}

TEST(Strings, EachThreadKeepsItsOwnLanguage) {
    SelectLanguage(9);
    std::string workerBefore, workerAfter;
    uint16_t workerLanguage = 0;
    std::thread worker([&] {
        // A new thread starts in English, whatever another thread chose.
        workerBefore = Load(112);
        SelectLanguage(7);
        workerLanguage = CurrentLanguage();
        workerAfter = Load(112);
    });
    worker.join();
    EXPECT_EQ(workerBefore, "Search");
    EXPECT_EQ(workerLanguage, 0x0407);
    EXPECT_EQ(workerAfter, "Suche");
    EXPECT_EQ(CurrentLanguage(), 0x0409);
    EXPECT_EQ(Load(112), "Search");

    SelectLanguage(2052);
    std::string other;
    std::thread([&] { other = Load(112); }).join();
    EXPECT_EQ(other, "Search");
    EXPECT_EQ(Load(112), "搜索");
    SelectLanguage(9);
}

TEST(Strings, StringIdsListTheLoadedTable) {
    SelectLanguage(19);
    const std::vector<uint16_t> ids = StringIds();
    ASSERT_EQ(ids.size(), std::size(kEnglish));
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(ids[i], kEnglish[i].id);
    SelectLanguage(9);
}

} // namespace
