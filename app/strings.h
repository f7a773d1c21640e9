// User-interface strings: thirteen tables compiled in from resources/strings/, and the current
// language of the calling thread.
#pragma once

#include "app/string_ids.h"

#include <cstdint>
#include <string>
#include <vector>

// Maps a language code (a primary language number or a full LANGID) to its LANGID and makes it
// the calling thread's language. Unknown codes give English, 0x0409.
void SelectLanguage(int32_t code);
// Sets the calling thread's language directly from its primary language and sublanguage.
void ApplyThreadLanguage(uint16_t primary, uint16_t sublanguage);
// The calling thread's current LANGID (0x0409 until something else is selected).
uint16_t CurrentLanguage();
// The LANGID that SelectLanguage applies for a code.
uint16_t LanguageIdForCode(int32_t code);

// Loads a string by id from the table of the calling thread's language; a LANGID without a table
// falls back to English. Unknown ids give the empty text.
std::u16string UiString(uint16_t id);
// The ids of the table that UiString uses on the calling thread, in ascending order.
std::vector<uint16_t> StringIds();
