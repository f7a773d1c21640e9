// View > Adapters: the adapters the window searches on. "All adapters" (the default) or a set of
// the usable ones, each shown with its address and remembered in the window's settings. Before each
// pass the menu follows the adapters there are now: one of the choice that is no longer usable is
// dropped from it with a note in the status bar, and a choice left empty is all adapters again, so a
// search never runs on nothing. While a choice is active the status bar shows "Adapters: n of m".
#pragma once

#include "discovery/local_adapters.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

class QLabel;
class QMenu;
class QSettings;
class QStatusBar;

class CAdapterChoice : public QObject {
    Q_OBJECT
public:
    // Adds the Adapters menu to `view` and its fields to `statusBar`.
    CAdapterChoice(QMenu& view, QStatusBar& statusBar, QObject* parent = nullptr);

    // Every caption again, in the current language.
    void SetCaptions();
    void Restore(const QSettings& settings);
    void Save(QSettings& settings) const;

    // Before a pass: the menu lists the usable adapters among `adapters`; chosen ones that are not
    // usable any more leave the choice and the status bar names them.
    void Refresh(const std::vector<RAW_ADAPTER>& adapters);
    // The adapters the search is limited to; empty for all.
    std::vector<std::string> Chosen() const;
    // Chooses these adapters (none: all), as the menu does.
    void Choose(const QStringList& names);

    QMenu* Menu() const { return m_menu; }

signals:
    // The user changed the choice: the next pass should use it.
    void changed();

private:
    void BuildMenu();
    void ShowFields();

    QMenu* m_menu;
    QLabel* m_count;
    QLabel* m_note;
    QStringList m_chosen;
    QStringList m_dropped; // the last adapters left out because they had gone, for a language switch
    // The usable adapters as the menu lists them: name and address.
    std::vector<std::pair<QString, QString>> m_usable;
};
