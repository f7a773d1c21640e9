// The application object: creates the one application context, applies the start-up language,
// loads the brand list and runs the main window until it closes.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class CAppContext;
class CMainWindow;

class CTovanixApp {
public:
    // Attaches helpers to the main window before it opens; they live until it has closed. The
    // installed program passes none: test builds of it attach their probes here.
    using WindowHelpers = std::function<std::vector<std::unique_ptr<QObject>>(CMainWindow& window)>;

    // Runs the program on an existing QApplication; returns when the main window has closed.
    // The window remembers its layout and language in `settingsFile` (INI); empty keeps nothing.
    void Init(const WindowHelpers& attach = {}, const QString& settingsFile = DefaultSettingsFile());
    // ~/.config/tovanix/tovanix.conf, or under $XDG_CONFIG_HOME.
    static QString DefaultSettingsFile();

    // The context of this process, created by Init and never freed.
    static CAppContext* Context();
};
