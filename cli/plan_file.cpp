/*
 * Reads the whole file into memory, leaves the parsing to ParsePlanCsv, and turns a failed open or
 * a parse error into one stderr line and kExitUsage.
 */
#include "cli/plan_file.h"

#include "base/text.h"
#include "cli/commands.h"
#include "cli/printable.h"

#include <cstdio>
#include <fstream>
#include <sstream>

int ReadPlanFile(const std::string& path, std::vector<BATCH_ENTRY>& plan) {
    // Binary mode passes the bytes to the parser unchanged, line endings included.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "tovanix-cli: --plan: cannot read %s\n", path.c_str());
        return kExitUsage;
    }
    std::ostringstream text;
    text << file.rdbuf();
    std::string error;
    if (!ParsePlanCsv(text.str(), plan, error)) {
        std::fprintf(stderr, "tovanix-cli: %s: %s\n", path.c_str(), Printable(Utf8ToUtf16(error)).c_str());
        return kExitUsage;
    }
    return kExitOk;
}
