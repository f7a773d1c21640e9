// tovanix: the desktop program.
#include "ui/CTovanixApp.h"
#include "ui/main/app_icon.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tovanix"));
    QApplication::setWindowIcon(AppIcon());
    CTovanixApp app;
    app.InitInstance();
    return 0;
}
