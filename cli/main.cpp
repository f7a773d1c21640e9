#include "cli/commands.h"
#include "program_version.h"

#include <cstdio>

int& CliExitCode() {
    static int code = kExitOk;
    return code;
}

int main(int argc, char** argv) {
    CLI::App app{"tovanix-cli: find stand-alone network video recorders and set up their network"};
    app.set_version_flag("--version", std::string("tovanix-cli ") + kProgramVersion);
    app.require_subcommand(1);
    RegisterStringsCommand(app);
    RegisterSearchCommand(app);
    RegisterLoginCommand(app);
    RegisterGetNetworkCommand(app);
    RegisterSetNetworkCommand(app);
    RegisterBatchNetworkCommand(app);
    RegisterDoctorCommand(app);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int rc = app.exit(e);
        return rc == 0 ? kExitOk : kExitUsage;
    }
    return CliExitCode();
}
