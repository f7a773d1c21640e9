// Reads an executable's embedded version block: its fixed version numbers and its twelve standard
// strings, taken from the string table of the translation that best fits the user's language.
#pragma once

#include "app/version_block.h"

#include <cstdint>
#include <span>
#include <string>

class CFileVersionInfo {
public:
    CFileVersionInfo();
    virtual ~CFileVersionInfo() = default;

    // Zeroes m_FileInfo and empties the twelve strings.
    virtual void Reset();

    // Reads the version block of the file at `path`; true when it was read. Strings the block
    // lacks stay empty. The user's language comes from the environment (UserDefaultLangID).
    bool Create(const std::string& path);
    bool Create(const std::string& path, uint16_t userLanguage);
    // The same from the bytes of a block.
    bool CreateFromBlock(std::span<const uint8_t> block, uint16_t userLanguage);

    std::u16string GetSpecialBuild() const { return m_strSpecialBuild; }

    VS_FIXEDFILEINFO m_FileInfo{};
    std::u16string m_strCompanyName;
    std::u16string m_strFileDescription;
    std::u16string m_strFileVersion;
    std::u16string m_strInternalName;
    std::u16string m_strLegalCopyright;
    std::u16string m_strOriginalFileName;
    std::u16string m_strProductName;
    std::u16string m_strProductVersion;
    std::u16string m_strComments;
    std::u16string m_strLegalTrademarks;
    std::u16string m_strPrivateBuild;
    std::u16string m_strSpecialBuild;
};

// The first entry whose language equals `language`; failing that, when allowed, the first whose
// primary language (low eight bits) agrees. False when neither finds one.
bool FindTranslation(uint16_t language, std::span<const VERSION_TRANSLATION> table, VERSION_TRANSLATION& out,
                     bool allowPrimaryMatch);

// The translation whose strings are read: the user's language exactly, then by primary language,
// then neutral (0), then English (9) by primary language, then the first entry. False only for an
// empty table.
bool ChooseTranslation(uint16_t userLanguage, std::span<const VERSION_TRANSLATION> table,
                       VERSION_TRANSLATION& out);

// "\StringFileInfo\%04X%04X\" for the entry's language and code page.
std::u16string StringFileInfoPrefix(const VERSION_TRANSLATION& entry);
