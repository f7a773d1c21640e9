// The main window's commands, one QAction each with its access key and shortcut, as Qt's own
// examples build a main window: the menus hold them, the buttons beside the list stand for them, and
// a command's state (enabled, checked) is its action's. Each action has an object name, so that
// tests, tools and the accessibility tree find it by what it does.
#pragma once

#include <QString>
#include <cstdint>
#include <utility>
#include <vector>

class QAction;
class QMainWindow;
class QMenu;

struct MAIN_ACTIONS {
    QAction* search = nullptr;  // F5
    QAction* setting = nullptr; // the Setting button: the Network page
    QAction* connect = nullptr;
    QAction* batch = nullptr; // Setting > Assign addresses..., and its button
    QAction* exportShown = nullptr;
    QAction* exportAll = nullptr;
    QAction* openPlan = nullptr;      // File > Open site plan...
    QAction* closePlan = nullptr;     // File > Close site plan; enabled while a plan is open
    QAction* siteReport = nullptr;    // File > Site report...
    QAction* exit = nullptr;          // Ctrl+Q
    QAction* copy = nullptr;          // Ctrl+C
    QAction* keepSearching = nullptr; // checkable
    QAction* changes = nullptr;       // View > Changes...: the change journal and undo
    QAction* upnp = nullptr;
    QAction* network = nullptr;
    QAction* about = nullptr;     // Help > About
    QAction* aboutItem = nullptr; // the window's context menu, in the language of the start; may be null
    QAction* find = nullptr;      // Ctrl+F: to the filter box
    std::vector<std::pair<QAction*, int32_t>> languages; // Option > Language ("language<code>")

    QMenu* file = nullptr;
    QMenu* edit = nullptr;
    QMenu* view = nullptr;
    QMenu* settingMenu = nullptr;
    QMenu* option = nullptr;
    QMenu* language = nullptr;
    QMenu* help = nullptr;
};

// Makes the actions (children of the window, which takes the shortcuts of those not in a menu) and
// the menu bar's menus.
MAIN_ACTIONS BuildMainActions(QMainWindow& window);
// Every caption in the current language. Search, Setting and Connect get access keys that differ.
void SetActionCaptions(const MAIN_ACTIONS& actions);
// The caption with an access key: the first Latin letter is marked; a caption without one (Chinese,
// Japanese, Thai) gets the key in brackets after it, as those languages' programs show it.
QString WithAccessKey(const QString& caption, QChar fallback);
