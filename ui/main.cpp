// tovanix: the desktop program.
#include "app/journal.h"
#include "app/trace.h"
#include "info_options.h"
#include "ui/common/app_icon.h"
#include "ui/main/CTovanixApp.h"

#include <QApplication>
#include <cstdlib>

int main(int argc, char** argv) {
    // Before QApplication, which would need a display.
    if (const std::optional<int> rc = AnswerInfoOption(argc, argv, stdout))
        return *rc;
    // The per-reply trace goes to stderr only when asked for.
    EnableTrace(VerboseRequested(argc, argv, std::getenv("TOVANIX_VERBOSE")));
    SetJournalProgram("tovanix");
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tovanix"));
    QApplication::setWindowIcon(AppIcon());
    CTovanixApp app;
    app.Init();
    return 0;
}
