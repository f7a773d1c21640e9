// The user's language as a LANGID, taken from the locale settings of the environment. It picks the
// translation of a version block.
#pragma once

#include <cstdint>
#include <string_view>

// A locale name such as "de_CH.UTF-8", "pt_BR", "zh-TW" or "fr" to a LANGID: the language gives the
// primary language, the territory the sublanguage where one is known (otherwise sublanguage 1).
// "C" and "POSIX" give English (0x0409); a language not in the mapping gives 0 (neutral).
uint16_t LangIdFromLocaleName(std::string_view name);

// From the first set of LANGUAGE (its first entry), LC_ALL, LC_MESSAGES and LANG; English when
// none is set.
uint16_t UserDefaultLangID();
