#include "ui/CTovanixApp.h"

#include "app/CAppContext.h"
#include "app/strings.h"
#include "app/trace.h"
#include "commands/command_shutdown.h"
#include "ui/CSettingFlowProbe.h"
#include "ui/CWindowProbe.h"
#include "ui/main/CTovanixDlg.h"

namespace {
// Windows and command workers share the context until the process ends, so it is never freed.
CAppContext* g_context = nullptr;

// The language every start begins with: English. The choice made in the menu is not kept.
constexpr int32_t kStartupLanguage = 9;
} // namespace

CAppContext* CTovanixApp::Context() {
    return g_context;
}

void CTovanixApp::InitInstance() {
    g_context = new CAppContext; // with an empty device table and a blank current record
    SelectLanguage(kStartupLanguage);
    g_context->LoadBrands();
    {
        CTovanixDlg window(g_context);
        CWindowProbe probe(window);
        CSettingFlowProbe flowProbe(window);
        window.exec();
    }
    // The window has detached itself from every command; now their workers are told to end.
    ShutdownCommands();
}
