// The compiled-in string tables, generated at build time from resources/strings/<LCID>.json.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

struct STRING_ENTRY {
    uint16_t id;
    std::u16string_view text;
};

// One language's table; entries are sorted by id and every table holds the same ids.
struct STRING_TABLE {
    uint16_t langId;
    std::span<const STRING_ENTRY> entries;
};

std::span<const STRING_TABLE> StringTables();
