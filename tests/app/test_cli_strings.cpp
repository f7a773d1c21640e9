// tovanix-cli strings, run as a translator runs it: each table language prints exactly the ids and
// texts of its data file.
#include "app/about_text.h"
#include "base/text.h"
#include "temp_folder.h"

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to the child so that it runs with the test's own environment. POSIX leaves this
// declaration to the program.
extern char** environ;

namespace {

// An exit code of -1 means that the program did not start or was ended by a signal, so it cannot
// be confused with a real exit code.
struct RUN_RESULT {
    int exitCode = -1;
    std::string out;
};

// Runs a program to its end and collects its standard output; error output still goes to the
// test's own. The first argument is the path of the program. The list is taken by value because
// posix_spawn wants writable strings.
RUN_RESULT RunCli(std::vector<std::string> argv) {
    RUN_RESULT result;
    int pipeFds[2];
    // Close-on-exec keeps both pipe ends out of the child. The copy made as descriptor 1 does not
    // inherit the flag and stays open.
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    std::vector<char*> args;
    // The pointers lead into the strings of argv, which must not change until the spawn. The list
    // has to end with a null pointer.
    for (std::string& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Must happen before the read loop. While this process holds a write end, read never reports
    // the end of the output and the loop would hang.
    close(pipeFds[1]);
    if (rc == 0) {
        char buffer[4096];
        ssize_t n;
        // Reads everything before waiting. A child with more output than the pipe holds blocks
        // until someone reads, so waiting first could leave both sides stuck.
        while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
            result.out.append(buffer, static_cast<size_t>(n));
        int status = 0;
        waitpid(pid, &status, 0);
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    close(pipeFds[0]);
    return result;
}

// An unset variable gives an empty text instead of a crash from building a string out of null.
std::string BinDir() {
    const char* dir = std::getenv("TOVANIX_BIN_DIR");
    return dir != nullptr ? dir : "";
}

std::string Cli() {
    return BinDir() + "/tovanix-cli";
}

nlohmann::ordered_json DataFile(int lcid) {
    const char* source = std::getenv("TOVANIX_SOURCE_DIR");
    std::ifstream in(std::string(source != nullptr ? source : "") + "/resources/strings/" +
                     std::to_string(lcid) + ".json");
    // The last argument turns exceptions off: a missing or broken file gives a discarded value,
    // which is no object. The ordered type keeps the ids as the file lists them, so comparisons
    // depend on their order too.
    return nlohmann::ordered_json::parse(in, nullptr, false);
}

// Every table has the English table's ids.
size_t EnglishTableSize() {
    return DataFile(1033).size();
}

// The code is what --lang takes and the lcid names the data file: code 9 must print the texts of
// 1033.json. For some languages, such as 1028, both are the same.
struct LANGUAGE_CASE {
    int code;
    int lcid;
};

// The menu's codes, and 25 for the Russian table that no menu item selects.
constexpr LANGUAGE_CASE kLanguages[] = {
    {9, 1033},  {1028, 1028}, {17, 1041}, {7, 1031},    {19, 1043}, {2070, 1046}, {1036, 1036},
    {16, 1040}, {21, 1045},   {10, 1034}, {2052, 2052}, {30, 1054}, {25, 1049},
};

TEST(CliStrings, EachTableLanguagePrintsExactlyItsIdsAndTexts) {
    ASSERT_FALSE(BinDir().empty()) << "TOVANIX_BIN_DIR is not set";
    for (const LANGUAGE_CASE& c : kLanguages) {
        const RUN_RESULT r = RunCli({Cli(), "strings", "--lang", std::to_string(c.code), "--json"});
        ASSERT_EQ(r.exitCode, 0) << c.code;
        const nlohmann::ordered_json printed = nlohmann::ordered_json::parse(r.out, nullptr, false);
        const nlohmann::ordered_json expected = DataFile(c.lcid);
        // Reports a data file that is missing or does not parse as such, rather than as a
        // difference in texts.
        ASSERT_TRUE(expected.is_object()) << c.lcid;
        // Catches a translation that lacks ids. The comparison below would miss it, since output
        // and data file would agree.
        EXPECT_EQ(printed.size(), EnglishTableSize()) << c.code;
        EXPECT_EQ(printed, expected) << c.code;
    }
}

TEST(CliStrings, EnglishByDefaultAndForUnknownCodes) {
    const nlohmann::ordered_json english = DataFile(1033);
    // An unknown number is not an error: 1033 is the file's number, not the code of English, which
    // is 9. The value -7 must be taken as the argument of --lang and not as an option.
    for (const std::vector<std::string>& args : {std::vector<std::string>{Cli(), "strings", "--json"},
                                                 {Cli(), "strings", "--lang", "1033", "--json"},
                                                 {Cli(), "strings", "--lang", "-7", "--json"},
                                                 {Cli(), "strings", "--lang", "5", "--json"}}) {
        const RUN_RESULT r = RunCli(args);
        ASSERT_EQ(r.exitCode, 0);
        EXPECT_EQ(nlohmann::ordered_json::parse(r.out, nullptr, false), english) << args[3];
    }
}

// Each line is the id, a tab and the text. Code 19 is the table of 1043.json.
TEST(CliStrings, TextFormIsOneIdAndTextPerLine) {
    const RUN_RESULT r = RunCli({Cli(), "strings", "--lang", "19"});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.starts_with("101\t&Over Tovanix...\n102\tBestand\n")) << r.out;
    // Ids may have gaps, as from 153 to 160. The space at the end of text 153 is kept, and
    // placeholders such as %1 are printed unfilled, as a translator needs them.
    EXPECT_NE(r.out.find("152\tApua\n153\tOver \n160\tApparaten in andere subnetten kunnen op %1 verborgen "
                         "blijven: het reverse-path-filter van het systeem verwerpt hun antwoorden.\n"
                         "161\tVoer %1 of %2 uit om ze te zien.\n180\t&Adressen toewijzen...\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\n199\tSluiten\n200\tApparaten: %1\n"), std::string::npos) << r.out;
    // As many line feeds as ids, so no text breaks over two lines.
    EXPECT_EQ(static_cast<size_t>(std::count(r.out.begin(), r.out.end(), '\n')), EnglishTableSize());
}

// Exit code 64 is the usual one for wrong usage. A code that is not a number is refused, while an
// unknown number falls back to English.
TEST(CliStrings, BadCodeIsAUsageError) {
    EXPECT_EQ(RunCli({Cli(), "strings", "--lang", "German"}).exitCode, 64);
}

TEST(CliVersion, TheCliCarriesTheProjectVersion) {
    TempFolder etc;
    // The setting names tovanix-cli as the program, so the line is built for the CLI in the build
    // folder.
    const std::string setting = etc.Write("tovanix.conf", "ExeFile=tovanix-cli\n");
    const std::u16string line = AboutVersionLine(BinDir() + "/", setting, 0x0409);
    // The space after the version closes it off: without it, an expected 1.2 would also accept
    // 1.20.
    EXPECT_TRUE(line.starts_with(u"Tovanix, Version v" + Utf8ToUtf16(TOVANIX_TEST_VERSION) + u" "))
        << Utf16ToUtf8(line);
}

} // namespace
