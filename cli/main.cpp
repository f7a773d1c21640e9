/*
 * Registers the subcommands on one app, parses the command line and runs the subcommand that was
 * given, whose result becomes the exit code.
 */
#include "app/journal.h"
#include "cli/commands.h"
#include "program_version.h"

#include <vector>

int main(int argc, char** argv) {
    CLI::App app{"tovanix-cli: find stand-alone network video recorders and set up their network"};
    app.set_version_flag("--version", std::string("tovanix-cli ") + kProgramVersion);
    app.require_subcommand(1);
    SetJournalProgram("tovanix-cli");
    const std::vector<Subcommand> subcommands{
        RegisterStringsCommand(app),    RegisterSearchCommand(app),     RegisterLoginCommand(app),
        RegisterGetNetworkCommand(app), RegisterSetNetworkCommand(app), RegisterBatchNetworkCommand(app),
        RegisterCheckCommand(app),      RegisterReportCommand(app),     RegisterJournalCommand(app),
        RegisterUndoCommand(app),       RegisterDoctorCommand(app),
    };

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Help and version requests also arrive as a ParseError, for which exit prints the text
        // and returns 0. The library's other codes all become kExitUsage.
        const int rc = app.exit(e);
        return rc == 0 ? kExitOk : kExitUsage;
    }
    for (const Subcommand& subcommand : subcommands)
        if (subcommand.app->parsed())
            return subcommand.run();
    return kExitUsage;
}
