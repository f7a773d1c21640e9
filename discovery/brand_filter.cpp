#include "discovery/brand_filter.h"

namespace {

bool In(char16_t c, char16_t first, char16_t last) {
    return c >= first && c <= last;
}

// Blocks where upper and lower case alternate, the upper-case letter on the even code point.
bool EvenUpper(char16_t c) {
    return In(c, 0x0100, 0x012F) || In(c, 0x0132, 0x0137) || In(c, 0x014A, 0x0177) || In(c, 0x0460, 0x0481) ||
           In(c, 0x048A, 0x04BF) || In(c, 0x04D0, 0x052F) || In(c, 0x1E00, 0x1E95) || In(c, 0x1EA0, 0x1EFF);
}

// The same with the upper-case letter on the odd code point.
bool OddUpper(char16_t c) {
    return In(c, 0x0139, 0x0148) || In(c, 0x0179, 0x017E) || In(c, 0x04C1, 0x04CE);
}

} // namespace

char16_t FoldCase(char16_t c) {
    if (c < 0x80)
        return In(c, u'A', u'Z') ? static_cast<char16_t>(c + 0x20) : c;
    if (In(c, 0x00C0, 0x00DE) && c != 0x00D7)
        return static_cast<char16_t>(c + 0x20);
    if (EvenUpper(c))
        return (c % 2 == 0) ? static_cast<char16_t>(c + 1) : c;
    if (OddUpper(c))
        return (c % 2 == 1) ? static_cast<char16_t>(c + 1) : c;
    switch (c) {
    case 0x0130: // capital I with dot above
        return u'i';
    case 0x0178: // capital Y with diaeresis, whose small form sits in Latin-1
        return 0x00FF;
    case 0x0386:
        return 0x03AC;
    case 0x038C:
        return 0x03CC;
    default:
        break;
    }
    if (In(c, 0x0388, 0x038A))
        return static_cast<char16_t>(c + 0x25);
    if (In(c, 0x038E, 0x038F))
        return static_cast<char16_t>(c + 0x3F);
    if ((In(c, 0x0391, 0x03AB) && c != 0x03A2) || In(c, 0x0410, 0x042F) || In(c, 0xFF21, 0xFF3A))
        return static_cast<char16_t>(c + 0x20);
    if (In(c, 0x0400, 0x040F))
        return static_cast<char16_t>(c + 0x50);
    return c;
}

std::u16string FoldCase(std::u16string_view text) {
    std::u16string folded(text);
    for (auto& c : folded)
        c = FoldCase(c);
    return folded;
}

bool ContainsNoCase(std::u16string_view text, std::u16string_view needle) {
    if (needle.empty())
        return false;
    return FoldCase(text).find(FoldCase(needle)) != std::u16string::npos;
}
