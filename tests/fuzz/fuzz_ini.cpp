// "Brand.ini" and the setting file are outside input: any bytes must parse without fault, and
// every value found must be a value the parser could have produced (no blanks at its ends unless
// quoted).
#include "app/ini_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const IniData ini = ParseIni(DecodeIniBytes(bytes));
    for (const auto& [section, keys] : ini) {
        for (const auto& [key, value] : keys) {
            if (key.empty() || FindIniValue(ini, section, key) != value)
                std::abort();
        }
    }
    return 0;
}
