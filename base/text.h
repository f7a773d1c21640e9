// Text helpers shared by the engine: UTF-8 <-> UTF-16 and the number rules of the protocol.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Decodes UTF-8 bytes to UTF-16. Invalid or truncated sequences, overlong forms, surrogates and
// code points above U+10FFFF each become U+FFFD; decoding never fails.
std::u16string Utf8ToUtf16(std::string_view bytes);

// Encodes UTF-16 as UTF-8. An unpaired surrogate is encoded as U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// The leading-number rule: skip leading white space, take an optional sign and the decimal digits
// that follow, stop at the first other character. No digits give 0. The result saturates at the
// int32 range instead of overflowing.
int32_t LeadingNumber(std::string_view text);
int32_t LeadingNumber(std::u16string_view text);

// Splits at every '.', skipping empty parts (so leading, trailing and doubled dots give no part).
std::vector<std::string_view> SplitDots(std::string_view text);
std::vector<std::u16string_view> SplitDots(std::u16string_view text);

// ASCII-only conveniences for dotted addresses and fixed protocol texts.
std::u16string AsciiToUtf16(std::string_view ascii);
