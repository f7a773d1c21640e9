/*
 * Masks a copy of the text one UTF-16 unit at a time, keeping its length, then converts it to
 * UTF-8.
 */
#include "cli/printable.h"

#include "base/text.h"

namespace {

bool Hidden(char16_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

} // namespace

std::string Printable(const std::u16string& text) {
    std::u16string shown = text;
    for (auto& c : shown)
        if (Hidden(c))
            c = u'?';
    return Utf16ToUtf8(shown);
}
