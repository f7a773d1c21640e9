/*
 * Turns the raw bytes of an INI file into nested maps and looks values up in them. LoadIniFile
 * passes the bytes through DecodeIniBytes and ParseIni; FindIniValue searches the result. Names
 * are folded both when stored and when looked up, so a map filled in another way must hold folded
 * names too.
 */
#include "app/ini_reader.h"

#include "app/file_read.h"
#include "base/text.h"

namespace {

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}

std::u16string_view Trim(std::u16string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

std::u16string Fold(std::u16string_view s) {
    std::u16string out(s);
    for (char16_t& c : out) {
        // Changes just A to Z, so the result does not depend on the locale; other letters must
        // match exactly.
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    }
    return out;
}

std::u16string_view Unquote(std::u16string_view v) {
    // The length test keeps a lone quote from counting as its own partner. One pair goes: "'a'"
    // gives 'a'.
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

} // namespace

std::u16string DecodeIniBytes(std::string_view bytes) {
    if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFF &&
        static_cast<uint8_t>(bytes[1]) == 0xFE) {
        std::u16string text;
        text.reserve(bytes.size() / 2);
        // Starts after the two mark bytes, low byte first: 41 00 gives 0x0041. An odd last byte is
        // dropped.
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            text.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) |
                                                 (static_cast<uint8_t>(bytes[i + 1]) << 8)));
        }
        return text;
    }
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    return Utf8ToUtf16(bytes);
}

IniData ParseIni(std::u16string_view text) {
    IniData ini;
    // The section that lines are read into; null while inside a repeated section, which is skipped.
    std::map<std::u16string, std::u16string>* current = &ini[std::u16string()];
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of(u"\r\n", pos);
        if (end == std::u16string_view::npos)
            end = text.size();
        std::u16string_view line = text.substr(pos, end - pos);
        // For CR LF this leaves an empty line between the two characters, which is skipped below.
        pos = end + 1;

        while (!line.empty() && IsBlank(line.front()))
            line.remove_prefix(1);
        if (line.empty() || line.front() == u';')
            continue;
        if (line.front() == u'[') {
            const size_t close = line.rfind(u']');
            if (close == std::u16string_view::npos)
                continue;
            // In "[name]" the closing bracket is at 5, so four characters are taken. "[]" names
            // the section made at the start and so counts as a repeat.
            auto [it, inserted] = ini.try_emplace(Fold(Trim(line.substr(1, close - 1))));
            current = inserted ? &it->second : nullptr;
            continue;
        }
        if (current == nullptr)
            continue;
        const size_t eq = line.find(u'=');
        if (eq == std::u16string_view::npos)
            continue;
        const std::u16string_view key = Trim(line.substr(0, eq));
        if (key.empty())
            continue;
        // try_emplace leaves an existing key alone, which is how the first line wins.
        current->try_emplace(Fold(key), Unquote(Trim(line.substr(eq + 1))));
    }
    return ini;
}

bool LoadIniFile(const std::string& path, IniData& out) {
    std::string bytes;
    // On failure `out` keeps what it held before.
    if (!ReadRegularFile(path, kMaxIniFileBytes, bytes))
        return false;
    out = ParseIni(DecodeIniBytes(bytes));
    return true;
}

std::optional<std::u16string> FindIniValue(const IniData& ini, std::u16string_view section,
                                           std::u16string_view key) {
    const auto s = ini.find(Fold(section));
    if (s == ini.end())
        return std::nullopt;
    const auto k = s->second.find(Fold(key));
    if (k == s->second.end())
        return std::nullopt;
    return k->second;
}
