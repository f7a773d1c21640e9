// The main window: its layout, menus, captions and closing.
#include "ui/main/CTovanixDlg.h"

#include "app/strings.h"
#include "commands/command_shutdown.h"
#include "discovery/local_adapters.h"
#include "ui/about/CAboutDlg.h"
#include "ui/common/app_icon.h"
#include "ui/common/device_commands.h"
#include "ui/common/dialog_units.h"
#include "ui/common/wait_processing_events.h"
#include "ui/main/language_menu.h"
#include "ui/main/list_columns.h"

#include <QAction>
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
#include <QStatusBar>
#include <QVBoxLayout>

namespace {

QString Text(uint16_t id) {
    return QString::fromStdU16String(UiString(id));
}

} // namespace

CTovanixDlg::CTovanixDlg(CAppContext* context, QWidget* parent)
    : QDialog(parent), m_pContext(context), m_watch([this] { return m_passRunning; },
                                                    [this] {
                                                        if (!m_shutDown) {
                                                            DoStartSearch();
                                                        }
                                                    }),
      m_searchFactory(&CTovanixDlg::MakeMulticastSearch),
      m_readLocalAddress([](Octets& octets) { GetLocalAddressOctets(octets); }),
      m_runBatchDialog(&CTovanixDlg::RunBatchDialog), m_seams{&MakeKeptAuthCommand, &MakeKeptNetworkCommand,
                                                              &ReadPlatformAdapters,
                                                              [this] {
                                                                  RefreshLocalOctets();
                                                                  return m_localOctets;
                                                              },
                                                              this},
      m_readPassProblem(&ReadPassProblem) {
    // A top-level window of its own in the task bar, with a minimize box, as the program's one window.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Tovanix"));
    setWindowIcon(AppIcon());

    BuildLayout();
    m_settingFlow = std::make_unique<CSettingFlowController>(*this, m_pContext, *m_list, m_seams);
    BuildMenus();

    // The context menu stands in for the window-manager menu, which a program cannot extend here.
    const QString about = Text(IDS_ABOUT_MENU);
    if (!about.isEmpty()) {
        m_aboutItem = new QAction(about, this);
        connect(m_aboutItem, &QAction::triggered, this, &CTovanixDlg::OnMenuAbout);
        addAction(m_aboutItem);
        setContextMenuPolicy(Qt::ActionsContextMenu);
    }

    SetCaptions();
    m_btnSetting->setEnabled(false);
    m_btnConnect->setEnabled(false);
    m_btnBatch->setEnabled(false);
    m_batchAction->setEnabled(false);

    m_searchTimer.setSingleShot(true);
    m_searchTimer.setInterval(kSearchTimerMs);
    connect(&m_searchTimer, &QTimer::timeout, this, &CTovanixDlg::OnTimer);
    m_inboxTimer.setSingleShot(true);
    m_inboxTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_inboxTimer, &QTimer::timeout, this, [this] { ApplyInbox(kApplyBudgetMs); });
    m_passTimer.setInterval(kPassTickMs);
    connect(&m_passTimer, &QTimer::timeout, this, &CTovanixDlg::OnPassTick);

    connect(m_btnSearch, &QPushButton::clicked, this, &CTovanixDlg::OnSearch);
    auto* refresh = new QAction(this);
    refresh->setShortcut(QKeySequence::Refresh);
    connect(refresh, &QAction::triggered, this, [this] {
        if (m_btnSearch->isEnabled()) {
            m_btnSearch->click();
        }
    });
    addAction(refresh);
    // Typing order: the filter, the list, then the buttons from top to bottom.
    setTabOrder(m_filterEdit, m_list);
    setTabOrder(m_list, m_btnSearch);
    setTabOrder(m_btnSearch, m_btnSetting);
    setTabOrder(m_btnSetting, m_btnConnect);
    setTabOrder(m_btnConnect, m_btnBatch);
    connect(m_btnSetting, &QPushButton::clicked, this, &CTovanixDlg::OnSetting);
    connect(m_btnConnect, &QPushButton::clicked, this, &CTovanixDlg::OnConnect);
    connect(m_btnBatch, &QPushButton::clicked, this, &CTovanixDlg::OnAssignAddresses);
    connect(m_list, &CBasicListCtrl::rowClicked, this, &CTovanixDlg::OnListClick);
    // The buttons follow the highlighted row however it changes: click, arrow keys, Home/End.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CTovanixDlg::OnListClick);
    connect(m_list, &CBasicListCtrl::rowDoubleClicked, this, &CTovanixDlg::OnListDblClk);
}

CTovanixDlg::~CTovanixDlg() {
    Shutdown();
    // Stops the flow's multicast login and detaches from it.
    m_settingFlow.reset();
}

void CTovanixDlg::BuildLayout() {
    const DIALOG_UNITS du = DialogUnitsFor(font());

    m_list = new CBasicListCtrl(this);
    m_list->setObjectName(QStringLiteral("list"));
    m_list->setProperty("controlId", IDC_LIST);
    m_list->setMinimumSize(du.Size(370, 168));

    auto makeButton = [&](const char* name, int id, int widthUnits) {
        auto* button = new QPushButton(this);
        button->setObjectName(QString::fromLatin1(name));
        button->setProperty("controlId", id);
        button->setAutoDefault(false); // none of the buttons is the default button
        button->setMinimumSize(du.Size(widthUnits, 14));
        return button;
    };
    m_btnSearch = makeButton("search", IDC_SEARCH, 50);
    m_btnSetting = makeButton("setting", IDC_SETTING, 49);
    m_btnConnect = makeButton("connect", IDC_CONNECT, 49);
    m_btnBatch = makeButton("batch", IDC_BATCH, 49);

    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setProperty("controlId", IDC_LABEL);
    m_label->setMinimumSize(du.ScalePixels(300), du.Height(8));

    // The classic arrangement: the label above the list, the buttons to its right in a column; the
    // status bar below it all, edge to edge.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* grid = new QGridLayout;
    outer->addLayout(grid, 1);
    grid->setContentsMargins(du.Width(21), du.Height(26), du.Width(16), du.Height(24));
    grid->setHorizontalSpacing(du.Width(11));
    grid->setVerticalSpacing(du.Height(4));
    auto* labelRow = new QHBoxLayout;
    labelRow->setContentsMargins(du.Width(3), 0, 0, 0);
    labelRow->addWidget(m_label);
    labelRow->addStretch(1);
    BuildFilter();
    labelRow->addWidget(m_filterEdit);
    grid->addLayout(labelRow, 0, 0);
    grid->addWidget(m_list, 1, 0);
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(du.Height(6));
    buttons->addWidget(m_btnSearch);
    buttons->addWidget(m_btnSetting);
    buttons->addWidget(m_btnConnect);
    buttons->addWidget(m_btnBatch);
    buttons->addStretch(1);
    grid->addLayout(buttons, 1, 1);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(0, 1);

    m_statusBar = new CStatusBar(this);
    outer->addWidget(m_statusBar);

    m_menuBar = new QMenuBar(this);
    outer->setMenuBar(m_menuBar);

    for (int column = 0; column < kListColumnCount; ++column) {
        m_list->InsertColumn(column, Text(kListColumns[column].captionId), kListColumns[column].width);
        m_list->setColumnHidden(column, kListColumns[column].optional);
    }
    resize(du.Width(468), du.Height(230) + m_menuBar->sizeHint().height() + m_statusBar->sizeHint().height());
}

void CTovanixDlg::BuildMenus() {
    auto addItem = [this](QMenu* menu, int commandId, void (CTovanixDlg::*handler)()) {
        QAction* action = menu->addAction(QString());
        action->setData(commandId);
        if (handler) {
            connect(action, &QAction::triggered, this, handler);
        }
        return action;
    };
    m_fileMenu = m_menuBar->addMenu(QString());
    QAction* exportShown = addItem(m_fileMenu, ID_MENU_EXPORT_SHOWN, nullptr);
    connect(exportShown, &QAction::triggered, this, [this] { OnExport(true); });
    QAction* exportAll = addItem(m_fileMenu, ID_MENU_EXPORT_ALL, nullptr);
    connect(exportAll, &QAction::triggered, this, [this] { OnExport(false); });
    m_fileMenu->addSeparator();
    addItem(m_fileMenu, ID_MENU_EXIT, &CTovanixDlg::OnMenuExit)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    m_editMenu = m_menuBar->addMenu(QString());
    QAction* copy = addItem(m_editMenu, ID_MENU_COPY, &CTovanixDlg::OnCopy);
    copy->setShortcut(QKeySequence::Copy);
    m_viewMenu = m_menuBar->addMenu(QString());
    m_keepSearching = addItem(m_viewMenu, ID_MENU_KEEP_SEARCHING, nullptr);
    m_keepSearching->setCheckable(true);
    connect(m_keepSearching, &QAction::toggled, this, &CTovanixDlg::SetWatchMode);
    m_settingMenu = m_menuBar->addMenu(QString());
    addItem(m_settingMenu, ID_MENU_UPNP, &CTovanixDlg::OnMenuUpnp);
    addItem(m_settingMenu, ID_MENU_NETWORK, &CTovanixDlg::OnSetting);
    m_settingMenu->addSeparator();
    m_batchAction = addItem(m_settingMenu, ID_MENU_BATCH, &CTovanixDlg::OnAssignAddresses);
    m_optionMenu = m_menuBar->addMenu(QString());
    m_languageMenu = m_optionMenu->addMenu(QString());
    for (const LANGUAGE_ITEM& item : kLanguageItems) {
        QAction* action = m_languageMenu->addAction(QString());
        action->setData(item.commandId);
        const int32_t code = item.code;
        connect(action, &QAction::triggered, this, [this, code] { OnLanguage(code); });
    }
    m_helpMenu = m_menuBar->addMenu(QString());
    addItem(m_helpMenu, ID_MENU_ABOUT, &CTovanixDlg::OnMenuAbout);
}

QAction* CTovanixDlg::MenuAction(int commandId) const {
    for (QAction* action : m_menuBar->findChildren<QAction*>()) {
        if (action->data().toInt() == commandId) {
            return action;
        }
    }
    return nullptr;
}

// Every caption that follows the language: buttons, label, menus (by position), column captions.
void CTovanixDlg::SetCaptions() {
    m_btnSearch->setText(Text(IDS_SEARCH));
    m_btnSetting->setText(Text(IDS_SETTING));
    m_btnConnect->setText(Text(IDS_CONNECT));
    m_btnBatch->setText(Text(IDS_BATCH_MENU)); // the table's text carries its access key
    m_label->setText(Text(IDS_LIST_TITLE));
    SetAccessKeys();
    m_statusBar->SetCaptions();
    // The classic sizes are least sizes: a longer caption widens its control (and the window).
    const DIALOG_UNITS du = DialogUnitsFor(font());
    const std::pair<QWidget*, int> classicWidths[] = {{m_btnSearch, du.Width(50)},
                                                      {m_btnSetting, du.Width(49)},
                                                      {m_btnConnect, du.Width(49)},
                                                      {m_btnBatch, du.Width(49)},
                                                      {m_label, du.ScalePixels(300)}};
    for (const auto& [control, width] : classicWidths) {
        control->setMinimumWidth(std::max(width, control->sizeHint().width()));
    }
    // A window already shown does not grow by itself when its controls' least sizes rise.
    if (layout()) {
        layout()->activate();
        const QSize least = minimumSizeHint().expandedTo(minimumSize());
        if (width() < least.width() || height() < least.height())
            resize(size().expandedTo(least));
    }

    m_fileMenu->setTitle(Text(IDS_FILE));
    MenuAction(ID_MENU_EXPORT_SHOWN)->setText(Text(IDS_EXPORT_SHOWN));
    MenuAction(ID_MENU_EXPORT_ALL)->setText(Text(IDS_EXPORT_ALL));
    MenuAction(ID_MENU_EXIT)->setText(Text(IDS_EXIT));
    m_editMenu->setTitle(Text(IDS_EDIT));
    m_viewMenu->setTitle(Text(IDS_VIEW));
    MenuAction(ID_MENU_KEEP_SEARCHING)->setText(Text(IDS_KEEP_SEARCHING));
    MenuAction(ID_MENU_COPY)->setText(Text(IDS_COPY));
    m_settingMenu->setTitle(Text(IDS_SETTING));
    m_settingMenu->actions().at(0)->setText(Text(IDS_UPNP));
    m_settingMenu->actions().at(1)->setText(Text(IDS_NETWORK));
    m_batchAction->setText(Text(IDS_BATCH_MENU));
    m_optionMenu->setTitle(Text(IDS_OPTION));
    m_languageMenu->setTitle(Text(IDS_LANGUAGE));
    const QList<QAction*> languages = m_languageMenu->actions();
    for (size_t i = 0; i < kLanguageItems.size(); ++i) {
        languages.at(static_cast<int>(i))->setText(QString::fromUtf16(kLanguageItems[i].caption));
    }
    m_helpMenu->setTitle(Text(IDS_HELP));
    m_helpMenu->actions().at(0)->setText(Text(IDS_ABOUT));

    for (int column = 0; column < kListColumnCount; ++column) {
        m_list->SetColumnCaption(column, Text(kListColumns[column].captionId));
    }
    SetViewCaptions();
}

void CTovanixDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_started) {
        return;
    }
    m_started = true;
    // The first search starts once the window is up, after a short pause that lets it paint.
    QTimer::singleShot(0, this, [this] {
        ::WaitProcessingEvents(10);
        if (!m_shutDown) {
            DoStartSearch();
        }
    });
}

void CTovanixDlg::keyPressEvent(QKeyEvent* event) {
    // Enter on a focused push button presses it, as on every desktop. Elsewhere Enter opens Setting
    // for the highlighted device, and does nothing without one: a workbench window is not closed by
    // a stray Enter. Escape and the close box end the window with Cancel (the base class).
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (auto* focused = qobject_cast<QPushButton*>(focusWidget())) {
            if (focused->isEnabled() && focused->isVisible())
                focused->click();
            return;
        }
        if (m_list->CurrentSelectedRow() >= 0 && m_btnSetting->isEnabled()) {
            OnSetting();
        }
        return;
    }
    QDialog::keyPressEvent(event);
}

void CTovanixDlg::OnMenuExit() {
    reject();
}

void CTovanixDlg::OnMenuAbout() {
    CAboutDlg about(this);
    about.exec();
}

void CTovanixDlg::OnLanguage(int32_t code) {
    m_languageCode = code;
    SelectLanguage(code);
    SetCaptions();
    // Redraw the whole window at once, menu bar included, in the new language.
    setUpdatesEnabled(false);
    setUpdatesEnabled(true);
}

void CTovanixDlg::done(int result) {
    Shutdown();
    QDialog::done(result);
}

void CTovanixDlg::Shutdown() {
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
    // Order matters: first no worker may wait for this window any more, then the commands forget
    // it, then the search (whose destructor waits for its workers) goes.
    m_gate.Close();
    m_inbox.Close();
    DetachCommandObserver(this);
    if (m_pSearch) {
        m_pSearch->Stop();
        m_pSearch.reset();
    }
}
