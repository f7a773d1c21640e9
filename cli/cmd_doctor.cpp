// tovanix-cli doctor [--json]: one report of what on this machine may keep a device from showing:
// adapters, the protocol port, the group, reverse-path filtering, the capture helper, the firewall
// and the default route. Exit 0 when nothing fails, 1 otherwise.
#include "app/diagnosis.h"
#include "cli/commands.h"

#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace {

// Runs the diagnosis once and shows its findings either as one JSON object or as aligned text
// lines. RunDoctor settles the exit code from the same list before printing, so the output form
// does not affect it.
struct DOCTOR_OPTIONS {
    bool json = false;
};

int RunDoctor(const DOCTOR_OPTIONS& options) {
    const std::vector<FINDING> findings = Diagnose();
    bool failed = false;
    // Only the Fail level changes the exit code; findings of other levels are printed, but the
    // command still succeeds.
    for (const FINDING& f : findings)
        failed = failed || f.level == FindingLevel::Fail;
    if (options.json) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const FINDING& f : findings)
            list.push_back({{"id", f.id},
                            {"level", std::string(LevelName(f.level))},
                            {"adapter", f.adapter},
                            {"detail", f.detail},
                            {"remedy", f.remedy}});
        const nlohmann::ordered_json report = {{"findings", list}};
        std::printf("%s\n",
                    report.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
    } else {
        for (const FINDING& f : findings) {
            // A finding without an adapter gets a dash, so that the column is never blank.
            std::printf("%-4s  %-9s %-10s %s\n", std::string(LevelName(f.level)).c_str(), f.id.c_str(),
                        f.adapter.empty() ? "-" : f.adapter.c_str(), f.detail.c_str());
            // The width of 27 puts the remedy right under the detail text: the columns above take
            // 4 + 2 + 9 + 1 + 10 + 1 characters. Change both formats together.
            if (!f.remedy.empty())
                std::printf("%27s%s\n", "fix: ", f.remedy.c_str());
        }
    }
    std::fflush(stdout);
    return failed ? kExitFailed : kExitOk;
}

} // namespace

Subcommand RegisterDoctorCommand(CLI::App& app) {
    // Held by the callback too, since the parser fills it after this function returns.
    auto options = std::make_shared<DOCTOR_OPTIONS>();
    CLI::App* cmd = app.add_subcommand("doctor", "Tell why a device may not show: adapters, port, group, "
                                                 "reverse-path filtering, capture, firewall, route");
    cmd->add_flag("--json", options->json,
                  "Print {\"findings\": [...]} with id, level, adapter, detail, remedy");
    return {cmd, [options] { return RunDoctor(*options); }};
}
