// The main window: its layout, its actions and the buttons that stand for them, captions, keys and
// closing.
#include "ui/main/CMainWindow.h"

#include "app/CAppContext.h"
#include "app/strings.h"
#include "commands/CLoginCommand.h"
#include "commands/CNetworkCommand.h"
#include "commands/command_registry.h"
#include "discovery/local_adapters.h"
#include "ui/about/CAboutDlg.h"
#include "ui/common/app_icon.h"
#include "ui/common/dialog_units.h"
#include "ui/main/CAdapterChoice.h"
#include "ui/main/CDuplicateMacs.h"

#include <QAction>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGridLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>

namespace {

QString Text(uint16_t id) {
    return QString::fromStdU16String(UiString(id));
}

// A push button that stands for an action: it shows the action's caption and state and triggers it.
void StandFor(QPushButton* button, QAction* action) {
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
    QObject::connect(action, &QAction::changed, button, [button, action] {
        button->setText(action->text());
        button->setEnabled(action->isEnabled());
    });
}

} // namespace

CMainWindow::CMainWindow(CAppContext* context, QWidget* parent)
    : QMainWindow(parent), m_pContext(context), m_watch([this] { return m_passRunning; },
                                                        [this] {
                                                            if (!m_shutDown) {
                                                                DoStartSearch();
                                                            }
                                                        }),
      m_searchAgain([this] { DoStartSearch(); },
                    [this](std::chrono::milliseconds delay, std::function<void()> call) {
                        // From the event loop, and after a delay from a timer of this window; a
                        // precise one, as a coarse one may fire a twentieth of the delay early.
                        m_gate.Post([this, delay, call = std::move(call)] {
                            QTimer::singleShot(delay, Qt::PreciseTimer, this, [this, call] {
                                if (!m_gate.IsClosed()) {
                                    call();
                                }
                            });
                        });
                    }),
      m_windowSeams{&CMainWindow::MakeMulticastSearch,
                    [](Octets& octets) { GetLocalAddressOctets(octets); },
                    &ReadPassProblem,
                    &CMainWindow::RunBatchDialog,
                    {}},
      m_seams{&MakeCommand<CLoginCommand>,
              &MakeCommand<CNetworkCommand>,
              &ReadPlatformAdapters,
              [this] {
                  RefreshLocalOctets();
                  return m_localOctets;
              },
              &m_searchAgain,
              {},
              {}} {
    // A top-level window of its own in the task bar, with a minimize box, as the program's one window.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Tovanix"));
    setWindowIcon(AppIcon());

    m_actions = BuildMainActions(*this);
    BuildLayout();
    m_adapterChoice = new CAdapterChoice(*m_actions.view, *m_statusBar, this);
    m_duplicates = std::make_unique<CDuplicateMacs>(*m_statusBar);
    m_seams.inThisSubnet = [this](const DEVICE_RECORD& device) {
        RefreshLocalOctets();
        return !IsForeign(device);
    };
    m_seams.passAnswers = [this] { return m_duplicates->All(); };
    m_settingFlow = std::make_unique<CSettingFlowController>(*this, m_pContext, *m_list, m_seams);
    m_site = new CSitePlanController(*this, *m_list, *m_statusBar, [this](const QString& mac) {
        DEVICE_RECORD* record = nullptr;
        const bool found = m_pContext && m_pContext->m_pDeviceTable &&
                           m_pContext->m_pDeviceTable->Find(mac.toStdU16String(), record);
        return found ? static_cast<const DEVICE_RECORD*>(record) : nullptr;
    });
    ConnectActions();
    SetCaptions();
    for (QAction* action : {m_actions.setting, m_actions.connect, m_actions.batch}) {
        action->setEnabled(false);
    }

    m_searchTimer.setSingleShot(true);
    m_searchTimer.setInterval(kSearchTimerMs);
    connect(&m_searchTimer, &QTimer::timeout, this, &CMainWindow::OnTimer);
    m_inboxTimer.setSingleShot(true);
    m_inboxTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_inboxTimer, &QTimer::timeout, this, [this] { ApplyInbox(kApplyBudgetMs); });
    m_passTimer.setInterval(kPassTickMs);
    connect(&m_passTimer, &QTimer::timeout, this, &CMainWindow::OnPassTick);

    connect(m_list, &CDeviceListView::rowClicked, this, &CMainWindow::OnListClick);
    // The buttons follow the highlighted row however it changes: click, arrow keys, Home/End.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CMainWindow::OnListClick);
    connect(m_list, &CDeviceListView::rowDoubleClicked, this, &CMainWindow::OnListDblClk);
}

CMainWindow::~CMainWindow() {
    Shutdown();
    // Stops the flow's multicast login and detaches from it.
    m_settingFlow.reset();
}

void CMainWindow::BuildLayout() {
    const DIALOG_UNITS du = DialogUnitsFor(font());
    auto* central = new QWidget(this);
    setCentralWidget(central);

    m_list = new CDeviceListView(central);
    m_list->setObjectName(QStringLiteral("list"));
    m_list->setMinimumSize(du.Size(370, 168));

    auto makeButton = [&](const char* name, QAction* action, int widthUnits) {
        auto* button = new QPushButton(central);
        button->setObjectName(QString::fromLatin1(name));
        button->setAutoDefault(false); // none of the buttons is the default button
        button->setMinimumSize(du.Size(widthUnits, 14));
        StandFor(button, action);
        return button;
    };
    m_buttons = {makeButton("search", m_actions.search, 50), makeButton("setting", m_actions.setting, 49),
                 makeButton("connect", m_actions.connect, 49), makeButton("batch", m_actions.batch, 49)};

    m_label = new QLabel(central);
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setMinimumSize(du.ScalePixels(300), du.Height(8));

    // The classic arrangement: the label above the list, the buttons to its right in a column; the
    // status bar below it all, edge to edge.
    auto* grid = new QGridLayout(central);
    grid->setContentsMargins(du.Width(21), du.Height(26), du.Width(16), du.Height(24));
    grid->setHorizontalSpacing(du.Width(11));
    grid->setVerticalSpacing(du.Height(4));
    auto* labelRow = new QHBoxLayout;
    labelRow->setContentsMargins(du.Width(3), 0, 0, 0);
    labelRow->addWidget(m_label);
    labelRow->addStretch(1);
    BuildFilter(central);
    labelRow->addWidget(m_filterEdit);
    grid->addLayout(labelRow, 0, 0);
    grid->addWidget(m_list, 1, 0);
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(du.Height(6));
    for (QPushButton* button : m_buttons) {
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    grid->addLayout(buttons, 1, 1);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(0, 1);

    m_statusBar = new CStatusBar(this);
    setStatusBar(m_statusBar);

    // Typing order: the filter, the list, then the buttons from top to bottom.
    setTabOrder(m_filterEdit, m_list);
    QWidget* previous = m_list;
    for (QPushButton* button : m_buttons) {
        setTabOrder(previous, button);
        previous = button;
    }

    resize(du.Width(468), du.Height(230) + menuBar()->sizeHint().height() + m_statusBar->sizeHint().height());
}

void CMainWindow::ConnectActions() {
    const MAIN_ACTIONS& a = m_actions;
    connect(a.search, &QAction::triggered, this, &CMainWindow::OnSearch);
    connect(a.setting, &QAction::triggered, this, &CMainWindow::OnSetting);
    connect(a.network, &QAction::triggered, this, &CMainWindow::OnSetting);
    connect(a.upnp, &QAction::triggered, this, &CMainWindow::OnMenuUpnp);
    connect(a.connect, &QAction::triggered, this, &CMainWindow::OnConnect);
    connect(a.batch, &QAction::triggered, this, &CMainWindow::OnAssignAddresses);
    connect(a.exportShown, &QAction::triggered, this, [this] { OnExport(true); });
    connect(a.exportAll, &QAction::triggered, this, [this] { OnExport(false); });
    connect(a.openPlan, &QAction::triggered, m_site, &CSitePlanController::OnOpenMenu);
    connect(a.closePlan, &QAction::triggered, m_site, &CSitePlanController::Close);
    connect(m_site, &CSitePlanController::openChanged, a.closePlan, &QAction::setEnabled);
    connect(a.siteReport, &QAction::triggered, this, &CMainWindow::OnSiteReport);
    connect(a.exit, &QAction::triggered, this, &QWidget::close);
    connect(a.copy, &QAction::triggered, this, &CMainWindow::OnCopy);
    connect(a.keepSearching, &QAction::toggled, &m_watch, &CWatchController::SetOn);
    connect(a.changes, &QAction::triggered, this, &CMainWindow::OnChanges);
    // Queued: the search starts after the menu's action has finished.
    connect(m_adapterChoice, &CAdapterChoice::changed, this, &CMainWindow::OnSearch, Qt::QueuedConnection);
    connect(a.about, &QAction::triggered, this, &CMainWindow::OnMenuAbout);
    for (const auto& [action, code] : a.languages) {
        connect(action, &QAction::triggered, this, [this, code = code] { OnLanguage(code); });
    }
    connect(a.find, &QAction::triggered, this, [this] {
        m_filterEdit->setFocus(Qt::ShortcutFocusReason);
        m_filterEdit->selectAll();
    });
    if (a.aboutItem) {
        connect(a.aboutItem, &QAction::triggered, this, &CMainWindow::OnMenuAbout);
        setContextMenuPolicy(Qt::CustomContextMenu);
        connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
            QMenu menu(this);
            menu.addAction(m_actions.aboutItem);
            menu.exec(mapToGlobal(at));
        });
    }
}

// Every caption that follows the language: actions and the buttons that stand for them, label,
// menus, status bar, column captions.
void CMainWindow::SetCaptions() {
    SetActionCaptions(m_actions);
    m_label->setText(Text(IDS_LIST_TITLE));
    m_statusBar->SetCaptions();
    m_adapterChoice->SetCaptions();
    m_duplicates->ShowCount();
    // The classic sizes are least sizes: a longer caption widens its control (and the window).
    const DIALOG_UNITS du = DialogUnitsFor(font());
    const std::pair<QWidget*, int> classicWidths[] = {{m_buttons[0], du.Width(50)},
                                                      {m_buttons[1], du.Width(49)},
                                                      {m_buttons[2], du.Width(49)},
                                                      {m_buttons[3], du.Width(49)},
                                                      {m_label, du.ScalePixels(300)}};
    for (const auto& [control, width] : classicWidths) {
        control->setMinimumWidth(std::max(width, control->sizeHint().width()));
    }
    // A window already shown does not grow by itself when its controls' least sizes rise.
    layout()->activate();
    const QSize least = minimumSizeHint().expandedTo(minimumSize());
    if (width() < least.width() || height() < least.height()) {
        resize(size().expandedTo(least));
    }
    SetViewCaptions();
}

void CMainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (m_started) {
        return;
    }
    m_started = true;
    // The first search starts once the window is up, after a short pause that lets it paint.
    QTimer::singleShot(10, this, [this] {
        if (!m_shutDown) {
            DoStartSearch();
        }
    });
}

void CMainWindow::keyPressEvent(QKeyEvent* event) {
    // Enter on a focused push button presses it, as on every desktop. Elsewhere Enter opens Setting
    // for the highlighted device, and does nothing without one: a workbench window is not closed by
    // a stray Enter. Escape closes the window, as the close box does.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && modifiers == Qt::NoModifier) {
        if (auto* focused = qobject_cast<QPushButton*>(focusWidget())) {
            if (focused->isEnabled() && focused->isVisible())
                focused->click();
            return;
        }
        if (m_list->CurrentSelectedRow() >= 0 && m_actions.setting->isEnabled()) {
            OnSetting();
        }
        return;
    }
    if (event->key() == Qt::Key_Escape && modifiers == Qt::NoModifier) {
        close();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void CMainWindow::OnMenuAbout() {
    CAboutDlg about(this);
    about.exec();
}

void CMainWindow::OnLanguage(int32_t code) {
    m_languageCode = code;
    SelectLanguage(code);
    m_rowTexts.Clear();
    SetCaptions();
    // Redraw the whole window at once, menu bar included, in the new language.
    setUpdatesEnabled(false);
    setUpdatesEnabled(true);
}

void CMainWindow::RunUntilClosed() {
    if (m_shutDown) {
        return;
    }
    QEventLoop loop;
    connect(this, &CMainWindow::closed, &loop, &QEventLoop::quit);
    show();
    loop.exec();
}

void CMainWindow::closeEvent(QCloseEvent* event) {
    const bool first = !m_shutDown;
    Shutdown();
    QMainWindow::closeEvent(event);
    if (first) {
        emit closed();
    }
}

void CMainWindow::Shutdown() {
    if (m_shutDown) {
        return;
    }
    m_shutDown = true;
    m_searchTimer.stop();
    m_passTimer.stop();
    m_watch.Stop();
    m_inboxTimer.stop();
    SaveSettings();
    // A web request of the flow ends at once; the flow's dialogs and a message box close, and the
    // flow's wait ends, so the window's own loop is reached right away.
    m_settingFlow->Close();
    for (QDialog* dialog : findChildren<QDialog*>()) {
        if (dialog->isVisible()) {
            dialog->reject();
        }
    }
    // Order matters: first no worker may reach this window any more, then the commands forget its
    // observer, then the search (whose destructor waits for its workers) goes.
    m_gate.Close();
    m_inbox.Close();
    DetachCommandObserver(&m_searchAgain);
    if (m_pSearch) {
        m_pSearch->Stop();
        m_pSearch.reset();
    }
}
