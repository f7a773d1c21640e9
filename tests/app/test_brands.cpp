// The brand list from "Brand.ini" and the INI reading rules it relies on.
#include "app/CAppContext.h"
#include "app/ini_reader.h"
#include "base/text.h"
#include "temp_folder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Brands = std::vector<std::u16string>;

// Expected whenever a file yields no brand. The comparison includes the order, so a change to the
// program's own list has to be made here too.
const Brands kBuiltIn = {u"Halvorn", u"Morvane", u"Zentro"};

// Uses a new context for each call, so no brands from an earlier file remain, and passes one
// explicit path, so the usual search places play no part.
Brands LoadFrom(const std::string& path) {
    CAppContext context;
    context.LoadBrands(path);
    return context.m_brands;
}

// "Unicode" as Windows editors save it: a byte-order mark, then UTF-16LE.
std::string Utf16Le(std::u16string_view text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
        // Low byte first, then the high one: U+65E5 is written as E5 65. Going through unsigned
        // masks and shifts keeps the result independent of the machine's byte order.
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

// The name is only printed on failure, so unlike a GoogleTest parameter name it may hold spaces
// and punctuation.
struct BRAND_CASE {
    const char* name;
    std::string ini;
    Brands expected;
};

// Numbering must start at Brand1 and have no gaps. With Brand1 and Brand3 only, the list is just
// the first. A list that was read replaces the built-in one; the two are never merged.
TEST(Brands, ReadsKeysInTurnUntilTheFirstMissingOrEmpty) {
    // Parentheses matter: with braces, 259 would be taken as a character and the string would have
    // two of them.
    const std::u16string long259(259, u'x');
    // Some rows turn on one detail. A semicolon starts a comment only at the start of a line, so
    // "A ; not a comment" is a value. The line splits at its first equals sign, so aCmE=1 stays
    // whole. Only the outer pair of quotes goes, so ""Q"" becomes "Q", and spaces inside the
    // quotes are kept while bare ones are trimmed.
    const BRAND_CASE cases[] = {
        {"two brands", "[SearchBrand]\nBrand1=Acme\nBrand2=Bolt\n", {u"Acme", u"Bolt"}},
        {"gap at Brand2 stops reading", "[SearchBrand]\nBrand1=A\nBrand3=C\n", {u"A"}},
        {"Brand2 without Brand1 gives the built-in list", "[SearchBrand]\nBrand2=B\n", kBuiltIn},
        {"empty Brand1 gives the built-in list", "[SearchBrand]\nBrand1=\nBrand2=B\n", kBuiltIn},
        {"empty Brand2 stops reading", "[SearchBrand]\nBrand1=A\nBrand2=\nBrand3=C\n", {u"A"}},
        {"empty section", "[SearchBrand]\n", kBuiltIn},
        {"other section only", "[Brands]\nBrand1=A\n", kBuiltIn},
        {"empty file", "", kBuiltIn},
        {"300 characters keep the first 259",
         "[SearchBrand]\nBrand1=" + std::string(300, 'x') + "\n",
         {long259}},
        {"259 characters stay whole", "[SearchBrand]\nBrand1=" + std::string(259, 'x') + "\n", {long259}},
        {"section and key names without regard to case",
         "[searchbrand]\nBRAND1=Acme\nbrand2=Bolt\n",
         {u"Acme", u"Bolt"}},
        {"spaces around names and value dropped",
         "  [ SearchBrand ]  \n  Brand1  =   Acme Corp  \n",
         {u"Acme Corp"}},
        {"one pair of quotes removed",
         "[SearchBrand]\nBrand1=\"  Acme \"\nBrand2='Bolt'\nBrand3=\"\"Q\"\"\n",
         {u"  Acme ", u"Bolt", u"\"Q\""}},
        {"quoted empty value is empty", "[SearchBrand]\nBrand1=\"\"\nBrand2=B\n", kBuiltIn},
        {"comments and stray lines skipped",
         "; brands\n[SearchBrand]\n; Brand1=X\nnoise\nBrand1=A ; not a comment\n",
         {u"A ; not a comment"}},
        {"value kept as written otherwise", "[SearchBrand]\nBrand1=aCmE=1\n", {u"aCmE=1"}},
        {"first of a repeated key wins", "[SearchBrand]\nBrand1=A\nBrand1=B\n", {u"A"}},
        {"a repeated section is not read",
         "[SearchBrand]\nBrand1=A\n[Other]\n[SearchBrand]\nBrand2=B\n",
         {u"A"}},
        {"CRLF line ends and BOM",
         "\xEF\xBB\xBF[SearchBrand]\r\nBrand1=Acme\r\nBrand2=Bolt\r\n",
         {u"Acme", u"Bolt"}},
        {"UTF-8 text", "[SearchBrand]\nBrand1=Zentro 日本\n", {u"Zentro 日本"}},
        {"UTF-16LE with BOM", Utf16Le(u"[SearchBrand]\r\nBrand1=Zentro 日本\r\n"), {u"Zentro 日本"}},
    };
    for (const BRAND_CASE& c : cases) {
        // A new folder per case, so no file from the case before can be read. It must live until
        // LoadFrom returns, as TempFolder owns the place the path points to.
        TempFolder folder;
        EXPECT_EQ(LoadFrom(folder.Write("Brand.ini", c.ini)), c.expected) << c.name;
    }
}

TEST(Brands, MissingOrUnreadableFileGivesTheBuiltInList) {
    TempFolder folder;
    EXPECT_EQ(LoadFrom(folder.Path() + "Brand.ini"), kBuiltIn);
    // A folder of that name: exists, but is no file.
    std::filesystem::create_directory(folder.Path() + "Brand.ini");
    // On Linux a folder can be opened for reading and fails only at the read, so a successful open
    // is not enough to accept the path.
    EXPECT_EQ(LoadFrom(folder.Path() + "Brand.ini"), kBuiltIn);
}

// Opening a FIFO for reading normally blocks until someone opens it for writing, and nobody does
// here. A regression would show as a test that hangs, not as a wrong list.
TEST(Brands, FifoIsNotWaitedOn) {
    TempFolder folder;
    const std::string fifo = folder.Path() + "Brand.ini";
    // ASSERT is needed: without the FIFO the path would be missing, which also gives the built-in
    // list, and the test would pass without testing anything.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(LoadFrom(fifo), kBuiltIn);
}

TEST(Brands, HugeFileIsReadOnlyUpToTheBound) {
    TempFolder folder;
    std::string ini = "[SearchBrand]\nBrand1=A\n";
    // The filler alone is as long as the bound, so Brand2 begins beyond it whatever the bound is.
    // Brand1 lies before it and is still used: a long file is cut, not refused.
    ini += std::string(kMaxIniFileBytes, ';');
    ini += "\nBrand2=B\n";
    EXPECT_EQ(LoadFrom(folder.Write("Brand.ini", ini)), (Brands{u"A"}));
}

TEST(Brands, CopyBesideTheProgramComesBeforeTheMachineWideFile) {
    struct LOOKUP_CASE {
        const char* name;
        const char* beside;  // contents of Brand.ini beside the program; nullptr: none
        const char* machine; // contents of the machine-wide file; nullptr: none
        Brands expected;
    };
    // The first path that is a readable file decides, even when it names no brand. The search does
    // not go on to the next file in that case; it falls back to the built-in list.
    const LOOKUP_CASE cases[] = {
        {"both: the copy beside the program",
         "[SearchBrand]\nBrand1=Portable\n",
         "[SearchBrand]\nBrand1=Machine\n",
         {u"Portable"}},
        {"machine-wide file only", nullptr, "[SearchBrand]\nBrand1=Machine\n", {u"Machine"}},
        {"neither: built-in", nullptr, nullptr, kBuiltIn},
        {"the copy beside names no brand: built-in, not the machine-wide list", "[SearchBrand]\n",
         "[SearchBrand]\nBrand1=Machine\n", kBuiltIn},
        {"machine-wide file names no brand: built-in", nullptr, "[Other]\nBrand1=X\n", kBuiltIn},
    };
    for (const LOOKUP_CASE& c : cases) {
        TempFolder program;
        TempFolder etc;
        // Without the write, the path passed below names nothing, which is how a missing copy is
        // simulated.
        if (c.beside != nullptr)
            program.Write("Brand.ini", c.beside);
        if (c.machine != nullptr)
            etc.Write("Brand.ini", c.machine);
        CAppContext context;
        // Order is priority here: the folder of the program goes first. The explicit vector type
        // selects the overload that takes several paths.
        context.LoadBrands(std::vector<std::string>{program.Path() + "Brand.ini", etc.Path() + "Brand.ini"});
        EXPECT_EQ(context.m_brands, c.expected) << c.name;
    }
    // A folder named Brand.ini beside the program is not a file to read: the next one is.
    TempFolder program;
    TempFolder etc;
    // Unlike an empty Brand.ini, which ends the search, a folder of that name is passed over.
    std::filesystem::create_directory(program.Path() + "Brand.ini");
    CAppContext context;
    context.LoadBrands(std::vector<std::string>{program.Path() + "Brand.ini",
                                                etc.Write("Brand.ini", "[SearchBrand]\nBrand1=Machine\n")});
    EXPECT_EQ(context.m_brands, (Brands{u"Machine"}));
}

TEST(Brands, LoadBrandsLooksBesideTheExecutable) {
    CAppContext context;
    // Must come before the checks on g_moduleFolder, which rely on this call having filled it.
    context.LoadBrands();
    ASSERT_FALSE(g_moduleFolder.empty());
    EXPECT_EQ(g_moduleFolder.back(), u'/');
    // readlink adds no terminating zero. The zeroed buffer and the size reduced by one guarantee
    // that one follows the path.
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const std::string exe(self);
    // The + 1 keeps the slash: /a/b/test gives /a/b/, so a file name can be appended directly.
    EXPECT_EQ(Utf16ToUtf8(g_moduleFolder), exe.substr(0, exe.rfind('/') + 1));
    // The build folder has no Brand.ini, so the list is the machine-wide one (or the built-in one).
    EXPECT_EQ(context.m_brands, LoadFrom(kMachineBrandPath));
}

// A new context starts with no brands, and AddBrand neither sorts nor brings in the built-in list.
TEST(Brands, AddBrandAppendsInOrder) {
    CAppContext context;
    context.AddBrand(u"B");
    context.AddBrand(u"A");
    EXPECT_EQ(context.m_brands, (Brands{u"B", u"A"}));
}

TEST(IniReader, KeysBeforeAnySectionBelongToTheEmptySection) {
    // The same key appears before and inside a section with different values, so a lookup in the
    // wrong section would be noticed. Names match without regard to case, and a missing key or
    // section gives nullopt, not an empty text.
    const IniData ini = ParseIni(u"ExeFile = tovanix\n[Tovanix]\nExeFile=other\n");
    EXPECT_EQ(FindIniValue(ini, u"", u"exefile"), u"tovanix");
    EXPECT_EQ(FindIniValue(ini, u"TOVANIX", u"ExeFile"), u"other");
    EXPECT_EQ(FindIniValue(ini, u"Tovanix", u"Missing"), std::nullopt);
    EXPECT_EQ(FindIniValue(ini, u"Missing", u"ExeFile"), std::nullopt);
}

TEST(IniReader, MalformedLinesAreIgnored) {
    // One text with several faults. The line =v has no key and is dropped, so an empty key finds
    // nothing. Text after the closing bracket of [S2] does not stop the section from opening. The
    // carriage returns before K2 do not become part of its name, and the last line needs no line
    // end.
    const IniData ini = ParseIni(u"[Broken\nK=1\n[S]\n=v\n  \t\n[S2]x\nK=2\n\r\rK2=3");
    // "[Broken" opens nothing: its key belongs to the section before it.
    EXPECT_EQ(FindIniValue(ini, u"", u"K"), u"1");
    EXPECT_EQ(FindIniValue(ini, u"S", u""), std::nullopt);
    EXPECT_EQ(FindIniValue(ini, u"S2", u"K"), u"2");
    EXPECT_EQ(FindIniValue(ini, u"S2", u"K2"), u"3");
}

TEST(IniReader, InvalidUtf8IsReplacedNotRefused) {
    // The byte FF can never occur in UTF-8. The literal is split because b is also a hex digit and
    // would otherwise be read as part of the escape.
    const IniData ini = ParseIni(DecodeIniBytes("[S]\nK=a\xFF"
                                                "b\n"));
    EXPECT_EQ(FindIniValue(ini, u"S", u"K"), u"a\uFFFDb");
}

} // namespace
