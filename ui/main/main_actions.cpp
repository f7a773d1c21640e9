/*
 * Builds the main window's actions and menus, then fills in their captions as a separate step.
 * Building leaves menus and nearly all actions without text, so SetActionCaptions has to run
 * afterwards, and can run again whenever the language changes without rebuilding anything. The
 * actions are owned by the window, and MAIN_ACTIONS merely carries pointers to them. Captions come
 * from the string table by id, except the language names, and the helpers at either end of the
 * code find or add the access key marked by an ampersand.
 */
#include "ui/main/main_actions.h"

#include "app/string_ids.h"
#include "app/strings.h"
#include "ui/main/language_menu.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace {

QString Text(uint16_t id) {
    return QString::fromStdU16String(UiString(id));
}

// The owner becomes the action's parent and deletes it. An action made without a shortcut gets an
// empty key sequence, which means none.
QAction* MakeAction(QObject* owner, const char* name, const QKeySequence& shortcut = {}) {
    auto* action = new QAction(owner);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(shortcut);
    return action;
}

// The access key of a caption, in lower case; empty when it has none.
QString KeyOf(const QString& text) {
    // "&Search" gives "s". Lower case lets keys be compared regardless of how the caption writes
    // them.
    const qsizetype at = text.indexOf(QLatin1Char('&'));
    return at < 0 ? QString() : text.mid(at + 1, 1).toLower();
}

} // namespace

MAIN_ACTIONS BuildMainActions(QMainWindow& window) {
    MAIN_ACTIONS a;
    a.search = MakeAction(&window, "searchAction", QKeySequence::Refresh);
    a.setting = MakeAction(&window, "settingAction");
    a.connect = MakeAction(&window, "connectAction");
    a.batch = MakeAction(&window, "batchAction");
    a.find = MakeAction(&window, "findAction", QKeySequence::Find);
    // Actions in no menu act through the window.
    window.addActions({a.search, a.setting, a.connect, a.find});

    QMenuBar* bar = window.menuBar();
    a.file = bar->addMenu(QString());
    a.exportShown = MakeAction(&window, "exportShownAction");
    a.exportAll = MakeAction(&window, "exportAllAction");
    a.openPlan = MakeAction(&window, "openPlanAction");
    a.closePlan = MakeAction(&window, "closePlanAction");
    // No plan is open at the start, so there is nothing to close yet.
    a.closePlan->setEnabled(false);
    a.siteReport = MakeAction(&window, "siteReportAction");
    a.exit = MakeAction(&window, "exitAction", QKeySequence(Qt::CTRL | Qt::Key_Q));
    a.file->addActions({a.openPlan, a.closePlan});
    a.file->addSeparator();
    a.file->addActions({a.exportShown, a.exportAll, a.siteReport});
    a.file->addSeparator();
    a.file->addAction(a.exit);

    a.edit = bar->addMenu(QString());
    a.copy = MakeAction(&window, "copyAction", QKeySequence::Copy);
    a.edit->addAction(a.copy);

    a.view = bar->addMenu(QString());
    a.keepSearching = MakeAction(&window, "keepSearchingAction");
    a.keepSearching->setCheckable(true);
    a.changes = MakeAction(&window, "changesAction");
    a.view->addActions({a.keepSearching, a.changes});

    a.settingMenu = bar->addMenu(QString());
    a.upnp = MakeAction(&window, "upnpAction");
    a.network = MakeAction(&window, "networkAction");
    a.settingMenu->addActions({a.upnp, a.network});
    a.settingMenu->addSeparator();
    a.settingMenu->addAction(a.batch);

    a.option = bar->addMenu(QString());
    a.language = a.option->addMenu(QString());
    for (const LANGUAGE_ITEM& item : kLanguageItems) {
        QAction* action = MakeAction(&window, "");
        // The name carries the language code, so it replaces the empty one given above: code 1028
        // becomes "language1028".
        action->setObjectName(QStringLiteral("language%1").arg(item.code));
        a.language->addAction(action);
        // Appended in the order of kLanguageItems; SetActionCaptions relies on that, pairing both
        // lists by index.
        a.languages.emplace_back(action, item.code);
    }

    a.help = bar->addMenu(QString());
    a.about = MakeAction(&window, "aboutAction");
    a.help->addAction(a.about);
    // The context menu stands in for the window-manager menu, which a program cannot extend here. Its
    // item keeps the caption of the start.
    if (const QString about = Text(IDS_ABOUT_MENU); !about.isEmpty()) {
        // Made only when the text exists, so aboutItem can stay null and users of it must check.
        // SetActionCaptions leaves it alone, which is how it keeps its first caption.
        a.aboutItem = MakeAction(&window, "aboutItem");
        a.aboutItem->setText(about);
    }
    return a;
}

// Needs the struct as BuildMainActions returned it: the pointers are used without a check, and
// `languages` must hold an entry for each language item.
void SetActionCaptions(const MAIN_ACTIONS& a) {
    a.search->setText(WithAccessKey(Text(IDS_SEARCH), QLatin1Char('S')));
    QString setting = WithAccessKey(Text(IDS_SETTING), QLatin1Char('T'));
    a.connect->setText(WithAccessKey(Text(IDS_CONNECT), QLatin1Char('C')));
    // Search and Setting often begin with the same letter: the second takes its next free letter.
    if (KeyOf(setting) == KeyOf(a.search->text())) {
        // The old mark goes first, so that the loop sees only the caption's own characters and no
        // second mark is left behind. With "&Search", "&Setting" and "&Connect" the taken keys are
        // "sc"; the loop starts at index 1, finds "e" free and gives "S&etting".
        setting.remove(QLatin1Char('&'));
        const QString taken = KeyOf(a.search->text()) + KeyOf(a.connect->text());
        for (qsizetype i = 1; i < setting.size(); ++i) {
            if (setting.at(i).unicode() < 0x80 && setting.at(i).isLetter() &&
                !taken.contains(setting.at(i).toLower())) {
                setting.insert(i, QLatin1Char('&'));
                break;
            }
        }
    }
    a.setting->setText(setting);
    a.batch->setText(Text(IDS_BATCH_MENU)); // the table's text carries its access key

    a.file->setTitle(Text(IDS_FILE));
    a.exportShown->setText(Text(IDS_EXPORT_SHOWN));
    a.exportAll->setText(Text(IDS_EXPORT_ALL));
    a.openPlan->setText(Text(IDS_SITE_OPEN));
    a.closePlan->setText(Text(IDS_SITE_CLOSE));
    a.siteReport->setText(Text(IDS_REPORT_MENU));
    a.exit->setText(Text(IDS_EXIT));
    a.edit->setTitle(Text(IDS_EDIT));
    a.copy->setText(Text(IDS_COPY));
    a.view->setTitle(Text(IDS_VIEW));
    a.keepSearching->setText(Text(IDS_KEEP_SEARCHING));
    a.changes->setText(Text(IDS_CHANGES_MENU));
    a.settingMenu->setTitle(Text(IDS_SETTING));
    a.upnp->setText(Text(IDS_UPNP));
    a.network->setText(Text(IDS_NETWORK));
    a.option->setTitle(Text(IDS_OPTION));
    a.language->setTitle(Text(IDS_LANGUAGE));
    for (size_t i = 0; i < kLanguageItems.size(); ++i) {
        // Taken from the item itself and not from the string table, so each language keeps its own
        // name whatever language is current.
        a.languages[i].first->setText(QString::fromUtf16(kLanguageItems[i].caption));
    }
    a.help->setTitle(Text(IDS_HELP));
    a.about->setText(Text(IDS_ABOUT));
}

QString WithAccessKey(const QString& caption, QChar fallback) {
    // A caption that already has a mark keeps it, so a translation can choose its own key.
    if (caption.contains(QLatin1Char('&'))) {
        return caption;
    }
    for (qsizetype i = 0; i < caption.size(); ++i) {
        const QChar c = caption.at(i);
        // Only ASCII letters qualify, as others may be missing from a keyboard: "Search" becomes
        // "&Search", while "Öffnen" becomes "Ö&ffnen". A caption with no such letter falls through
        // to the bracketed fallback, so "検索" with S becomes "検索(&S)".
        if (c.unicode() < 0x80 && c.isLetter()) {
            return caption.left(i) + QLatin1Char('&') + caption.mid(i);
        }
    }
    return caption + QStringLiteral("(&") + fallback + QLatin1Char(')');
}
