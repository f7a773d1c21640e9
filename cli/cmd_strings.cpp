// tovanix-cli strings [--lang CODE] [--json]: prints every id and text of the string table that the
// user interface takes after selecting the language code, so translators can check their work.
#include "app/strings.h"
#include "base/text.h"
#include "cli/commands.h"

#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace {

// A text on one line: a line break within it is written \n, and a backslash \\.
std::string OneLine(const std::string& text) {
    std::string line;
    for (const char c : text) {
        if (c == '\n')
            line += "\\n";
        else if (c == '\\')
            line += "\\\\";
        else
            line += c;
    }
    return line;
}

struct STRINGS_OPTIONS {
    int32_t code = 9;
    bool json = false;
};

int RunStrings(const STRINGS_OPTIONS& options) {
    SelectLanguage(options.code);
    if (options.json) {
        nlohmann::ordered_json table = nlohmann::ordered_json::object();
        for (uint16_t id : StringIds())
            table[std::to_string(id)] = Utf16ToUtf8(UiString(id));
        const std::string text = table.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        std::printf("%s\n", text.c_str());
    } else {
        for (uint16_t id : StringIds())
            std::printf("%u\t%s\n", static_cast<unsigned>(id), OneLine(Utf16ToUtf8(UiString(id))).c_str());
    }
    return std::fflush(stdout) == 0 ? kExitOk : kExitFailed;
}

} // namespace

Subcommand RegisterStringsCommand(CLI::App& app) {
    auto options = std::make_shared<STRINGS_OPTIONS>();
    CLI::App* cmd = app.add_subcommand("strings", "Print the user-interface strings of one language");
    cmd->add_option("--lang", options->code,
                    "Language code as the Language menu uses it: a primary language number or a LANGID "
                    "(9 English, 1028, 17, 7, 19, 2070, 1036, 16, 21, 10, 2052, 30, 25 Russian); "
                    "unknown codes give English")
        ->capture_default_str();
    cmd->add_flag("--json", options->json, "Print a JSON object from id to text");
    return {cmd, [options] { return RunStrings(*options); }};
}
