#include "cli/printable.h"

#include "base/text.h"

std::string Printable(const std::u16string& text) {
    std::u16string shown = text;
    for (auto& c : shown)
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
            c = u'?';
    return Utf16ToUtf8(shown);
}
