/*
 * Turns a version block, read from an ELF section or handed over as bytes, into fixed numbers and
 * twelve strings. Both Create forms end in CreateFromBlock, which parses the block, copies the
 * numbers, picks one translation and looks up each string under that translation's prefix. The
 * free functions below make that choice and build the prefix.
 */
#include "app/CFileVersionInfo.h"

#include "app/elf_section.h"
#include "app/user_language.h"
#include "base/text.h"

#include <cstdio>
#include <cstring>

CFileVersionInfo::CFileVersionInfo() {
    // A virtual call made during construction runs this class's own Reset, even when a derived
    // class overrides it.
    Reset();
}

void CFileVersionInfo::Reset() {
    m_FileInfo = VS_FIXEDFILEINFO{};
    for (std::u16string* s :
         {&m_strCompanyName, &m_strFileDescription, &m_strFileVersion, &m_strInternalName,
          &m_strLegalCopyright, &m_strOriginalFileName, &m_strProductName, &m_strProductVersion,
          &m_strComments, &m_strLegalTrademarks, &m_strPrivateBuild, &m_strSpecialBuild})
        s->clear();
}

bool CFileVersionInfo::Create(const std::string& path) {
    return Create(path, UserDefaultLangID());
}

bool CFileVersionInfo::Create(const std::string& path, uint16_t userLanguage) {
    Reset();
    std::vector<uint8_t> block;
    if (!ReadElfSection(path, kVersionSectionName, kMaxVersionBlockSize, block))
        return false;
    return CreateFromBlock(block, userLanguage);
}

bool CFileVersionInfo::CreateFromBlock(std::span<const uint8_t> bytes, uint16_t userLanguage) {
    // Needed here too, since callers may pass bytes directly; a block that fails to parse then
    // leaves no values from an earlier one.
    Reset();
    VERSION_BLOCK block;
    if (!ParseVersionBlock(bytes, block))
        return false;
    // A fixed part of any other size is skipped, so the numbers stay zero while the strings are
    // still read.
    if (block.fixedInfo.size() == sizeof m_FileInfo) {
        // Stored little-endian, as this machine keeps it.
        std::memcpy(&m_FileInfo, block.fixedInfo.data(), sizeof m_FileInfo);
    }

    // A block without translations has no string table to choose; its numbers still count.
    VERSION_TRANSLATION chosen{};
    if (!ChooseTranslation(userLanguage, block.translations, chosen))
        return true;
    const std::u16string prefix = StringFileInfoPrefix(chosen);
    const std::pair<const char16_t*, std::u16string*> keys[] = {
        {u"CompanyName", &m_strCompanyName},
        {u"FileDescription", &m_strFileDescription},
        {u"FileVersion", &m_strFileVersion},
        {u"InternalName", &m_strInternalName},
        {u"LegalCopyright", &m_strLegalCopyright},
        {u"OriginalFileName", &m_strOriginalFileName},
        {u"ProductName", &m_strProductName},
        {u"ProductVersion", &m_strProductVersion},
        {u"Comments", &m_strComments},
        {u"LegalTrademarks", &m_strLegalTrademarks},
        {u"PrivateBuild", &m_strPrivateBuild},
        {u"SpecialBuild", &m_strSpecialBuild},
    };
    for (const auto& [name, member] : keys) {
        // One missing string does not fail the whole read.
        if (!QueryVersionString(block, prefix + name, *member))
            member->clear();
    }
    return true;
}

bool FindTranslation(uint16_t language, std::span<const VERSION_TRANSLATION> table, VERSION_TRANSLATION& out,
                     bool allowPrimaryMatch) {
    for (const VERSION_TRANSLATION& t : table) {
        if (t.wLanguage == language) {
            out = t;
            return true;
        }
    }
    if (!allowPrimaryMatch)
        return false;
    // Runs only after the whole table had no exact match, so a later exact entry beats an earlier
    // related one. For 0x0409, an entry 0x0809 matches here, as both end in 0x09.
    for (const VERSION_TRANSLATION& t : table) {
        if ((t.wLanguage & 0xFF) == (language & 0xFF)) {
            out = t;
            return true;
        }
    }
    return false;
}

bool ChooseTranslation(uint16_t userLanguage, std::span<const VERSION_TRANSLATION> table,
                       VERSION_TRANSLATION& out) {
    if (table.empty())
        return false;
    // A failed attempt leaves `out` untouched. With user language 0x0407 and entries 0x0411 and
    // 0x0809, the first three attempts fail and the last picks 0x0809.
    if (FindTranslation(userLanguage, table, out, false) || FindTranslation(userLanguage, table, out, true) ||
        FindTranslation(0, table, out, true) || FindTranslation(9, table, out, true))
        return true;
    out = table.front();
    return true;
}

std::u16string StringFileInfoPrefix(const VERSION_TRANSLATION& entry) {
    // Room for eight hex digits and the terminator: 0x0409 with 0x04B0 gives "040904B0".
    char hex[9];
    std::snprintf(hex, sizeof hex, "%04X%04X", entry.wLanguage, entry.wCodePage);
    return u"\\StringFileInfo\\" + AsciiToUtf16(hex) + u"\\";
}
