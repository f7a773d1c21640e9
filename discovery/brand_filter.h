// Case-insensitive text matching as the search's brand filter needs it: a case-insensitive strstr
// on UTF-16 text.
#pragma once

#include <string>
#include <string_view>

// Simple (one code unit to one code unit) lower-case mapping for the letters of Basic Latin,
// Latin-1, Latin Extended-A and Additional, Greek, Cyrillic and the full-width Latin forms. Other
// code units, surrogates included, map to themselves.
char16_t FoldCase(char16_t c);
std::u16string FoldCase(std::u16string_view text);

// True when `needle` occurs in `text`, case-insensitively. An empty needle occurs nowhere: an empty
// brand string (a blank key of the brand file, say) must not let every device through.
bool ContainsNoCase(std::u16string_view text, std::u16string_view needle);
