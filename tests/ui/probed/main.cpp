// tovanix-probed: the desktop program with the probes of CWindowProbe.h, CSettingFlowProbe.h and
// CBatchProbe.h attached, for the GUI lab tests, the demo and the GUI benchmark. Built with the tests
// and never installed: the installed `tovanix` reads none of their environment variables.
#include "app/trace.h"
#include "ui/common/app_icon.h"
#include "ui/main/CTovanixApp.h"
#include "ui/probed/CBatchProbe.h"
#include "ui/probed/CSettingFlowProbe.h"
#include "ui/probed/CWindowProbe.h"

#include <QApplication>
#include <cstdlib>

int main(int argc, char** argv) {
    EnableTrace(VerboseRequested(argc, argv, std::getenv("TOVANIX_VERBOSE")));
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tovanix"));
    QApplication::setWindowIcon(AppIcon());
    CTovanixApp app;
    app.Init(
        [](CMainWindow& window) {
            std::vector<std::unique_ptr<QObject>> probes;
            probes.push_back(std::make_unique<CWindowProbe>(window));
            probes.push_back(std::make_unique<CSettingFlowProbe>(window));
            probes.push_back(std::make_unique<CBatchProbe>(window));
            return probes;
        },
        qEnvironmentVariable("TOVANIX_PROBE_SETTINGS")); // remembers nothing unless a test asks
    return 0;
}
