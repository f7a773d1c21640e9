// tovanix: the desktop program.
#include "ui/CTovanixApp.h"
#include "ui/info_options.h"
#include "ui/main/app_icon.h"

#include <QApplication>

int main(int argc, char** argv) {
    // Before QApplication, which would need a display.
    if (const std::optional<int> rc = AnswerInfoOption(argc, argv, stdout))
        return *rc;
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tovanix"));
    QApplication::setWindowIcon(AppIcon());
    CTovanixApp app;
    app.InitInstance();
    return 0;
}
