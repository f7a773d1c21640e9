/*
 * Turns text into UTF-8 and escapes it byte by byte, so one non-ASCII character becomes several
 * escapes.
 */
#include "web/form_encoding.h"

#include "base/text.h"

namespace {

bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

} // namespace

std::u16string FormEncode(std::u16string_view value) {
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    std::u16string out;
    for (const char byte : Utf16ToUtf8(value)) {
        // Where char is signed, bytes from 0x80 up are negative and would index before kHex.
        const auto c = static_cast<unsigned char>(byte);
        if (IsUnreserved(c)) {
            out.push_back(c);
        } else {
            out.push_back(u'%');
            // High nibble first: 0xC3 gives "%C3".
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0F]);
        }
    }
    return out;
}
