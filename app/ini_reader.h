// Reading INI files ("Brand.ini", the machine-wide setting file) by the rules of Windows profile
// files for plain "key=value" lines:
// - section and key names compare without regard to case (ASCII letters);
// - leading white space of a line is skipped; a line starting with ';' is a comment;
// - "[name]" opens a section (the name trimmed); only the first section of a name is read, and
//   within it the first line of a key wins;
// - spaces and tabs around the key and the value are dropped, then one pair of matching quotes
//   ('...' or "...") around the whole value is removed, keeping what is inside as it is;
// - a line without '=' or with an empty key is ignored; there are no inline comments.
// Lines before the first section header belong to the section with the empty name.
// Files are UTF-8 (a byte-order mark is skipped) or UTF-16LE with its byte-order mark, as Windows
// editors save "Unicode" files.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

// Section name (folded) -> key name (folded) -> value.
using IniData = std::map<std::u16string, std::map<std::u16string, std::u16string>>;

// An INI file is a few lines; reading stops here so that a huge or binary file costs little.
inline constexpr size_t kMaxIniFileBytes = 1024 * 1024;

// File bytes to text: byte-order mark handling and UTF-8 decoding with replacement.
std::u16string DecodeIniBytes(std::string_view bytes);

IniData ParseIni(std::u16string_view text);

// Reads and parses the file (at most kMaxIniFileBytes of it). False when it cannot be read.
bool LoadIniFile(const std::string& path, IniData& out);

// The value of a key, or nothing when the section or the key is missing.
std::optional<std::u16string> FindIniValue(const IniData& ini, std::u16string_view section,
                                           std::u16string_view key);
