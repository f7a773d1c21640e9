// The version block: how the build embeds it, how CFileVersionInfo finds it in an ELF file and
// picks a translation, and the About box's version line.
#include "app/CFileVersionInfo.h"
#include "app/about_text.h"
#include "app/elf_section.h"
#include "app/user_language.h"
#include "app/version_block.h"
#include "base/text.h"
#include "elf_image.h"
#include "temp_folder.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Builds version blocks and small ELF images in memory, writes the images to temporary folders and
// reads them back through the layers: block parser, section reader, CFileVersionInfo and the About
// line. The helpers form a chain in which fixed numbers go into a block, the block into an image
// and the image into a file. Cases for broken input start from a good block or image and change
// one place, so their offsets depend on the layout the helpers produce. The locale tests change
// the process environment; their fixture clears the variables first and puts them back afterwards.
VS_FIXEDFILEINFO FixedInfo(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
    VS_FIXEDFILEINFO f{};
    f.dwSignature = kFixedFileInfoSignature;
    f.dwStrucVersion = 0x00010000;
    f.dwFileVersionMS = static_cast<uint32_t>(a) << 16 | b;
    f.dwFileVersionLS = static_cast<uint32_t>(c) << 16 | d;
    return f;
}

// A block whose string tables each name their translation in CompanyName, so a test sees which
// table was chosen.
std::vector<uint8_t> MakeBlock(const std::vector<VERSION_TRANSLATION>& translations,
                               std::optional<VS_FIXEDFILEINFO> fixed = FixedInfo(1, 0, 0, 10),
                               const std::u16string& specialBuild = u"") {
    std::vector<std::u16string> keys;
    for (const VERSION_TRANSLATION& t : translations) {
        // Eight digits and a closing zero, which emplace_back needs to find the end of the key.
        char16_t key[9] = {};
        const char* hex = "0123456789ABCDEF";
        // The language goes in the upper half and the code page in the lower: {0x0407, 1252} gives
        // 0x040704E4, since 1252 is 0x04E4. The loop takes the digits from the top, shifting by 28
        // first and by 0 last.
        const uint32_t v = static_cast<uint32_t>(t.wLanguage) << 16 | t.wCodePage;
        for (int i = 0; i < 8; ++i)
            key[i] = static_cast<char16_t>(hex[(v >> (28 - 4 * i)) & 0xF]);
        keys.emplace_back(key);
    }
    std::vector<std::vector<VERSION_STRING>> strings;
    for (const std::u16string& key : keys)
        strings.push_back({{u"CompanyName", key}, {u"SpecialBuild", specialBuild}});
    // The tables are built last, when keys and strings no longer grow, so a view into their
    // elements stays valid until the block has been encoded.
    std::vector<VERSION_STRING_TABLE> tables;
    for (size_t i = 0; i < keys.size(); ++i)
        tables.push_back({keys[i], strings[i]});
    // A null pointer makes a block without fixed info; passing std::nullopt for `fixed` leads
    // here.
    const VERSION_SOURCE source{fixed ? &*fixed : nullptr, translations, tables};
    return EncodeVersionBlock(source);
}

// The version section sits between two others, so a reader has to find it by name. With the null
// section in front its header has index 2, which BrokenFilesAreRefused relies on when it computes
// offsets.
std::vector<uint8_t> MakeExecutable(const std::vector<uint8_t>& block, bool is64 = true) {
    return MakeElfImage(is64,
                        {{".text", {0xC3}}, {std::string(kVersionSectionName), block}, {".data", {1, 2}}});
}

std::string WriteFile(const TempFolder& folder, const std::string& name, const std::vector<uint8_t>& bytes) {
    // Building the string from a range keeps the zero bytes, at which a C string would end.
    return folder.Write(name, std::string(bytes.begin(), bytes.end()));
}

TEST(VersionBlock, EncodesAndParsesBackEveryPart) {
    const VS_FIXEDFILEINFO fixed = FixedInfo(1, 2, 3, 4);
    const VERSION_TRANSLATION translations[] = {{0x0409, 0x04B0}, {0x0407, 1252}};
    const VERSION_STRING strings[] = {{u"CompanyName", u"Tovanix"}, {u"Comments", u"Größe 日本"}};
    // The second translation, 0x0407 with 1252, gets no string table, so the list of translations
    // and the tables can disagree. The query for 040704E4 below depends on that.
    const VERSION_STRING_TABLE tables[] = {{u"040904B0", strings}};
    const std::vector<uint8_t> bytes = EncodeVersionBlock({&fixed, translations, tables});

    VERSION_BLOCK block;
    ASSERT_TRUE(ParseVersionBlock(bytes, block));
    ASSERT_EQ(block.fixedInfo.size(), 52u);
    // A comparison of raw bytes: the fixed part is stored as the struct lies in memory, 13 fields
    // of four bytes.
    EXPECT_EQ(std::memcmp(block.fixedInfo.data(), &fixed, 52), 0);
    ASSERT_EQ(block.translations.size(), 2u);
    EXPECT_EQ(block.translations[1].wLanguage, 0x0407);
    EXPECT_EQ(block.translations[1].wCodePage, 1252);
    std::u16string value;
    EXPECT_TRUE(QueryVersionString(block, u"\\StringFileInfo\\040904B0\\Comments", value));
    EXPECT_EQ(value, u"Größe 日本");
    // Version queries ignore the case of names.
    EXPECT_TRUE(QueryVersionString(block, u"\\stringfileinfo\\040904b0\\COMPANYNAME", value));
    EXPECT_EQ(value, u"Tovanix");
    // Four different reasons to fail: a listed translation without a table, a string the table
    // lacks, a path with one part too many, and a path without the leading backslash.
    EXPECT_FALSE(QueryVersionString(block, u"\\StringFileInfo\\040704E4\\CompanyName", value));
    EXPECT_FALSE(QueryVersionString(block, u"\\StringFileInfo\\040904B0\\ProductName", value));
    EXPECT_FALSE(QueryVersionString(block, u"\\StringFileInfo\\040904B0\\CompanyName\\x", value));
    EXPECT_FALSE(QueryVersionString(block, u"StringFileInfo\\040904B0\\CompanyName", value));

    // The section may be padded after the block.
    std::vector<uint8_t> padded = bytes;
    // The size in the block's header says where the block ends, so data longer than that is
    // accepted, while data shorter than that is refused in the test of malformed blocks.
    padded.resize(bytes.size() + 64, 0);
    EXPECT_TRUE(ParseVersionBlock(padded, block));
}

// At namespace scope, as the build's generated block is: GCC's sanitizer builds do not treat the
// address of a function's static as a constant.
constexpr VS_FIXEDFILEINFO kConstFixed{
    kFixedFileInfoSignature, 0x10000, 0x10000, 0x1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr VERSION_TRANSLATION kConstTranslations[] = {{0x0409, 0x04B0}};
constexpr VERSION_STRING kConstStrings[] = {{u"FileVersion", u"1.0.0.1"}};
constexpr VERSION_STRING_TABLE kConstTables[] = {{u"040904B0", kConstStrings}};
constexpr VERSION_SOURCE kConstSource{&kConstFixed, kConstTranslations, kConstTables};

TEST(VersionBlock, ConstantFormMatchesTheRuntimeEncoder) {
    constexpr const VERSION_SOURCE& kSource = kConstSource;
    // The size is a template argument, so both VersionBlockSize and the encoding have to work at
    // compile time. Code in either that is not constexpr stops this file from compiling.
    constexpr auto block = MakeVersionBlock<VersionBlockSize(kSource)>(kSource);
    const std::vector<uint8_t> runtime = EncodeVersionBlock(kSource);
    EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.end()), runtime);
}

TEST(VersionBlock, MalformedBlocksAreRefused) {
    const std::vector<uint8_t> good = MakeBlock({{0x0409, 0x04B0}});
    VERSION_BLOCK block;
    ASSERT_TRUE(ParseVersionBlock(good, block));

    struct CASE {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<CASE> cases = {{"empty", {}}, {"header only", {good.begin(), good.begin() + 12}}};
    cases.push_back({"one byte short", {good.begin(), good.end() - 1}});
    // Each copy differs from the good block in one byte, so the refusal can be put down to that
    // field alone.
    auto broken = [&](const char* name, size_t offset, uint8_t value) {
        std::vector<uint8_t> b = good;
        b[offset] = value;
        cases.push_back({name, b});
    };
    broken("wrong magic", 0, 'X');
    broken("wrong format", 4, 2);
    // The size is stored low byte first from offset 8, so 0xFF in its second byte makes it at
    // least 65280.
    broken("size beyond the data", 9, 0xFF);
    broken("size below the header", 8, 4);
    broken("fixed size beyond the block", 7, 0x40);
    // The count follows the 12-byte header and the 52 bytes of fixed info. It becomes 255 instead
    // of 1, and 255 translations of four bytes would take 1020 bytes.
    broken("translation count beyond the block", 12 + 52, 0xFF);
    // The sum walks through the block: header, fixed info, translation count, one translation,
    // table count. That leads to offset 72, the length of the first text. Another translation in
    // `good` or a change to the format would shift it.
    broken("text length beyond the block", 12 + 52 + 2 + 4 + 2, 0xFF);
    for (const CASE& c : cases)
        EXPECT_FALSE(ParseVersionBlock(c.bytes, block)) << c.name;
}

TEST(ElfSection, FindsTheSectionInBothClasses) {
    const std::vector<uint8_t> block = MakeBlock({{0x0409, 0x04B0}});
    for (bool is64 : {true, false}) {
        TempFolder folder;
        const std::string file = WriteFile(folder, "prog", MakeExecutable(block, is64));
        std::vector<uint8_t> found;
        ASSERT_TRUE(ReadElfSection(file, kVersionSectionName, kMaxVersionBlockSize, found)) << is64;
        EXPECT_EQ(found, block);
        // `found` still holds the version block at this point, so the read has to replace the
        // contents and not append to them.
        EXPECT_TRUE(ReadElfSection(file, ".data", 16, found));
        EXPECT_EQ(found, (std::vector<uint8_t>{1, 2}));
    }
}

TEST(ElfSection, ExtendedSectionNumbering) {
    // Files with very many sections keep the count and the name-table index in section 0.
    std::vector<uint8_t> image = MakeExecutable(MakeBlock({{0x0409, 0x04B0}}));
    const ELF_IMAGE_LAYOUT l = ElfImageLayout(true);
    // The real values are read before the header fields are overwritten, because they move into
    // section 0, whose header is the first one at shoff.
    const uint64_t shoff = GetLe(image, l.shoffField, 8);
    const uint64_t count = GetLe(image, l.shnumField, 2);
    const uint64_t names = GetLe(image, l.shstrndxField, 2);
    PutLe(image, l.shnumField, 2, 0);
    // 0xFFFF is the ELF mark for an index kept in sh_link of section 0; a count of 0 likewise
    // sends the reader to sh_size. The offsets 32 and 40 below hold for 64-bit section headers,
    // which MakeExecutable writes by default.
    PutLe(image, l.shstrndxField, 2, 0xFFFF);
    PutLe(image, shoff + 32, 8, count); // sh_size of section 0
    PutLe(image, shoff + 40, 4, names); // sh_link of section 0
    TempFolder folder;
    std::vector<uint8_t> found;
    EXPECT_TRUE(ReadElfSection(WriteFile(folder, "prog", image), kVersionSectionName, 4096, found));
}

TEST(ElfSection, BrokenFilesAreRefused) {
    const std::vector<uint8_t> block = MakeBlock({{0x0409, 0x04B0}});
    const std::vector<uint8_t> good = MakeExecutable(block);
    const ELF_IMAGE_LAYOUT l = ElfImageLayout(true);
    const uint64_t shoff = GetLe(good, l.shoffField, 8);
    const size_t versionHeader = shoff + 2 * l.sectionHeaderSize; // sections: null, .text, version

    struct CASE {
        const char* name;
        std::vector<uint8_t> image;
        size_t maxSize = kMaxVersionBlockSize;
    };
    std::vector<CASE> cases;
    auto edit = [&](const char* name, size_t offset, size_t width, uint64_t value) {
        std::vector<uint8_t> b = good;
        PutLe(b, offset, width, value);
        cases.push_back({name, b});
    };
    cases.push_back({"empty", {}});
    cases.push_back({"text file", {'h', 'e', 'l', 'l', 'o', '\n'}});
    cases.push_back({"cut after the header", {good.begin(), good.begin() + 64}});
    cases.push_back({"cut inside the section table", {good.begin(), good.end() - 10}});
    cases.push_back({"section missing", MakeElfImage(true, {{".text", {0xC3}}})});
    // The image itself is good; the limit is one byte less than the section needs.
    cases.push_back({"section larger than allowed", good, block.size() - 1});
    edit("bad magic", 1, 1, 'X');
    // Byte 5 gives the byte order, where 2 means big-endian. Byte 4 gives the class, with 1 for 32
    // bits and 2 for 64, so the 3 in the next case is neither.
    edit("big-endian", 5, 1, 2);
    edit("unknown class", 4, 1, 3);
    edit("no section table", l.shoffField, 8, 0);
    // The table would start exactly at the end of the file: the offset does not lie past the end,
    // yet not one entry fits.
    edit("section table beyond the file", l.shoffField, 8, good.size());
    // The offset is 2^64 - 9. Adding one 64-byte header wraps round to 55, which a check on the
    // sum alone would accept.
    edit("section table offset wraps around", l.shoffField, 8, ~uint64_t{0} - 8);
    // Offset 58 is the size of a section header in the table; 16 bytes cannot hold the 64 of this
    // class.
    edit("entry size too small", 58, 2, 16);
    edit("name table index out of range", l.shstrndxField, 2, 40);
    // Two bytes remain in the file from this offset, fewer than the block needs.
    edit("section contents beyond the file", versionHeader + 24, 8, good.size() - 2);
    // Offset plus this size wraps round to one less than the offset, so the sum looks as if it lay
    // inside the file.
    edit("section size wraps around", versionHeader + 32, 8, ~uint64_t{0});
    // Type 8 is SHT_NOBITS, a section such as .bss that takes up no room in the file, so its
    // offset leads to no contents of its own.
    edit("section without contents in the file", versionHeader + 4, 4, 8);
    edit("name offset beyond the name table", versionHeader, 4, 100000);
    for (const CASE& c : cases) {
        TempFolder folder;
        std::vector<uint8_t> found;
        EXPECT_FALSE(
            ReadElfSection(WriteFile(folder, "prog", c.image), kVersionSectionName, c.maxSize, found))
            << c.name;
        EXPECT_TRUE(found.empty()) << c.name;
    }

    TempFolder folder;
    std::vector<uint8_t> found;
    EXPECT_FALSE(ReadElfSection(folder.Path() + "missing", kVersionSectionName, 4096, found));
    // Linux lets a directory be opened for reading, and the failure comes with the first read, so
    // a successful open is not enough.
    EXPECT_FALSE(ReadElfSection(folder.Path(), kVersionSectionName, 4096, found)) << "a folder";
}

struct TRANSLATION_CASE {
    const char* name;
    std::vector<VERSION_TRANSLATION> table;
    uint16_t userLanguage;
    std::u16string chosenKey;
};

TEST(FileVersionInfo, ChoosesTheTranslationInOrder) {
    // The low ten bits of a language id are the primary language, so 0x0807 and 0x0407 share 0x07.
    // The rows fix the order: exact id, same primary language, neutral (primary 0, so 0x0400 too),
    // English (primary 0x09), first entry. With 0x0807 the exact entry wins although 0x0407 stands
    // before it. Rows that test a later rule must not match an earlier one.
    const TRANSLATION_CASE cases[] = {
        {"primary match: 0x0807 takes 0x0407", {{0x0407, 1252}, {0x0409, 1252}}, 0x0807, u"040704E4"},
        {"single translation on a Japanese system", {{0x0409, 0x04E4}}, 0x0411, u"040904E4"},
        {"single translation on a Swiss German system", {{0x0409, 0x04E4}}, 0x0807, u"040904E4"},
        {"single translation with no language", {{0x0409, 0x04E4}}, 0, u"040904E4"},
        {"exact match before an earlier primary match",
         {{0x0407, 1252}, {0x0807, 1252}},
         0x0807,
         u"080704E4"},
        {"first primary match among several", {{0x0807, 1252}, {0x0407, 1252}}, 0x0C07, u"080704E4"},
        {"neutral before English", {{0x0411, 1200}, {0x0000, 1200}, {0x0409, 1200}}, 0x0407, u"000004B0"},
        {"neutral by primary language", {{0x0411, 1200}, {0x0400, 1200}}, 0x0407, u"040004B0"},
        {"English by primary language", {{0x0411, 1200}, {0x0809, 1200}}, 0x0407, u"080904B0"},
        {"otherwise the first entry", {{0x0411, 1200}, {0x0412, 1200}}, 0x0407, u"041104B0"},
    };
    for (const TRANSLATION_CASE& c : cases) {
        CFileVersionInfo info;
        ASSERT_TRUE(info.CreateFromBlock(MakeBlock(c.table), c.userLanguage)) << c.name;
        EXPECT_EQ(info.m_strCompanyName, c.chosenKey) << c.name;
    }
}

TEST(FileVersionInfo, FindTranslationRules) {
    // The code pages are mere markers that tell which entry was returned.
    const VERSION_TRANSLATION table[] = {{0x0807, 1}, {0x0407, 2}, {0x0409, 3}};
    VERSION_TRANSLATION out{};
    EXPECT_TRUE(FindTranslation(0x0407, table, out, false));
    EXPECT_EQ(out.wCodePage, 2);
    EXPECT_FALSE(FindTranslation(0x0C07, table, out, false));
    // The last argument allows a match by primary language. No entry is 0x0C07 itself, so the
    // first one sharing 0x07 is taken, which is 0x0807 with marker 1.
    EXPECT_TRUE(FindTranslation(0x0C07, table, out, true));
    EXPECT_EQ(out.wCodePage, 1);
    EXPECT_FALSE(FindTranslation(0x0411, table, out, true));
    EXPECT_FALSE(FindTranslation(0x0409, {}, out, true));
}

TEST(FileVersionInfo, PrefixIsUpperCaseHex) {
    // Both numbers are padded to four digits. Without the leading zero of 0409 the key would not
    // be the name of a string table.
    EXPECT_EQ(StringFileInfoPrefix({0x0409, 0x04E4}), u"\\StringFileInfo\\040904E4\\");
    EXPECT_EQ(StringFileInfoPrefix({0x0c0a, 0xfde9}), u"\\StringFileInfo\\0C0AFDE9\\");
}

TEST(FileVersionInfo, ReadsNumbersAndStrings) {
    CFileVersionInfo info;
    ASSERT_TRUE(
        info.CreateFromBlock(MakeBlock({{0x0409, 0x04B0}}, FixedInfo(1, 0, 0, 10), u"nightly"), 0x0409));
    EXPECT_EQ(info.m_FileInfo.dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(info.m_FileInfo.dwFileVersionLS, 0x0000000Au);
    EXPECT_EQ(info.GetSpecialBuild(), u"nightly");
    EXPECT_EQ(info.m_strProductName, u"") << "a string the block lacks stays empty";

    // A failed read leaves nothing of the earlier one.
    EXPECT_FALSE(info.CreateFromBlock({}, 0x0409));
    EXPECT_EQ(info.m_FileInfo.dwFileVersionMS, 0u);
    EXPECT_EQ(info.GetSpecialBuild(), u"");
}

TEST(FileVersionInfo, BlockWithoutFixedInfoOrTranslations) {
    CFileVersionInfo info;
    // Missing fixed info is no failure: the read succeeds and the version numbers are zero.
    ASSERT_TRUE(info.CreateFromBlock(MakeBlock({{0x0409, 0x04B0}}, std::nullopt), 0x0409));
    EXPECT_EQ(VersionBuildText(info.m_FileInfo), u"v0.0.0.0");
    EXPECT_EQ(info.m_strCompanyName, u"040904B0") << "the strings are still read";

    // The same object is used again, so the company name from the read above has to be gone.
    // Without a translation there is no table to look in, and the strings stay empty.
    ASSERT_TRUE(info.CreateFromBlock(MakeBlock({}), 0x0409));
    EXPECT_EQ(VersionBuildText(info.m_FileInfo), u"v1.0.0.10");
    EXPECT_EQ(info.m_strCompanyName, u"");
}

TEST(FileVersionInfo, ResetEmptiesEverything) {
    CFileVersionInfo info;
    // The 9 matches no entry exactly, but a block's single translation is taken whatever the
    // language.
    ASSERT_TRUE(info.CreateFromBlock(MakeBlock({{0x0409, 0x04B0}}, FixedInfo(1, 0, 0, 10), u"x"), 9));
    info.Reset();
    EXPECT_EQ(info.m_FileInfo.dwSignature, 0u);
    EXPECT_EQ(info.m_strCompanyName, u"");
    EXPECT_EQ(info.m_strSpecialBuild, u"");
}

TEST(FileVersionInfo, ReadsItsOwnExecutable) {
    CFileVersionInfo info;
    // The running test program is read, so this covers the section that the build embeds and not
    // one made by MakeExecutable. It needs /proc and a build that puts the block into this
    // program.
    ASSERT_TRUE(info.Create("/proc/self/exe", 0x0409));
    EXPECT_EQ(info.m_FileInfo.dwSignature, kFixedFileInfoSignature);
    // TOVANIX_TEST_VERSION has to be a string literal, because it is joined to the "v" at compile
    // time.
    EXPECT_EQ(Utf16ToUtf8(VersionBuildText(info.m_FileInfo)), "v" TOVANIX_TEST_VERSION);
    EXPECT_EQ(Utf16ToUtf8(info.m_strFileVersion), TOVANIX_TEST_VERSION);
    EXPECT_EQ(Utf16ToUtf8(info.m_strProductVersion), TOVANIX_TEST_VERSION);
    // This is the name of the test program, so renaming its build target means changing this line
    // too.
    EXPECT_EQ(info.m_strOriginalFileName, u"test_version_info");
    EXPECT_EQ(info.m_strProductName, u"Tovanix");
}

TEST(AboutText, BuildText) {
    EXPECT_EQ(VersionBuildText(FixedInfo(1, 0, 0, 10)), u"v1.0.0.10");
    // 65535 is the largest value a part can hold; it fills the upper half and must not come out
    // negative.
    EXPECT_EQ(VersionBuildText(FixedInfo(65535, 2, 300, 4)), u"v65535.2.300.4");
}

// Programs go into m_folder and the setting file into m_etc. The setting file does not exist until
// a test writes it, so a test that leaves it out gets the default program. Line passes a fixed
// language, which keeps the result independent of the user's environment.
class AboutLineTest : public ::testing::Test {
protected:
    std::u16string Line() { return AboutVersionLine(m_folder.Path(), m_setting, 0x0409); }
    void WriteProgram(const std::string& name, VS_FIXEDFILEINFO fixed = FixedInfo(1, 0, 0, 10),
                      const std::u16string& specialBuild = u"") {
        WriteFile(m_folder, name, MakeExecutable(MakeBlock({{0x0409, 0x04B0}}, fixed, specialBuild)));
    }

    TempFolder m_folder;
    TempFolder m_etc;
    // Members are initialised in the order they are declared, so m_etc has to stay above this
    // line, which uses its path.
    std::string m_setting = m_etc.Path() + "tovanix.conf";
};

TEST_F(AboutLineTest, NoSettingFileShowsTheProgramCalledTovanix) {
    // No program has been written yet: the path is put together from names and does not depend on
    // the file being there.
    EXPECT_EQ(AboutProgramPath(m_folder.Path(), m_setting), m_folder.Path() + "tovanix");
    WriteProgram("tovanix");
    // A space separates the version from the special build and stays when the special build is
    // empty.
    EXPECT_EQ(Line(), u"Tovanix, Version v1.0.0.10 ");
    WriteProgram("tovanix", FixedInfo(2, 1, 0, 7), u"beta");
    EXPECT_EQ(Line(), u"Tovanix, Version v2.1.0.7 beta");
}

TEST_F(AboutLineTest, SettingNamesTheProgram) {
    WriteProgram("tovanix");
    WriteProgram("other", FixedInfo(3, 4, 5, 6));
    // The comment line is skipped and the spaces around the equals sign are not part of the name.
    // Two programs with different versions exist, so the line shows which one was read.
    m_etc.Write("tovanix.conf", "# machine-wide\nExeFile = other\n");
    EXPECT_EQ(Line(), u"Tovanix, Version v3.4.5.6 ");
    EXPECT_EQ(AboutProgramPath(m_folder.Path(), m_setting), m_folder.Path() + "other");
}

TEST_F(AboutLineTest, SettingWithoutTheKeyShowsNoVersion) {
    WriteProgram("tovanix");
    // A key under a section heading does not count as the setting. As the file itself exists, the
    // default name is not used either, and the version stays empty although a program called
    // tovanix is there.
    m_etc.Write("tovanix.conf", "[Other]\nExeFile=tovanix\n");
    EXPECT_EQ(Line(), u"Tovanix, Version  ");
}

TEST_F(AboutLineTest, OverlongValueShowsNoVersion) {
    // The longest permitted name is accepted and one character more is not. The program exists in
    // both cases, so the length alone makes the difference. One more than the limit must still be
    // a valid file name, and common Linux file systems stop at 255 bytes.
    const std::string longest(kMaxExeFileLength, 'p');
    WriteProgram(longest);
    m_etc.Write("tovanix.conf", "ExeFile=" + longest + "\n");
    EXPECT_EQ(Line(), u"Tovanix, Version v1.0.0.10 ");
    WriteProgram(longest + "p");
    m_etc.Write("tovanix.conf", "ExeFile=" + longest + "p\n");
    EXPECT_EQ(Line(), u"Tovanix, Version  ");
}

TEST_F(AboutLineTest, UnreadableSettingCountsAsNoSetting) {
    WriteProgram("tovanix");
    // A directory in place of the setting file exists but cannot be read as a file, and the
    // default name is used.
    std::filesystem::create_directory(m_setting);
    EXPECT_EQ(Line(), u"Tovanix, Version v1.0.0.10 ");
}

TEST_F(AboutLineTest, MissingProgramOrNoVersionShowsTwoSpaces) {
    EXPECT_EQ(Line(), u"Tovanix, Version  ");
    // The program now exists but is a script and not an ELF file; the result is the same as for a
    // missing one.
    m_folder.Write("tovanix", "#!/bin/sh\n");
    EXPECT_EQ(Line(), u"Tovanix, Version  ");
    EXPECT_EQ(AboutVersionLine("", m_setting, 0x0409), u"Tovanix, Version  ");
    // An empty folder gives an empty path, not a bare "tovanix" that would be looked for in the
    // working directory.
    EXPECT_EQ(AboutProgramPath("", m_setting), "");
}

struct LOCALE_CASE {
    const char* name;
    uint16_t langId;
};

TEST(UserLanguage, LocaleNamesMapToLanguageIds) {
    // In these rows the character set after the dot and "@euro" make no difference, and a hyphen
    // works like an underscore. A bare "de" gets the id of de_DE. C, POSIX and an empty name mean
    // US English, while a name that cannot be mapped gives 0, the "no language" case of the
    // translation test.
    const LOCALE_CASE cases[] = {
        {"en_US.UTF-8", 0x0409},
        {"en_GB", 0x0809},
        {"de_DE.UTF-8", 0x0407},
        {"de_CH.UTF-8", 0x0807},
        {"de", 0x0407},
        {"pt_BR", 0x0416},
        {"pt_PT", 0x0816},
        {"zh_TW.UTF-8", 0x0404},
        {"zh_CN.GB2312", 0x0804},
        {"zh-CN", 0x0804},
        {"ja_JP.eucJP", 0x0411},
        {"nl_BE@euro", 0x0813},
        {"fr_CA", 0x0C0C},
        {"th_TH", 0x041E},
        {"ru_RU.KOI8-R", 0x0419},
        {"C", 0x0409},
        {"C.UTF-8", 0x0409},
        {"POSIX", 0x0409},
        {"", 0x0409},
        {"xx_YY", 0},
        {"sr_RS@latin", 0},
    };
    for (const LOCALE_CASE& c : cases)
        EXPECT_EQ(LangIdFromLocaleName(c.name), c.langId) << c.name;
}

class EnvironmentTest : public ::testing::Test {
protected:
    static constexpr const char* kVariables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    void SetUp() override {
        for (const char* v : kVariables) {
            const char* value = std::getenv(v);
            // The value is copied before unsetenv, as the pointer from getenv may not survive a
            // change to the environment. An empty optional marks a variable that was not set,
            // which TearDown has to tell apart from one set to an empty text.
            m_saved.emplace_back(v, value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(v);
        }
    }
    void TearDown() override {
        for (const auto& [name, value] : m_saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST_F(EnvironmentTest, UserLanguageFollowsThePrecedenceOfTheLocaleVariables) {
    // With all four variables cleared by SetUp the result is US English. From here on a stronger
    // variable is added while the weaker ones stay set, so each new result shows which of them
    // wins.
    EXPECT_EQ(UserDefaultLangID(), 0x0409);
    setenv("LANG", "ja_JP.UTF-8", 1);
    EXPECT_EQ(UserDefaultLangID(), 0x0411);
    setenv("LC_MESSAGES", "fr_FR.UTF-8", 1);
    EXPECT_EQ(UserDefaultLangID(), 0x040C);
    setenv("LC_ALL", "pl_PL.UTF-8", 1);
    EXPECT_EQ(UserDefaultLangID(), 0x0415);
    // LANGUAGE may hold a list; its first entry, de_CH, decides.
    setenv("LANGUAGE", "de_CH:de:en", 1);
    EXPECT_EQ(UserDefaultLangID(), 0x0807);
    // An empty LANGUAGE counts as not set, so LC_ALL with Polish applies again.
    setenv("LANGUAGE", "", 1);
    EXPECT_EQ(UserDefaultLangID(), 0x0415);
}

TEST_F(EnvironmentTest, CreateUsesTheUsersLanguage) {
    TempFolder folder;
    const std::string file =
        WriteFile(folder, "prog", MakeExecutable(MakeBlock({{0x0409, 1252}, {0x0407, 1252}})));
    setenv("LANG", "de_CH.UTF-8", 1);
    CFileVersionInfo info;
    // Without a language argument Create takes the one from the environment, here 0x0807. The
    // block has no such entry, so 0x0407 is chosen by primary language. English stands first in
    // the block, so falling back to it or to the first entry would show up as 040904E4.
    ASSERT_TRUE(info.Create(file));
    EXPECT_EQ(info.m_strCompanyName, u"040704E4");
}

} // namespace
