/*
 * Scans the arguments in order, answers the first request for help or the version with its text
 * and an exit code, and returns empty when there is none so that start-up goes on.
 */
#include "info_options.h"

#include "program_version.h"

#include <string_view>

namespace {

// --verbose is described here but not matched below, so it does not end the program.
constexpr char kUsage[] =
    "Usage: tovanix [--help] [--version] [--verbose] [Qt options]\n"
    "\n"
    "Finds the stand-alone network video recorders (NVRs) on the local network, lists them in one\n"
    "window, opens a device's web page and changes its network settings. The window searches when it\n"
    "opens and on every Search click.\n"
    "\n"
    "Options:\n"
    "  -h, --help     Print this help and exit\n"
    "  --version      Print the version and exit\n"
    "  --verbose      Write a line \"IP: address\" to stderr for every device reply accepted\n"
    "                 (also with TOVANIX_VERBOSE=1); without it the program is silent\n"
    "\n"
    "Qt's own options (-platform NAME, -display DISPLAY, -style STYLE, ...) are passed to Qt.\n"
    "\n"
    "Files:\n"
    "  Brand.ini beside the program, else /etc/tovanix/Brand.ini: the brands the search accepts\n"
    "  (section [SearchBrand], keys Brand1, Brand2, ...); without either, the built-in brands.\n"
    "\n"
    "See also tovanix-cli(1), the same engine on the command line, and tovanix(1).\n";

} // namespace

// The first match wins: `--version --help` prints only the version. Other arguments are skipped,
// not refused.
std::optional<int> AnswerInfoOption(int argc, const char* const* argv, std::FILE* out) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, out);
            // fputs may only fill the stream's buffer; flushing here lets a failed write, as on a
            // full disk, become exit code 1.
            return std::fflush(out) == 0 ? 0 : 1;
        }
        if (arg == "--version") {
            std::fprintf(out, "tovanix %s\n", kProgramVersion);
            return std::fflush(out) == 0 ? 0 : 1;
        }
    }
    return std::nullopt;
}
