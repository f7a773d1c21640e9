#include "app/strings.h"

#include "app/string_tables.h"

#include <algorithm>

namespace {

constexpr uint16_t kEnglish = 0x0409;

// Each thread has its own language, as a thread's user-interface language does on the desktop:
// a switch on the user-interface thread never changes what a worker loads.
thread_local uint16_t t_language = kEnglish;

struct CODE_MAPPING {
    int32_t code;
    uint16_t primary;
    uint16_t sublanguage;
};

// The codes of the language menu and start-up, plus a few more that the program has always
// accepted. 2070 is deliberately Portuguese with sublanguage 1 (0x0416), the Brazilian table.
constexpr CODE_MAPPING kCodes[] = {
    {5, 5, 1},     {7, 7, 1},     {8, 8, 1},     {9, 9, 1},    {10, 10, 1},   {16, 16, 1},  {17, 17, 1},
    {18, 18, 1},   {19, 19, 1},   {21, 21, 1},   {25, 25, 1},  {30, 30, 1},   {31, 31, 1},  {1028, 4, 1},
    {1036, 12, 1}, {1066, 42, 1}, {1081, 57, 1}, {2052, 4, 2}, {2070, 22, 1}, {5121, 1, 1},
};

constexpr CODE_MAPPING kEnglishMapping{9, 9, 1};

uint16_t MakeLangId(uint16_t primary, uint16_t sublanguage) {
    return static_cast<uint16_t>((sublanguage << 10) | primary);
}

const CODE_MAPPING& MappingFor(int32_t code) {
    for (const CODE_MAPPING& m : kCodes) {
        if (m.code == code)
            return m;
    }
    return kEnglishMapping;
}

const STRING_TABLE* TableFor(uint16_t langId) {
    const std::span<const STRING_TABLE> tables = StringTables();
    const STRING_TABLE* english = nullptr;
    for (const STRING_TABLE& t : tables) {
        if (t.langId == langId)
            return &t;
        if (t.langId == kEnglish)
            english = &t;
    }
    return english;
}

} // namespace

void SelectLanguage(int32_t code) {
    const CODE_MAPPING& m = MappingFor(code);
    ApplyThreadLanguage(m.primary, m.sublanguage);
}

void ApplyThreadLanguage(uint16_t primary, uint16_t sublanguage) {
    t_language = MakeLangId(primary, sublanguage);
}

uint16_t CurrentLanguage() {
    return t_language;
}

uint16_t LanguageIdForCode(int32_t code) {
    const CODE_MAPPING& m = MappingFor(code);
    return MakeLangId(m.primary, m.sublanguage);
}

std::u16string UiString(uint16_t id) {
    const STRING_TABLE* table = TableFor(t_language);
    if (table == nullptr)
        return {};
    const auto it = std::lower_bound(table->entries.begin(), table->entries.end(), id,
                                     [](const STRING_ENTRY& e, uint16_t wanted) { return e.id < wanted; });
    if (it == table->entries.end() || it->id != id)
        return {};
    return std::u16string(it->text);
}

std::vector<uint16_t> StringIds() {
    std::vector<uint16_t> ids;
    if (const STRING_TABLE* table = TableFor(t_language)) {
        for (const STRING_ENTRY& e : table->entries)
            ids.push_back(e.id);
    }
    return ids;
}
