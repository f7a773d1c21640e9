/*
 * Derives a LANGID from the environment's locale variables. The first variable with a value
 * supplies a locale name, which is cut into language and territory and looked up in two constant
 * tables. The language must be listed, while an unlisted territory merely falls back to
 * sublanguage 1.
 */
#include "app/user_language.h"

#include <cstdlib>
#include <string>

namespace {

struct LANGUAGE_NAME {
    std::string_view language;
    uint16_t primary;
};

// The languages of the string tables and of the known language codes.
constexpr LANGUAGE_NAME kLanguages[] = {
    {"ar", 0x01}, {"zh", 0x04}, {"cs", 0x05}, {"de", 0x07}, {"el", 0x08}, {"en", 0x09}, {"es", 0x0A},
    {"fr", 0x0C}, {"it", 0x10}, {"ja", 0x11}, {"ko", 0x12}, {"nl", 0x13}, {"pl", 0x15}, {"pt", 0x16},
    {"ru", 0x19}, {"th", 0x1E}, {"tr", 0x1F}, {"vi", 0x2A}, {"hi", 0x39},
};

struct TERRITORY {
    std::string_view language;
    std::string_view territory;
    uint16_t sublanguage;
};

// Territories whose sublanguage is not 1.
constexpr TERRITORY kTerritories[] = {
    {"zh", "CN", 2}, {"zh", "HK", 3}, {"zh", "SG", 4}, {"zh", "MO", 5}, {"de", "CH", 2}, {"de", "AT", 3},
    {"de", "LU", 4}, {"de", "LI", 5}, {"en", "GB", 2}, {"en", "AU", 3}, {"en", "CA", 4}, {"en", "NZ", 5},
    {"en", "IE", 6}, {"es", "MX", 2}, {"es", "ES", 3}, {"fr", "BE", 2}, {"fr", "CA", 3}, {"fr", "CH", 4},
    {"fr", "LU", 5}, {"it", "CH", 2}, {"nl", "BE", 2}, {"pt", "PT", 2},
};

// Changes ASCII letters only, so the result does not depend on the C locale in force.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

} // namespace

uint16_t LangIdFromLocaleName(std::string_view name) {
    // Drops the codeset and modifier: "de_CH.UTF-8" becomes "de_CH".
    name = name.substr(0, name.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX")
        return 0x0409;
    const size_t split = name.find_first_of("_-");
    const std::string language = Lower(name.substr(0, split));
    // The npos test is needed because npos + 1 wraps to 0, which would take the whole name as the
    // territory.
    const std::string territory =
        split == std::string_view::npos ? std::string() : Upper(name.substr(split + 1));
    for (const LANGUAGE_NAME& l : kLanguages) {
        if (l.language != language)
            continue;
        uint16_t sublanguage = 1;
        for (const TERRITORY& t : kTerritories) {
            if (t.language == language && t.territory == territory)
                sublanguage = t.sublanguage;
        }
        // The sublanguage sits above the ten bits of the primary language: "de_CH" gives (2 << 10)
        // | 0x07 = 0x0807.
        return static_cast<uint16_t>((sublanguage << 10) | l.primary);
    }
    return 0;
}

uint16_t UserDefaultLangID() {
    for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // A variable set to the empty text counts as unset, and the next one is tried.
        if (value == nullptr || *value == '\0')
            continue;
        const std::string_view text(value);
        // The first variable with a value decides, even when its language is unknown and the
        // result is 0. Of a list such as "de:en" only "de" is used.
        return LangIdFromLocaleName(text.substr(0, text.find(':')));
    }
    return 0x0409;
}
