// Device texts are untrusted bytes: decoding must never fail and must round-trip valid text.
#include "base/text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::u16string text = Utf8ToUtf16(bytes);
    if (Utf8ToUtf16(Utf16ToUtf8(text)) != text)
        std::abort();
    (void)LeadingNumber(bytes);
    (void)SplitDots(bytes);
    return 0;
}
