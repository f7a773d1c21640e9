// The items of Option > Language: each language named in its own script, whatever the current
// language, with the language code the item applies.
#pragma once

#include <array>
#include <cstdint>

struct LANGUAGE_ITEM {
    const char16_t* caption;
    int32_t code;
};

// In menu order.
inline constexpr std::array<LANGUAGE_ITEM, 12> kLanguageItems{{
    {u"English", 9},
    {u"繁體中文", 1028},
    {u"日本語", 17},
    {u"Deutsch", 7},
    {u"Nederlands", 19},
    {u"Português", 2070},
    {u"Français", 1036},
    {u"Italiano", 16},
    {u"Polski", 21},
    {u"Español", 10},
    {u"简体中文", 2052},
    {u"ภาษาไทย", 30},
}};
