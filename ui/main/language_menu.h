// The items of Option > Language: each language named in its own script, whatever the current
// language, with the command id and the language code the item applies.
#pragma once

#include <array>
#include <cstdint>

struct LANGUAGE_ITEM {
    int commandId;
    const char16_t* caption;
    int32_t code;
};

// In menu order.
inline constexpr std::array<LANGUAGE_ITEM, 12> kLanguageItems{{
    {32775, u"English", 9},
    {32776, u"繁體中文", 1028},
    {32778, u"日本語", 17},
    {32779, u"Deutsch", 7},
    {32780, u"Nederlands", 19},
    {32781, u"Português", 2070},
    {32782, u"Français", 1036},
    {32784, u"Italiano", 16},
    {32785, u"Polski", 21},
    {32789, u"Español", 10},
    {32792, u"简体中文", 2052},
    {32791, u"ภาษาไทย", 30},
}};
