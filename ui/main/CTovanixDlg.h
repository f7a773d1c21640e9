// The main window: the device list, the Search, Setting and Connect buttons, the menus. It searches
// at start-up and on every Search click, turns every device the search reports into one list row,
// and is where the Setting flow and the opening of a device's web page start.
//
// Threads. Every handler runs on the window's thread. Search workers call Notify, which puts the
// device in an inbox (CDeviceInbox) and returns at once (unless the inbox is full); the window's
// thread takes the inbox in slices of at most kApplyBudgetMs, so a burst of replies neither waits
// in the socket nor stalls the window, and a pass's end takes what is left. The network command's
// worker calls StartSearch and WaitProcessingEvents; each call is carried to the window's thread and
// the worker waits until it has run there (CUiThreadGate). The Setting flow of a device
// (CSettingFlow) does its web work on its own worker and posts its results, and its multicast
// login's answer, to the window's event loop without waiting. Before the window goes it cancels
// the flow, closes its open dialogs, closes the gate (late calls become no-ops and waiting workers
// are released), detaches from the commands and destroys the search, so no worker ever reaches a
// destroyed window.
#pragma once

#include "app/CSettingFlow.h"
#include "app/device_export.h"
#include "commands/ICommandObserver.h"
#include "discovery/ISearch.h"
#include "ui/batch/CBatchDlg.h"
#include "ui/main/CBasicListCtrl.h"
#include "ui/main/CDeviceInbox.h"
#include "ui/main/CUiThreadGate.h"

#include <QDateTime>
#include <QDialog>
#include <QElapsedTimer>
#include <QSet>
#include <QTimer>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CAppContext;
class QAction;
class QEventLoop;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QSettings;
class QStatusBar;

class CTovanixDlg : public QDialog, public IObserver, public ICommandObserver {
    Q_OBJECT
public:
    // Control ids of the window, for tests and tools that look the widgets up by name.
    enum : int {
        IDC_LIST = 1000,
        IDC_SETTING = 1001,
        IDC_SEARCH = 1006,
        IDC_LABEL = 1023,
        IDC_CONNECT = 1024,
        IDC_BATCH = 1030
    };
    // Menu command ids.
    enum : int { ID_MENU_UPNP = 32772, ID_MENU_NETWORK = 32773, ID_MENU_EXIT = 32777, ID_MENU_ABOUT = 32793 };
    // Menu commands of the workbench: export, copy, watch mode.
    enum : int { ID_MENU_EXPORT_SHOWN = 32900, ID_MENU_EXPORT_ALL, ID_MENU_COPY, ID_MENU_KEEP_SEARCHING };
    // Setting > Assign addresses...: the batch of address changes for the selected rows.
    enum : int { ID_MENU_BATCH = 32910 };
    enum : int { kSearchTimerMs = 1000 };

    // Makes the search the window uses; called once, by the first StartSearch. The default makes the
    // multicast search; tests give a fake.
    using SearchFactory = std::function<std::unique_ptr<ISearch>()>;
    // Fills the four numbers with the local address; leaves them as they are when there is none.
    using LocalAddressReader = std::function<void(Octets& octets)>;

    // Why a pass could not search, as the window tells the user.
    struct PASS_PROBLEM {
        enum Kind { None, PortHeld, NoAdapter, Failed } kind = None;
        std::string holder; // the program holding the port ("avahi-daemon (pid 812)"), when known
    };
    // Reads the problem of the pass that just ended from the search; `failedBefore` is the search's
    // count of failed passes when the pass started. The default asks the multicast search and, for
    // a held port, the system which program holds it; tests give their own.
    using PassProblemReader = std::function<PASS_PROBLEM(ISearch& search, int32_t failedBefore)>;

    // The Login dialog of the Setting flow: runs it modally over the flow; true when it closed with
    // OK (the flow then holds the credentials and the login's outcome).
    using LoginDialogRunner = std::function<bool(QWidget& owner, CSettingFlow& flow)>;
    // The Setting dialog: runs it modally over the flow on `page` (0 UPnP, 1 Network).
    using SettingDialogRunner = std::function<void(QWidget& owner, CSettingFlow& flow, int page)>;
    // The "Assign addresses..." dialog over the selected devices, run modally.
    using BatchDialogRunner = std::function<void(QWidget& owner, BATCH_SOURCE source)>;

    explicit CTovanixDlg(CAppContext* context, QWidget* parent = nullptr);
    // The search of the program: WIPCF multicast, its trace lines to the program's trace.
    static std::unique_ptr<ISearch> MakeMulticastSearch();
    // The Login dialog owned by `owner` over the flow, run modally.
    static bool RunLoginDialog(QWidget& owner, CSettingFlow& flow);
    // The Setting dialog owned by `owner` over the flow, given the page and the device's name, run
    // modally.
    static void RunSettingDialog(QWidget& owner, CSettingFlow& flow, int page);
    static void RunBatchDialog(QWidget& owner, BATCH_SOURCE source);
    ~CTovanixDlg() override;

    // Seams, set before the window is shown.
    void SetSearchFactory(SearchFactory factory) { m_searchFactory = std::move(factory); }
    void SetLocalAddressReader(LocalAddressReader reader) { m_readLocalAddress = std::move(reader); }
    void SetPassProblemReader(PassProblemReader reader) { m_readPassProblem = std::move(reader); }
    static PASS_PROBLEM ReadPassProblem(ISearch& search, int32_t failedBefore);
    // By default the Setting flow runs the real Login and Setting dialogs (RunLoginDialog,
    // RunSettingDialog); tests replace them.
    void SetLoginDialogRunner(LoginDialogRunner runner) { m_runLoginDialog = std::move(runner); }
    void SetSettingDialogRunner(SettingDialogRunner runner) { m_runSettingDialog = std::move(runner); }
    void SetBatchDialogRunner(BatchDialogRunner runner) { m_runBatchDialog = std::move(runner); }
    // The device commands the flows start (by default ones kept for the process), and the adapters
    // a proposal is made from; tests give fakes.
    void SetCommandFactories(CSettingFlow::CommandFactory auth, CSettingFlow::CommandFactory network);
    void SetAdapterReader(std::function<std::vector<RAW_ADAPTER>()> reader) {
        m_readAdapters = std::move(reader);
    }

    // Search workers: the device goes into the table and the list on the window's thread, soon
    // after; on the window's own thread at once.
    void Notify(DEVICE_RECORD record) override;
    // The flows take their own multicast answers; nothing reaches the window by this way.
    void OnAuthResult(DEVICE_RECORD record, int32_t result) override;
    // The network command's worker (or the window's own thread): carried out on the window's thread.
    void StartSearch() override;
    void WaitProcessingEvents(int ms) override;

    // What the Setting dialog reads through the window.
    bool SameSubnet() const { return m_bSameSubnet; }
    CBasicListCtrl& List() { return *m_list; }
    CAppContext* Context() const { return m_pContext; }
    int SettingPage() const { return m_nSettingPage; }
    // The Setting flow of the last Setting click (kept for a late multicast answer), or null.
    CSettingFlow* Flow() const { return m_pFlow.get(); }
    // A flow for the device as this window makes it (its commands, adapters, list and event loop).
    std::unique_ptr<CSettingFlow> MakeFlow(const DEVICE_RECORD& device);

    QPushButton* SearchButton() const { return m_btnSearch; }
    QPushButton* SettingButton() const { return m_btnSetting; }
    QPushButton* ConnectButton() const { return m_btnConnect; }
    QPushButton* BatchButton() const { return m_btnBatch; }
    QLabel* Label() const { return m_label; }
    QLineEdit* FilterEdit() const { return m_filterEdit; }
    // The status bar's notice when devices in other subnets may stay hidden; hidden until a search
    // finds such an adapter.
    QLabel* HiddenNotice() const { return m_hiddenNotice; }
    QStatusBar* StatusBar() const { return m_statusBar; }
    // The status bar's parts: the pass's progress (shown while a pass runs), the message of the last
    // pass (nothing answered, the port held), the counts and the time of the last pass.
    QProgressBar* Progress() const { return m_progress; }
    QLabel* StatusMessage() const { return m_statusMessage; }
    QLabel* DeviceCount() const { return m_deviceCount; }
    QLabel* ForeignCount() const { return m_foreignCount; }
    QLabel* LastPass() const { return m_lastPass; }
    bool PassRunning() const { return m_passRunning; }
    QMenuBar* MenuBar() const { return m_menuBar; }
    // The menu action with this command id (language items included), or null.
    QAction* MenuAction(int commandId) const;
    // The "&About Tovanix..." item of the window's context menu.
    QAction* AboutItem() const { return m_aboutItem; }
    ISearch* Search() const { return m_pSearch.get(); }

    // Handlers.
    void OnSearch();
    void OnTimer();
    void OnSetting();
    void OnConnect();
    void OnMenuUpnp();
    void OnMenuNetwork();
    void OnMenuExit();
    void OnMenuAbout();
    void OnLanguage(int32_t code);
    void OnListClick();
    void OnListDblClk(int row);
    void RunSettingFlow();
    // The batch of address changes for the selected rows, in the order the list shows them.
    void OnAssignAddresses();
    // What the batch dialog is given for the selected rows.
    BATCH_SOURCE BatchSource();
    // The batch's confirming pass, from its worker: a fresh search of this window (the list then
    // shows the devices where they are now); the devices it saw. Empty once the window closes.
    std::vector<LISTED_DEVICE> BatchConfirmPass(const std::function<bool()>& stopped);
    // View > Keep searching: a pass every WatchIntervalMs that empties nothing; devices that miss
    // kStalePasses passes in a row are greyed until they answer again.
    void SetWatchMode(bool on);
    bool WatchMode() const { return m_watchTimer.isActive(); }
    void SetWatchInterval(int ms) { m_watchTimer.setInterval(ms); }
    static constexpr int kWatchIntervalMs = 15000;
    static constexpr int kStalePasses = 3;
    // Remembers the layout, sort and language in this INI file (read now, written when the window
    // closes); without a call nothing is read or written.
    void UseSettings(const QString& file);
    // Export: the rows shown through the filter, or all rows, to a CSV or JSON file; false (and a
    // status line) when the file could not be written.
    void OnExport(bool shownOnly);
    bool ExportTo(const QString& path, bool json, bool shownOnly);
    std::vector<EXPORT_ROW> ExportRows(bool shownOnly) const;
    // Edit > Copy: the selected rows as tab-separated lines of the shown columns.
    void OnCopy();
    QString SelectedRowsText() const;

    // Closing the window, however it happens, first detaches it from every worker.
    void done(int result) override;

signals:
    // A search pass has ended and the status bar shows its outcome.
    void passEnded();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildLayout();
    // The same-network test for the context's current device against this computer's address.
    void UpdateSameSubnet();
    void BuildMenus();
    void SetCaptions();
    void RefreshLocalOctets();
    // The row's MAC text becomes the selected key and the table's record, if any, the current device.
    bool SelectRow(int row);
    // New rows of one slice of the inbox, inserted into the list together.
    struct FRESH_ROWS {
        std::vector<CDeviceListModel::ROW> rows;
        QSet<QString> macs;
    };
    // Merges the device into the table; a new device's row goes to `fresh`, a known one changes in
    // place.
    void ApplyNotify(std::unique_ptr<DEVICE_RECORD> record, FRESH_ROWS& fresh);
    void AddFreshRows(FRESH_ROWS& fresh);
    // Takes the devices the workers left in the inbox; with a budget (ms) the rest waits for the
    // next turn of the event loop, without one (-1) everything waiting at the call is taken.
    void ApplyInbox(int budgetMs);
    void DoStartSearch();
    void ClearRows();
    // The Login dialog, the wait and the Setting dialog for the context's current device.
    void RunFlowForCurrentDevice();
    void OnFlowAnswer(CSettingFlow* flow);
    // WaitProcessingEvents on the window's thread, ended early when the window closes.
    void WaitUnlessClosing(int ms);
    void ShowHiddenNotice();
    void BuildStatusBar();
    void BuildFilter();
    void SetViewCaptions();
    void ShowColumnMenu(const QPoint& at);
    // What the optional cells of a device show, from its record and this moment.
    // The optional columns' cells of a device, appended to a row being built.
    void AppendOptionalCells(LIST_ROW& into, const DEVICE_RECORD& record, bool foreign, qint64 firstSeenMs,
                             qint64 now) const;
    // A known device's optional cells brought up to date; its last-seen time is now.
    void UpdateOptionalCells(int row, const DEVICE_RECORD& record, bool foreign);
    QString AdapterFor(const QString& ip) const;
    // A first- or last-seen cell: local time to the second.
    QString SeenTime(qint64 ms) const;
    void SetStatusCaptions();
    // A pass begins (its progress shows) and ends (its thread is gone, or its time is long over).
    void OnPassStarted();
    void OnPassTick();
    void OnPassEnded();
    void ShowPassMessage();
    void StartWatchPass();
    void MarkStaleRows();
    void RestoreSettings();
    void SaveSettings();
    void SetAccessKeys();
    // The counts follow the rows, at most every kCountMs while devices keep coming.
    void ScheduleCounts();
    void UpdateCounts();
    bool IsForeign(const QString& ip) const;
    void Shutdown();

    CAppContext* m_pContext;
    std::unique_ptr<ISearch> m_pSearch;
    CBasicListCtrl* m_list = nullptr;
    QPushButton* m_btnSearch = nullptr;
    QPushButton* m_btnSetting = nullptr;
    QPushButton* m_btnConnect = nullptr;
    QPushButton* m_btnBatch = nullptr;
    QLabel* m_label = nullptr;
    QLabel* m_hiddenNotice = nullptr;
    QLineEdit* m_filterEdit = nullptr;
    QAction* m_findAction = nullptr;
    std::vector<RAW_ADAPTER> m_passAdapters; // read at the start of each pass, for the adapter column
    std::array<QString, 2> m_subnetWords;    // the subnet cell's words: same, foreign
    mutable qint64 m_seenSecond = -1;        // the second SeenTime formatted last, and its text
    mutable QString m_seenText;
    QStatusBar* m_statusBar = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_statusMessage = nullptr;
    QLabel* m_deviceCount = nullptr;
    QLabel* m_foreignCount = nullptr;
    QLabel* m_lastPass = nullptr;
    static constexpr int kPassTickMs = 100;
    static constexpr int kCountMs = 100;
    QTimer m_passTimer;
    QTimer m_countTimer;
    QElapsedTimer m_passClock;
    bool m_passRunning = false;
    int m_nPass = 0; // passes started since the window opened
    QTimer m_watchTimer;
    std::unique_ptr<QSettings> m_settings;
    int32_t m_languageCode = 9;
    int32_t m_failedBefore = 0;
    PASS_PROBLEM m_passProblem;
    QDateTime m_lastPassEnd;
    int m_foreignRows = 0;
    std::vector<std::string> m_hiddenAdapters; // named in the notice, kept for a language switch
    int32_t m_nSettingPage = 0;
    bool m_bSameSubnet = true;
    Octets m_localOctets{0, 0, 0, 0};

    QMenuBar* m_menuBar = nullptr;
    QMenu* m_fileMenu = nullptr;
    QMenu* m_settingMenu = nullptr;
    QMenu* m_editMenu = nullptr;
    QMenu* m_viewMenu = nullptr;
    QMenu* m_optionMenu = nullptr;
    QMenu* m_languageMenu = nullptr;
    QMenu* m_helpMenu = nullptr;
    QAction* m_aboutItem = nullptr;
    QTimer m_searchTimer; // timer 0: Search stays disabled for a second after a click
    bool m_started = false;
    bool m_shutDown = false;

    SearchFactory m_searchFactory;
    LocalAddressReader m_readLocalAddress;
    LoginDialogRunner m_runLoginDialog;
    SettingDialogRunner m_runSettingDialog;
    BatchDialogRunner m_runBatchDialog;
    bool m_bInBatch = false;
    CSettingFlow::CommandFactory m_makeAuthCommand;
    CSettingFlow::CommandFactory m_makeNetworkCommand;
    std::function<std::vector<RAW_ADAPTER>()> m_readAdapters;
    PassProblemReader m_readPassProblem;
    std::unique_ptr<CSettingFlow> m_pFlow;
    bool m_bInSettingFlow = false;
    QEventLoop* m_pWaitLoop = nullptr;

    // Devices from the search workers not yet in the list, taken in slices of kApplyBudgetMs.
    static constexpr int kApplyBudgetMs = 15;
    static constexpr int kInboxSettleMs = 4; // the next look while devices keep coming
    QTimer m_inboxTimer;
    CDeviceInbox m_inbox;
    CUiThreadGate m_gate;
};
