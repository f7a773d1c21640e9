/*
 * Keeps a set of adapter names in step with a menu of checkable entries and two status bar labels.
 * Restore, Refresh and Choose update m_chosen and then call ShowFields, which derives the check
 * marks and labels from the members. BuildMenu recreates the entries from m_usable without
 * checking them, so ShowFields has to follow it. Only Choose emits changed(); Restore and Refresh
 * alter the choice silently.
 */
#include "ui/main/CAdapterChoice.h"

#include "app/adapter_choice.h"
#include "app/string_ids.h"
#include "app/strings.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QStatusBar>
#include <algorithm>

namespace {

QString Text(uint16_t id) {
    return QString::fromStdU16String(UiString(id));
}

const QString kSettingsKey = QStringLiteral("search/adapters");

} // namespace

// The menu title stays empty until SetCaptions runs; the entries and labels get their text here.
CAdapterChoice::CAdapterChoice(QMenu& view, QStatusBar& statusBar, QObject* parent)
    : QObject(parent), m_menu(view.addMenu(QString())), m_count(new QLabel(&statusBar)),
      m_note(new QLabel(&statusBar)) {
    m_menu->setObjectName(QStringLiteral("adaptersMenu"));
    m_count->setObjectName(QStringLiteral("adapterCount"));
    m_note->setObjectName(QStringLiteral("adapterNote"));
    m_note->setWordWrap(true);
    statusBar.addWidget(m_note);
    statusBar.addPermanentWidget(m_count);
    BuildMenu();
    ShowFields();
}

void CAdapterChoice::SetCaptions() {
    m_menu->setTitle(Text(IDS_ADAPTERS_MENU));
    BuildMenu();
    ShowFields();
}

void CAdapterChoice::Restore(const QSettings& settings) {
    // A missing key gives an empty list, which means all adapters. The names are not compared with
    // m_usable here; the next Refresh does that.
    m_chosen = settings.value(kSettingsKey).toStringList();
    // A hand-edited "adapters=" reads as one empty name: no adapter, so no choice.
    m_chosen.removeAll(QString());
    ShowFields();
}

void CAdapterChoice::Save(QSettings& settings) const {
    settings.setValue(kSettingsKey, m_chosen);
}

void CAdapterChoice::Refresh(const std::vector<RAW_ADAPTER>& adapters) {
    std::vector<std::pair<QString, QString>> usable;
    // UsableAdapterNames sets the order of the menu. The address comes from the first adapter with
    // a matching name.
    for (const std::string& name : UsableAdapterNames(adapters)) {
        for (const RAW_ADAPTER& adapter : adapters) {
            if (adapter.name == name) {
                usable.emplace_back(QString::fromStdString(name), QString::fromStdString(adapter.address));
                break;
            }
        }
    }
    // Compared before the move below overwrites the old list. The pairs include the address, so an
    // adapter that only changed address also rebuilds the menu.
    const bool listChanged = usable != m_usable;
    m_usable = std::move(usable);
    QStringList kept;
    QStringList dropped;
    for (const QString& name : m_chosen) {
        const bool stillUsable = std::any_of(m_usable.begin(), m_usable.end(),
                                             [&name](const auto& adapter) { return adapter.first == name; });
        (stillUsable ? kept : dropped) << name;
    }
    // m_dropped is replaced only when a name is lost, so the note outlives later passes until
    // Choose clears it. With A and B chosen and only B usable, m_chosen becomes B and the note
    // names A.
    if (!dropped.isEmpty()) {
        m_chosen = kept;
        m_dropped = dropped;
    }
    if (listChanged) {
        BuildMenu();
    }
    ShowFields();
}

std::vector<std::string> CAdapterChoice::Chosen() const {
    std::vector<std::string> names;
    for (const QString& name : m_chosen) {
        names.push_back(name.toStdString());
    }
    return names;
}

void CAdapterChoice::Choose(const QStringList& names) {
    m_chosen = names;
    m_dropped.clear();
    ShowFields();
    emit changed();
}

void CAdapterChoice::BuildMenu() {
    m_menu->clear();
    QAction* all = m_menu->addAction(Text(IDS_ALL_ADAPTERS));
    all->setObjectName(QStringLiteral("adapterAll"));
    all->setCheckable(true);
    // The menu is rebuilt only when the adapters change, never from one of its own actions.
    connect(all, &QAction::triggered, this, [this] { Choose({}); });
    m_menu->addSeparator();
    for (const auto& [name, address] : m_usable) {
        QAction* action = m_menu->addAction(name + QStringLiteral("  ") + address);
        action->setObjectName(QStringLiteral("adapter:") + name);
        action->setData(name);
        action->setCheckable(true);
        // Several adapters may be chosen; taking the last one away is all adapters again.
        connect(action, &QAction::triggered, this, [this, name = name](bool checked) {
            QStringList names = m_chosen;
            if (checked) {
                names << name;
            } else {
                names.removeAll(name);
            }
            Choose(names);
        });
    }
}

void CAdapterChoice::ShowFields() {
    for (QAction* action : m_menu->actions()) {
        if (action->isCheckable()) {
            const QString name = action->data().toString();
            // The "all" entry carries no data, so its name reads as empty and it is checked
            // exactly when nothing is chosen. Clicking it while checked would uncheck it, and this
            // sets it back. setChecked does not emit triggered, so Choose is not entered again.
            action->setChecked(name.isEmpty() ? m_chosen.isEmpty() : m_chosen.contains(name));
        }
    }
    m_count->setVisible(!m_chosen.isEmpty());
    // The total is never below the chosen count: two restored names before the first Refresh give
    // 2 and 2, not 2 and 0.
    m_count->setText(Text(IDS_ADAPTERS_COUNT)
                         .arg(m_chosen.size())
                         .arg(std::max<qsizetype>(m_chosen.size(), static_cast<qsizetype>(m_usable.size()))));
    m_note->setVisible(!m_dropped.isEmpty());
    m_note->setText(Text(IDS_ADAPTERS_GONE).arg(m_dropped.join(QStringLiteral(", "))));
}
