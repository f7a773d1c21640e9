/*
 * Form bodies are split at their separators first and percent-decoded afterwards, piece by piece,
 * while Base64 text is built three bytes at a time with the remainder padded.
 */
#include "cgi_text.h"

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Decodes in one pass, so "%2B" becomes a plus sign that is not turned into a space afterwards. A
// "%" with fewer than two characters behind it is copied as it stands.
std::string FormDecode(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out.push_back(' ');
        } else if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
                   HexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

} // namespace

std::map<std::string, std::string> ParseForm(std::string_view body) {
    std::map<std::string, std::string> form;
    size_t start = 0;
    // An empty body, or one that ends in "&", gives one empty pair, which is skipped. "a=1&&b"
    // yields a = "1" and b = "".
    while (start <= body.size()) {
        size_t end = body.find('&', start);
        if (end == std::string_view::npos)
            end = body.size();
        const std::string_view pair = body.substr(start, end - start);
        if (!pair.empty()) {
            const size_t equals = pair.find('=');
            // emplace leaves an existing entry alone, which is what makes the first occurrence
            // win. Decoding after the split keeps an encoded "&" or "=" inside its name or value.
            form.emplace(FormDecode(pair.substr(0, equals)), equals == std::string_view::npos
                                                                 ? std::string()
                                                                 : FormDecode(pair.substr(equals + 1)));
        }
        start = end + 1;
    }
    return form;
}

std::string Base64Encode(std::string_view bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        // The casts stop a signed char above 0x7F from spreading its sign bits over the other
        // bytes. "Man" is 0x4D614E... no further masking is needed for the top six bits, since v
        // stays below 2^24.
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                           static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], kAlphabet[v & 63]};
    }
    // One byte left gives two characters and "==", two give three and "=": "M" becomes "TQ==" and
    // "Ma" becomes "TWE=".
    if (i + 1 == bytes.size()) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
        const unsigned v =
            static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], '='};
    }
    return out;
}
