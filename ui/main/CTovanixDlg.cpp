#include "ui/main/CTovanixDlg.h"

#include "app/CAppContext.h"
#include "app/strings.h"
#include "app/trace.h"
#include "commands/command_shutdown.h"
#include "discovery/CBCMulticastSearch.h"
#include "discovery/local_adapters.h"
#include "discovery/reverse_path.h"
#include "discovery/text.h"
#include "ui/about/CAboutDlg.h"
#include "ui/device_commands.h"
#include "ui/login/CLoginDlg.h"
#include "ui/main/app_icon.h"
#include "ui/main/dialog_units.h"
#include "ui/main/language_menu.h"
#include "ui/main/message_box.h"
#include "ui/main/wait_pumping_messages.h"
#include "ui/settings/CSettingDlg.h"

#include <QAction>
#include <QEventLoop>
#include <QGridLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

namespace {

QString Text(uint16_t id) {
    return QString::fromStdU16String(LoadStringW(id));
}

QString ToQString(const std::u16string& text) {
    return QString::fromStdU16String(text);
}

// The list's columns: caption string id, width in pixels of the classic dialog font.
struct COLUMN {
    uint16_t captionId;
    int width;
};
constexpr COLUMN kColumns[] = {{109, 50}, {110, 120}, {111, 120}, {146, 120}, {147, 120}};

} // namespace

CTovanixDlg::CTovanixDlg(CAppContext* context, QWidget* parent)
    : QDialog(parent), m_pContext(context), m_searchFactory(&CTovanixDlg::MakeMulticastSearch),
      m_readLocalAddress([](int32_t (&octets)[4]) { GetLocalAddressOctets(octets); }),
      m_runLoginDialog(&CTovanixDlg::RunLoginDialog), m_runSettingDialog(&CTovanixDlg::RunSettingDialog),
      m_makeAuthCommand(&MakeKeptAuthCommand), m_makeNetworkCommand(&MakeKeptNetworkCommand),
      m_readAdapters(&ReadPlatformAdapters) {
    // A top-level window of its own in the task bar, with a minimize box, as the program's one window.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Tovanix"));
    setWindowIcon(AppIcon());

    BuildLayout();
    BuildMenus();

    // The context menu stands in for the window-manager menu, which a program cannot extend here.
    const QString about = Text(101);
    if (!about.isEmpty()) {
        m_aboutItem = new QAction(about, this);
        connect(m_aboutItem, &QAction::triggered, this, &CTovanixDlg::OnMenuAbout);
        addAction(m_aboutItem);
        setContextMenuPolicy(Qt::ActionsContextMenu);
    }

    SetCaptions();
    m_btnSetting->setEnabled(false);
    m_btnConnect->setEnabled(false);

    m_searchTimer.setSingleShot(true);
    m_searchTimer.setInterval(kSearchTimerMs);
    connect(&m_searchTimer, &QTimer::timeout, this, &CTovanixDlg::OnTimer);

    connect(m_btnSearch, &QPushButton::clicked, this, &CTovanixDlg::OnSearch);
    connect(m_btnSetting, &QPushButton::clicked, this, &CTovanixDlg::OnSetting);
    connect(m_btnConnect, &QPushButton::clicked, this, &CTovanixDlg::OnConnect);
    connect(m_list, &CBasicListCtrl::rowClicked, this, &CTovanixDlg::OnListClick);
    // The buttons follow the highlighted row however it changes: click, arrow keys, Home/End.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CTovanixDlg::OnListClick);
    connect(m_list, &CBasicListCtrl::rowDoubleClicked, this, &CTovanixDlg::OnListDblClk);
}

CTovanixDlg::~CTovanixDlg() {
    Shutdown();
    // Stops the flow's multicast login and detaches from it.
    m_pFlow.reset();
}

void CTovanixDlg::SetCommandFactories(CSettingFlow::CommandFactory auth,
                                      CSettingFlow::CommandFactory network) {
    m_makeAuthCommand = std::move(auth);
    m_makeNetworkCommand = std::move(network);
}

std::unique_ptr<ISearch> CTovanixDlg::MakeMulticastSearch() {
    auto search = std::make_unique<CBCMulticastSearch>();
    search->SetTraceSink([](const std::u16string& line) { Trace(line); });
    return search;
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

    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setProperty("controlId", IDC_LABEL);
    m_label->setMinimumSize(du.ScalePixels(300), du.Height(8));

    // The classic arrangement: the label above the list, the buttons to its right in a column.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(du.Width(21), du.Height(26), du.Width(16), du.Height(24));
    grid->setHorizontalSpacing(du.Width(11));
    grid->setVerticalSpacing(du.Height(4));
    m_hiddenNotice = new QLabel(this);
    m_hiddenNotice->setObjectName(QStringLiteral("hiddenNotice"));
    // The commands in it are meant to be copied; a long line is cut rather than widening the window,
    // and the whole text is in its tooltip.
    m_hiddenNotice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_hiddenNotice->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_hiddenNotice->hide();
    auto* labelRow = new QHBoxLayout;
    labelRow->setContentsMargins(du.Width(3), 0, 0, 0);
    labelRow->addWidget(m_label);
    labelRow->addStretch(1);
    auto* top = new QVBoxLayout;
    top->addWidget(m_hiddenNotice);
    top->addLayout(labelRow);
    grid->addLayout(top, 0, 0);
    grid->addWidget(m_list, 1, 0);
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(du.Height(6));
    buttons->addWidget(m_btnSearch);
    buttons->addWidget(m_btnSetting);
    buttons->addWidget(m_btnConnect);
    buttons->addStretch(1);
    grid->addLayout(buttons, 1, 1);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(0, 1);

    m_menuBar = new QMenuBar(this);
    grid->setMenuBar(m_menuBar);

    for (int column = 0; column < static_cast<int>(std::size(kColumns)); ++column) {
        m_list->InsertColumn(column, Text(kColumns[column].captionId), kColumns[column].width);
    }
    resize(du.Width(468), du.Height(230) + m_menuBar->sizeHint().height());
}

void CTovanixDlg::BuildMenus() {
    auto addItem = [this](QMenu* menu, int commandId, void (CTovanixDlg::*handler)()) {
        QAction* action = menu->addAction(QString());
        action->setData(commandId);
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    m_fileMenu = m_menuBar->addMenu(QString());
    addItem(m_fileMenu, ID_MENU_EXIT, &CTovanixDlg::OnMenuExit);
    m_settingMenu = m_menuBar->addMenu(QString());
    addItem(m_settingMenu, ID_MENU_UPNP, &CTovanixDlg::OnMenuUpnp);
    addItem(m_settingMenu, ID_MENU_NETWORK, &CTovanixDlg::OnMenuNetwork);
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
    m_btnSearch->setText(Text(112));
    m_btnSetting->setText(Text(104));
    m_btnConnect->setText(Text(113));
    m_label->setText(Text(116));
    ShowHiddenNotice();
    // The classic sizes are least sizes: a longer caption widens its control (and the window).
    const DIALOG_UNITS du = DialogUnitsFor(font());
    const std::pair<QWidget*, int> classicWidths[] = {{m_btnSearch, du.Width(50)},
                                                      {m_btnSetting, du.Width(49)},
                                                      {m_btnConnect, du.Width(49)},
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

    m_fileMenu->setTitle(Text(102));
    m_fileMenu->actions().at(0)->setText(Text(103));
    m_settingMenu->setTitle(Text(104));
    m_settingMenu->actions().at(0)->setText(Text(105));
    m_settingMenu->actions().at(1)->setText(Text(106));
    m_optionMenu->setTitle(Text(107));
    m_languageMenu->setTitle(Text(108));
    const QList<QAction*> languages = m_languageMenu->actions();
    for (size_t i = 0; i < kLanguageItems.size(); ++i) {
        languages.at(static_cast<int>(i))->setText(QString::fromUtf16(kLanguageItems[i].caption));
    }
    m_helpMenu->setTitle(Text(152));
    m_helpMenu->actions().at(0)->setText(Text(153));

    for (int column = 0; column < static_cast<int>(std::size(kColumns)); ++column) {
        m_list->SetColumnCaption(column, Text(kColumns[column].captionId));
    }
}

void CTovanixDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_started) {
        return;
    }
    m_started = true;
    // The first search starts once the window is up, after a short pause that lets it paint.
    QTimer::singleShot(0, this, [this] {
        ::WaitPumpingMessages(10);
        if (!m_shutDown) {
            DoStartSearch();
        }
    });
}

void CTovanixDlg::keyPressEvent(QKeyEvent* event) {
    // Enter on a focused push button presses it, as on every desktop. Otherwise Enter with no
    // default button ends the window with OK, as a classic dialog does; Escape and the close box
    // end it with Cancel (the base class).
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (auto* focused = qobject_cast<QPushButton*>(focusWidget())) {
            if (focused->isEnabled() && focused->isVisible())
                focused->click();
            return;
        }
        for (const QPushButton* button : findChildren<QPushButton*>()) {
            if (button->isDefault() && button->isVisible()) {
                QDialog::keyPressEvent(event);
                return;
            }
        }
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CTovanixDlg::Notify(DEVICE_RECORD record) {
    m_gate.Run([this, &record] { ApplyNotify(record); });
}

void CTovanixDlg::OnAuthResult(DEVICE_RECORD record, int32_t result) {
    // Each flow takes the answer of its own multicast login; a window-wide answer could open the
    // Setting dialog for another device than the one that answered.
    (void)record;
    (void)result;
}

void CTovanixDlg::StartSearch() {
    m_gate.Run([this] { DoStartSearch(); });
}

void CTovanixDlg::WaitPumpingMessages(int ms) {
    if (QThread::currentThread() == thread()) {
        ::WaitPumpingMessages(ms);
    } else {
        m_gate.WaitUnlessClosed(ms);
    }
}

void CTovanixDlg::ApplyNotify(const DEVICE_RECORD& record) {
    if (!m_pContext || !m_pContext->m_pDeviceTable) {
        return;
    }
    const std::u16string key = record.GetMac();
    m_pContext->m_pDeviceTable->Merge(key, record);
    const QString mac = ToQString(key);
    const QString ip = ToQString(record.strIp);
    const QString name = ToQString(record.GetName());
    const QString model = ToQString(record.GetModel());

    const int row = m_list->FindRowByMac(mac);
    if (row < 0) {
        // Appended at the end even when the list was sorted, numbered after the last row.
        const int added = m_list->AddRow(QString::number(m_list->RowCount() + 1));
        m_list->AddCell(added, CELL_NAME, name);
        m_list->AddCell(added, CELL_IP, ip);
        m_list->AddCell(added, CELL_MAC, mac);
        m_list->AddCell(added, CELL_MODEL, model);
        return;
    }
    // Known device: name, address and model change in place; number and MAC stay.
    if (m_list->GetCell(row, CELL_NAME) != name) {
        m_list->SetCell(row, CELL_NAME, name);
    }
    if (m_list->GetCell(row, CELL_IP) != ip) {
        m_list->SetCell(row, CELL_IP, ip);
    }
    if (m_list->GetCell(row, CELL_MODEL) != model) {
        m_list->SetCell(row, CELL_MODEL, model);
    }
}

void CTovanixDlg::DoStartSearch() {
    if (m_shutDown) {
        return;
    }
    m_list->DeleteAllRows();
    if (!m_pSearch) {
        m_pSearch = m_searchFactory ? m_searchFactory() : nullptr;
        if (!m_pSearch) {
            return;
        }
        m_pSearch->SetBrandList(m_pContext ? m_pContext->m_brands : std::vector<std::u16string>{});
        m_pSearch->AddObserver(this);
        if (auto* multicast = dynamic_cast<CMulticastSearch*>(m_pSearch.get())) {
            multicast->SetHiddenSink([this](const HiddenAdapterList& hidden) {
                std::vector<std::string> names;
                for (const HIDDEN_ADAPTER& adapter : hidden) {
                    names.push_back(adapter.name);
                }
                m_gate.Run([this, names] {
                    // Said once per run: a later pass adds nothing the notice does not show already.
                    if (m_hiddenAdapters.empty()) {
                        m_hiddenAdapters = names;
                        ShowHiddenNotice();
                    }
                });
            });
        }
    }
    m_pSearch->Start();
}

void CTovanixDlg::ShowHiddenNotice() {
    if (m_hiddenAdapters.empty()) {
        return;
    }
    QStringList names;
    for (const std::string& name : m_hiddenAdapters) {
        names << QString::fromStdString(name);
    }
    const QString sysctl = QString::fromStdString(SysctlCommand(m_hiddenAdapters.front()));
    const QString text = Text(160).arg(names.join(QStringLiteral(", "))) + QLatin1Char(' ') +
                         Text(161).arg(QString::fromStdString(SetcapCommand()), sysctl);
    m_hiddenNotice->setText(text);
    m_hiddenNotice->setToolTip(text);
    m_hiddenNotice->show();
}

void CTovanixDlg::OnSearch() {
    m_list->DeleteAllRows();
    m_btnSearch->setEnabled(false);
    m_searchTimer.start();
    DoStartSearch();
    m_btnSetting->setEnabled(false);
    m_btnConnect->setEnabled(false);
}

void CTovanixDlg::OnTimer() {
    m_searchTimer.stop();
    m_btnSearch->setEnabled(true);
}

void CTovanixDlg::RefreshLocalOctets() {
    if (m_readLocalAddress) {
        m_readLocalAddress(m_localOctets);
    }
}

bool CTovanixDlg::SelectRow(int row) {
    if (!m_pContext) {
        return false;
    }
    m_pContext->m_selectedKey = m_list->GetCell(row, CELL_MAC).toStdU16String();
    m_pContext->m_pCurrentDevice = nullptr;
    return m_pContext->m_pDeviceTable &&
           m_pContext->m_pDeviceTable->Find(m_pContext->m_selectedKey, m_pContext->m_pCurrentDevice);
}

void CTovanixDlg::OnListClick() {
    RefreshLocalOctets();
    const int selected = m_list->GetFirstSelectedRow();
    if (selected < 0) {
        m_btnSetting->setEnabled(false);
        m_btnConnect->setEnabled(false);
        return;
    }
    const bool found = SelectRow(selected);
    m_btnSetting->setEnabled(true);
    if (!found) {
        return;
    }
    UpdateSameSubnet();
    m_btnConnect->setEnabled(m_bSameSubnet);
}

void CTovanixDlg::UpdateSameSubnet() {
    const std::u16string& ip = m_pContext->m_pCurrentDevice->strIp;
    std::vector<int32_t> numbers;
    for (const std::u16string_view part : SplitDots(std::u16string_view(ip))) {
        numbers.push_back(LeadingNumber(part));
    }
    // Only the first three numbers count (a /24 network); a text with fewer is never local.
    m_bSameSubnet = numbers.size() >= 3 && numbers[0] == m_localOctets[0] && numbers[1] == m_localOctets[1] &&
                    numbers[2] == m_localOctets[2];
}

void CTovanixDlg::OnListDblClk(int row) {
    if (row < 0) {
        return;
    }
    const int selected = m_list->GetFirstSelectedRow();
    if (selected < 0) {
        return;
    }
    if (!SelectRow(selected)) {
        return;
    }
    UpdateSameSubnet();
    if (!m_bSameSubnet) {
        ShowMessage(this, 139);
        return;
    }
    m_pContext->OpenWebPage(m_pContext->m_selectedKey);
}

void CTovanixDlg::OnSetting() {
    m_nSettingPage = 1;
    RefreshLocalOctets();
    RunSettingFlow();
}

void CTovanixDlg::OnMenuUpnp() {
    m_nSettingPage = 0;
    RefreshLocalOctets();
    RunSettingFlow();
}

void CTovanixDlg::OnMenuNetwork() {
    m_nSettingPage = 1;
    RunSettingFlow();
}

void CTovanixDlg::OnConnect() {
    if (!m_pContext) {
        return;
    }
    // The highlighted row, with the same-network test made for it now, whatever row was clicked
    // last. With none highlighted (a search emptied the list) the device last chosen is opened.
    const int selected = m_list->GetFirstSelectedRow();
    if (selected >= 0) {
        if (!SelectRow(selected)) {
            return;
        }
        UpdateSameSubnet();
        if (!m_bSameSubnet) {
            ShowMessage(this, 139);
            return;
        }
    }
    m_pContext->OpenWebPage(m_pContext->m_selectedKey);
}

void CTovanixDlg::OnMenuExit() {
    reject();
}

void CTovanixDlg::OnMenuAbout() {
    CAboutDlg about(this);
    about.exec();
}

void CTovanixDlg::OnLanguage(int32_t code) {
    SelectLanguage(code);
    SetCaptions();
    // Redraw the whole window at once, menu bar included, in the new language.
    setUpdatesEnabled(false);
    setUpdatesEnabled(true);
}

void CTovanixDlg::RunSettingFlow() {
    // The flow's dialogs and its wait let events through; a second Setting click meanwhile waits
    // for the first flow to end.
    if (m_bInSettingFlow || m_shutDown) {
        return;
    }
    const int selected = m_list->GetFirstSelectedRow();
    if (selected < 0) {
        ShowMessage(this, 148);
        return;
    }
    if (!SelectRow(selected)) {
        return;
    }
    // The Setting flow chooses web or multicast by this test: it must be the highlighted device's.
    UpdateSameSubnet();
    RunFlowForCurrentDevice();
}

std::unique_ptr<CSettingFlow> CTovanixDlg::MakeFlow(const DEVICE_RECORD& device) {
    CSettingFlow::SETUP setup;
    setup.device = device;
    setup.sameSubnet = m_bSameSubnet;
    setup.makeAuthCommand = m_makeAuthCommand;
    setup.makeNetworkCommand = m_makeNetworkCommand;
    setup.window = this;
    setup.listedDevices = [this] {
        std::vector<LISTED_DEVICE> rows;
        for (int row = 0; row < m_list->RowCount(); ++row) {
            if (m_list->GetRowRecord(row)) {
                rows.push_back({m_list->GetCell(row, CELL_IP).toStdU16String(),
                                m_list->GetCell(row, CELL_MAC).toStdU16String()});
            }
        }
        return rows;
    };
    setup.readAdapters = m_readAdapters;
    // Results cross to the window's thread through its event loop; a window gone drops them.
    setup.post = [this](std::function<void()> call) {
        QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
    };
    auto flow = std::make_unique<CSettingFlow>(std::move(setup));
    CSettingFlow* raw = flow.get();
    flow->SetAnswerHandler([this, raw] { OnFlowAnswer(raw); });
    return flow;
}

void CTovanixDlg::RunFlowForCurrentDevice() {
    m_bInSettingFlow = true;
    struct Leave {
        bool& flag;
        ~Leave() { flag = false; }
    } leave{m_bInSettingFlow};
    const std::u16string key = m_pContext->m_selectedKey;
    for (;;) {
        DEVICE_RECORD* device = m_pContext->m_pCurrentDevice;
        if (!device || !m_runLoginDialog) {
            return;
        }
        // A new flow for every login: the previous one's multicast login is stopped and forgotten.
        m_pFlow = MakeFlow(*device);
        CSettingFlow& flow = *m_pFlow;
        const bool accepted = m_runLoginDialog(*this, flow);
        // An answer to the flow's multicast login that arrives within this wait is seen below.
        WaitUnlessClosing(500);
        if (m_shutDown || !accepted) {
            return;
        }
        // The table's record may have been refreshed by a search meanwhile, never moved.
        if (!m_pContext->m_pDeviceTable->Find(key, device)) {
            return;
        }
        const CSettingFlow::Answer answer = flow.MulticastAnswer();
        if (answer == CSettingFlow::Answer::Accepted && device->nSource == 1) {
            m_runSettingDialog(*this, flow, 1);
            return;
        }
        if (flow.LoggedInByWeb()) {
            device->bLoggedIn = 1;
            m_runSettingDialog(*this, flow, m_nSettingPage);
            return;
        }
        if (answer != CSettingFlow::Answer::Rejected) {
            return; // no answer yet: a later one reaches OnFlowAnswer
        }
        ShowMessage(this, 140);
        if (m_shutDown) {
            return;
        }
        m_pContext->m_selectedKey = key;
        m_pContext->m_pCurrentDevice = device;
    }
}

// A multicast answer that came after the flow's wait. A rejection shows message 140 and asks for
// the credentials of the same device again; an acceptance so late is not taken, since the user has
// moved on (and it must never open the Setting dialog of whatever device is selected now).
void CTovanixDlg::OnFlowAnswer(CSettingFlow* flow) {
    if (m_shutDown || m_bInSettingFlow || flow != m_pFlow.get()) {
        return;
    }
    if (flow->MulticastAnswer() != CSettingFlow::Answer::Rejected) {
        return;
    }
    const std::u16string key = flow->Device().GetMac();
    ShowMessage(this, 140);
    if (m_shutDown || m_bInSettingFlow) {
        return;
    }
    DEVICE_RECORD* device = nullptr;
    if (!m_pContext || !m_pContext->m_pDeviceTable->Find(key, device)) {
        return;
    }
    m_pContext->m_selectedKey = key;
    m_pContext->m_pCurrentDevice = device;
    RunFlowForCurrentDevice();
}

void CTovanixDlg::WaitUnlessClosing(int ms) {
    if (m_shutDown) {
        return;
    }
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(ms > 0 ? ms : 0);
    QEventLoop* outer = m_pWaitLoop;
    m_pWaitLoop = &loop;
    loop.exec();
    m_pWaitLoop = outer;
}

bool CTovanixDlg::RunLoginDialog(QWidget& owner, CSettingFlow& flow) {
    CLoginDlg login(&owner);
    login.SetFlow(&flow);
    return login.exec() == QDialog::Accepted;
}

void CTovanixDlg::RunSettingDialog(QWidget& owner, CSettingFlow& flow, int page) {
    CSettingDlg setting(&owner);
    setting.SetInitialPage(page);
    setting.SetFlow(&flow);
    setting.SetUpnpName(flow.Device().GetName());
    setting.exec();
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
    // A web request of the flow ends at once; the flow's dialogs and a message box close, and the
    // flow's wait ends, so the window's own loop is reached right away.
    if (m_pFlow) {
        m_pFlow->Cancel();
    }
    if (m_pWaitLoop) {
        m_pWaitLoop->quit();
    }
    for (QDialog* dialog : findChildren<QDialog*>()) {
        if (dialog->isVisible()) {
            dialog->reject();
        }
    }
    // Order matters: first no worker may wait for this window any more, then the commands forget
    // it, then the search (whose destructor waits for its workers) goes.
    m_gate.Close();
    DetachCommandObserver(this);
    if (m_pSearch) {
        m_pSearch->Stop();
        m_pSearch.reset();
    }
}
