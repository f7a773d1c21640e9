/*
 * Converts between UTF-8 and UTF-16 and reads numbers and dotted parts out of text. The two
 * converters work one code point at a time and put U+FFFD in place of what they cannot convert, so
 * neither reports an error. The number and dot rules are each written once as a template, and the
 * public overloads apply them to narrow and UTF-16 text alike. Nothing here keeps state between
 * calls.
 */
#include "base/text.h"

#include <limits>

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Code points from 0x10000 up become a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose upper
// bits 0x3D give 0xD83D and lower ten bits 0x200 give 0xDE00.
void AppendCodePoint(std::u16string& out, uint32_t cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

template <typename Char> bool IsSpace(Char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// " -12abc" gives -12. "- 5" gives 0, since no space is skipped after the sign.
template <typename Char> int32_t LeadingNumberImpl(std::basic_string_view<Char> text) {
    size_t i = 0;
    while (i < text.size() && IsSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int64_t value = 0;
    // One above the int32 maximum, so that -2147483648 can still be reached; a positive value is
    // cut to 2147483647 at the end.
    constexpr int64_t kLimit = static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Cutting at each digit keeps the next multiplication far inside int64, however many
        // digits follow.
        if (value > kLimit)
            value = kLimit;
    }
    if (negative)
        return static_cast<int32_t>(
            -value < std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::min() : -value);
    return static_cast<int32_t>(
        value > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : value);
}

// "192..5." gives "192" and "5". The parts are views into `text`, so its characters must outlive
// them.
template <typename Char>
std::vector<std::basic_string_view<Char>> SplitDotsImpl(std::basic_string_view<Char> text) {
    std::vector<std::basic_string_view<Char>> parts;
    size_t start = 0;
    // With `start` at the end, the search finds nothing, no part is added and `start` moves past
    // the end, which ends the loop.
    while (start <= text.size()) {
        size_t dot = text.find(Char('.'), start);
        if (dot == std::basic_string_view<Char>::npos)
            dot = text.size();
        if (dot > start)
            parts.push_back(text.substr(start, dot - start));
        start = dot + 1;
    }
    return parts;
}

} // namespace

std::u16string Utf8ToUtf16(std::string_view bytes) {
    std::u16string out;
    // Enough for any input: no sequence gives more UTF-16 units than it has bytes.
    out.reserve(bytes.size());
    size_t i = 0;
    const size_t n = bytes.size();
    while (i < n) {
        const auto b0 = static_cast<uint8_t>(bytes[i]);
        if (b0 < 0x80) {
            out.push_back(b0);
            ++i;
            continue;
        }
        int extra;
        uint32_t cp;
        uint32_t min;
        // The lead byte sets how many continuation bytes follow and the smallest value that needs
        // this length. C0 80 decodes to 0, below 0x80, and is refused as overlong.
        if ((b0 & 0xE0) == 0xC0) {
            extra = 1, cp = b0 & 0x1F, min = 0x80;
        } else if ((b0 & 0xF0) == 0xE0) {
            extra = 2, cp = b0 & 0x0F, min = 0x800;
        } else if ((b0 & 0xF8) == 0xF0) {
            extra = 3, cp = b0 & 0x07, min = 0x10000;
        } else {
            // A stray continuation byte, or a lead byte from F8 up, is replaced on its own.
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        size_t j = i + 1;
        int got = 0;
        // E2 82 AC starts with 2, then becomes 0x82 and finally 0x20AC, the euro sign.
        while (got < extra && j < n && (static_cast<uint8_t>(bytes[j]) & 0xC0) == 0x80) {
            cp = (cp << 6) | (static_cast<uint8_t>(bytes[j]) & 0x3F);
            ++j;
            ++got;
        }
        // A broken sequence is replaced once and decoding resumes at the first byte that was not
        // a continuation of it.
        if (got < extra || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            out.push_back(kReplacement);
        else
            AppendCodePoint(out, cp);
        i = j;
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    // Only a starting size: one unit can need three bytes.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t cp = text[i];
        // The length is tested before the next unit is read, so a high surrogate at the end counts
        // as unpaired. A valid pair uses up both units; after an unpaired one, the next unit is
        // read on its own.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = kReplacement;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

int32_t LeadingNumber(std::string_view text) {
    return LeadingNumberImpl(text);
}
int32_t LeadingNumber(std::u16string_view text) {
    return LeadingNumberImpl(text);
}

std::vector<std::string_view> SplitDots(std::string_view text) {
    return SplitDotsImpl(text);
}
std::vector<std::u16string_view> SplitDots(std::u16string_view text) {
    return SplitDotsImpl(text);
}

// Widens each char without decoding, so bytes above 0x7F would not become the characters they
// encode; Utf8ToUtf16 is for such text.
std::u16string AsciiToUtf16(std::string_view ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}
