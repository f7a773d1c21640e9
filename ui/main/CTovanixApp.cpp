#include "ui/main/CTovanixApp.h"

#include "app/CAppContext.h"
#include "app/strings.h"
#include "app/trace.h"
#include "base/burst_heap.h"
#include "commands/command_registry.h"
#include "ui/main/CMainWindow.h"

#include <QSettings>

namespace {
// Windows and command workers share the context until the process ends, so it is never freed.
CAppContext* g_context = nullptr;

// The language every start begins with: English. The choice made in the menu is not kept.
constexpr int32_t kStartupLanguage = 9;
} // namespace

CAppContext* CTovanixApp::Context() {
    return g_context;
}

QString CTovanixApp::DefaultSettingsFile() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("tovanix"),
                     QStringLiteral("tovanix"))
        .fileName();
}

void CTovanixApp::Init(const WindowHelpers& attach, const QString& settingsFile) {
    PrepareHeapForBursts();
    g_context = new CAppContext; // with an empty device table and a blank current record
    SelectLanguage(kStartupLanguage);
    g_context->LoadBrands();
    {
        CMainWindow window(g_context);
        if (!settingsFile.isEmpty()) {
            window.UseSettings(settingsFile);
        }
        std::vector<std::unique_ptr<QObject>> helpers;
        if (attach) {
            helpers = attach(window);
        }
        window.RunUntilClosed();
    }
    // The window has detached itself from every command; now their workers are told to end.
    ShutdownCommands();
}
