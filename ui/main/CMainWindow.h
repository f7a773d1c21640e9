// The main window: the device list, the Search, Setting and Connect buttons, the menus. It searches
// at start-up and on every Search click, turns every device the search reports into one list row,
// and composes the parts that own the rest: the status bar (CStatusBar), watch mode
// (CWatchController), the highlighted device and its Setting flow (CSettingFlowController), the
// site plan and its check (CSitePlanController), the inbox of devices from the search workers (CDeviceInbox)
// and the commands (main_actions.h).
//
// Threads. Every handler runs on the window's thread. Search workers call Notify, which puts the
// device in an inbox (CDeviceInbox) and returns at once (unless the inbox is full); the window's
// thread takes the inbox in slices of at most kApplyBudgetMs, so a burst of replies neither waits
// in the socket nor stalls the window, and a pass's end takes what is left. When the network
// command's device answers, the window's search-again observer (CSearchAgain) posts the first
// search to the window's event loop and returns; the second comes from a timer on the window's
// thread. The Setting flow of a device (CSettingFlow) does its web work on its own worker and posts
// its results, and its multicast login's answer, to the window's event loop without waiting. Before
// the window goes it cancels the flow, closes its open dialogs, closes the gate (late calls become
// no-ops and waiting workers are released), detaches its observer from the commands and destroys
// the search, so no worker ever reaches a destroyed window.
#pragma once

#include "app/CSearchAgain.h"
#include "app/CSettingFlow.h"
#include "discovery/ISearch.h"
#include "ui/batch/CBatchDlg.h"
#include "ui/journal/CChangesDlg.h"
#include "ui/main/CDeviceInbox.h"
#include "ui/main/CDeviceListView.h"
#include "ui/main/CSettingFlowController.h"
#include "ui/main/CSitePlanController.h"
#include "ui/main/CStatusBar.h"
#include "ui/main/CUiThreadGate.h"
#include "ui/main/CWatchController.h"
#include "ui/main/main_actions.h"
#include "ui/main/pass_problem.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMainWindow>
#include <QSet>
#include <QTimer>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CAdapterChoice;
class CAppContext;
class CDuplicateMacs;
class QLabel;
class QLineEdit;
class QPushButton;
class QSettings;

class CMainWindow : public QMainWindow, public IObserver {
    Q_OBJECT
public:
    // Search stays disabled this long after a click.
    static constexpr int kSearchTimerMs = 1000;

    // What the window takes from the system, set before it is shown; tests and tools give their own.
    struct SEAMS {
        // Makes the search the window uses; called once, by the first StartSearch. The default
        // makes the multicast search.
        std::function<std::unique_ptr<ISearch>()> makeSearch;
        // Fills the four numbers with the local address; leaves them as they are when there is none.
        std::function<void(Octets& octets)> readLocalAddress;
        // Reads the problem of the pass that just ended from the search (ReadPassProblem by default).
        std::function<PASS_PROBLEM(ISearch& search, int32_t failedBefore)> readPassProblem;
        // The "Assign addresses..." dialog over the selected devices, run modally.
        std::function<void(QWidget& owner, BATCH_SOURCE source)> runBatchDialog;
        // View > Changes...: the dialog, made by the window, run modally (tests drive it instead).
        std::function<void(CChangesDlg& dialog)> runChangesDialog;
    };

    explicit CMainWindow(CAppContext* context, QWidget* parent = nullptr);
    ~CMainWindow() override;
    // The search of the program: WIPCF multicast, its trace lines to the program's trace.
    static std::unique_ptr<ISearch> MakeMulticastSearch();

    // Seams, set before the window is shown. The device commands the flows start are by default
    // made by the command registry; the adapters are the system's.
    SEAMS& Seams() { return m_windowSeams; }
    void SetCommandFactories(CSettingFlow::CommandFactory auth, CSettingFlow::CommandFactory network);
    void SetAdapterReader(std::function<std::vector<RAW_ADAPTER>()> reader) {
        m_seams.readAdapters = std::move(reader);
    }
    // Remembers the layout, sort and language in this INI file (read now, written when the window
    // closes); without a call nothing is read or written.
    void UseSettings(const QString& file);

    // Search workers: the device goes into the table and the list on the window's thread, soon
    // after; on the window's own thread at once.
    void Notify(DEVICE_RECORD record) override;
    // A search pass, from any thread: carried out on the window's thread, and the caller waits
    // until it has started.
    void StartSearch();
    // What the window's flows attach to their network commands: its searches after a change.
    CSearchAgain& SearchAgain() { return m_searchAgain; }

    CDeviceListView& List() { return *m_list; }
    CAppContext* Context() const { return m_pContext; }
    // The highlighted device and the Setting flow over it; its dialogs open over this window.
    CSettingFlowController& SettingFlow() { return *m_settingFlow; }
    // The open site plan and its check of the latest pass.
    CSitePlanController& SitePlan() { return *m_site; }
    ISearch* Search() const { return m_pSearch.get(); }
    bool PassRunning() const { return m_passRunning; }
    bool WatchMode() const { return m_watch.IsOn(); }
    void SetWatchInterval(int ms) { m_watch.SetInterval(ms); }

    // What the buttons and menus do, for callers that act as the user would.
    void OnSetting();
    void OnConnect();
    void OnListClick();
    void OnLanguage(int32_t code);
    // Export: the rows shown through the filter, or all rows, to a CSV or JSON file; false (and a
    // status line) when the file could not be written.
    bool ExportTo(const QString& path, bool json, bool shownOnly);

    // Shows the window and returns once it has closed.
    void RunUntilClosed();

signals:
    // A search pass has ended and the status bar shows its outcome.
    void passEnded();
    // The window has closed (Exit, Escape, the close box) and has detached from every worker.
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildLayout();
    void ConnectActions();
    void SetCaptions();
    void RefreshLocalOctets();
    void OnSearch();
    void OnTimer();
    void OnMenuUpnp();
    void OnMenuAbout();
    void OnListDblClk(int row);
    void OnExport(bool shownOnly);
    // View > Changes...: the journal's changes, and Undo for one through the Setting flow.
    void OnChanges();
    // File > Site report...: the report dialog over every row of the list and the search adapters.
    void OnSiteReport();
    // Edit > Copy: the selected rows as tab-separated lines of the shown columns.
    void OnCopy();

    // The batch of address changes for the selected rows, in the order the list shows them.
    void OnAssignAddresses();
    static void RunBatchDialog(QWidget& owner, BATCH_SOURCE source);
    // What the batch dialog is given for the selected rows.
    BATCH_SOURCE BatchSource();
    // The batch's confirming pass, from its worker: a fresh search of this window (the list then
    // shows the devices where they are now); the devices it saw. Empty once the window closes.
    std::vector<LISTED_DEVICE> BatchConfirmPass(const std::function<bool()>& stopped);

    // New rows of one slice of the inbox, inserted into the list together.
    struct FRESH_ROWS {
        std::vector<DEVICE_ROW> rows;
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
    void BuildFilter(QWidget* parent);
    void SetViewCaptions();
    void ShowColumnMenu(const QPoint& at);
    // The row of a device that answered at `now`, as this pass sees it.
    DEVICE_ROW RowOf(const DEVICE_RECORD& record, qint64 now) const;
    // The local adapter in the device's subnet (or the only one there is); empty when not known.
    QString AdapterFor(const QString& ip) const;
    // A pass begins (its progress shows) and ends (its thread is gone, or its time is long over).
    void OnPassStarted();
    void OnPassTick();
    void OnPassEnded();
    void RestoreSettings();
    void SaveSettings();
    // The status bar's counts follow the rows: at once, or soon while devices keep coming.
    void ShowCounts(bool soon);
    // In the subnet of the adapter its reply came in on, among `adapters`; when that adapter is not
    // among them, in the subnet of `local`.
    static bool InSubnet(const DEVICE_RECORD& record, const std::vector<RAW_ADAPTER>& adapters,
                         const Octets& local);
    bool IsForeign(const DEVICE_RECORD& record) const;
    // The adapter's kind in words, for the Adapter column's tooltip; empty when not known.
    QString AdapterKindText(const QString& name) const; // made once per pass and language
    QString DescribeAdapterKind(const QString& name) const;
    void Shutdown();

    CAppContext* m_pContext;
    std::unique_ptr<ISearch> m_pSearch;
    MAIN_ACTIONS m_actions;
    CDeviceListView* m_list = nullptr;
    std::array<QPushButton*, 4> m_buttons{}; // Search, Setting, Connect, Assign addresses
    QLabel* m_label = nullptr;
    QLineEdit* m_filterEdit = nullptr;
    std::vector<RAW_ADAPTER> m_passAdapters; // read at the start of each pass, for the adapter column
    // Texts that many rows show alike, made once per pass and language and shared by those rows:
    // a burst of thousands of replies comes in through a handful of adapters, from a handful of
    // brands and models.
    struct ROW_TEXTS {
        std::u16string lastName; // the adapter of the last row, and its name as the row shows it
        QString lastNameText;
        QHash<QString, QString> kinds; // adapter name -> its kind in words
        QSet<QString> shared;          // brands and models seen in this pass
        // The equal text already held, or this one, kept from now on.
        QString Shared(const QString& text) { return *shared.insert(text); }
        void Clear() {
            lastName.clear();
            lastNameText.clear();
            kinds.clear();
            shared.clear();
        }
    };
    mutable ROW_TEXTS m_rowTexts;
    CStatusBar* m_statusBar = nullptr;
    CAdapterChoice* m_adapterChoice = nullptr;
    std::unique_ptr<CDuplicateMacs> m_duplicates;
    static constexpr int kPassTickMs = 100;
    QTimer m_passTimer;
    QElapsedTimer m_passClock;
    bool m_passRunning = false;
    int m_nPass = 0; // passes started since the window opened
    CWatchController m_watch;
    std::unique_ptr<QSettings> m_settings;
    int32_t m_languageCode = 9;
    int32_t m_failedBefore = 0;
    int m_foreignRows = 0;
    Octets m_localOctets{0, 0, 0, 0};
    QTimer m_searchTimer;
    bool m_started = false;
    bool m_shutDown = false;

    bool m_bInBatch = false;
    CSearchAgain m_searchAgain;
    SEAMS m_windowSeams;
    CSettingFlowController::SEAMS m_seams;
    std::unique_ptr<CSettingFlowController> m_settingFlow;
    CSitePlanController* m_site = nullptr; // a child of the window

    // Devices from the search workers not yet in the list, taken in slices of kApplyBudgetMs.
    static constexpr int kApplyBudgetMs = 15;
    static constexpr int kInboxSettleMs = 4; // the next look while devices keep coming
    QTimer m_inboxTimer;
    CDeviceInbox m_inbox;
    CUiThreadGate m_gate;
};
