// What the main window does with the highlighted device: which row it is (the context's selected
// key and current device), whether it shares this computer's subnet (the web or the multicast path;
// Connect allowed or not), its web page, and the Setting flow: a flow object per device and login,
// with the Login and Setting dialogs over it, opened over the window.
#pragma once

#include "app/CSettingFlow.h"
#include "app/undo.h"

#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CAppContext;
class CDeviceListView;
class QWidget;

class CSettingFlowController : public QObject {
    Q_OBJECT
public:
    // The Login dialog over the flow, run modally; true when it closed with OK (the flow then holds
    // the credentials and the login's outcome: a web login, or the multicast answer).
    using LoginDialogRunner = std::function<bool(QWidget& owner, CSettingFlow& flow)>;
    // The Setting dialog over the flow on `page` (0 UPnP, 1 Network), run modally.
    using SettingDialogRunner = std::function<void(QWidget& owner, CSettingFlow& flow, int page)>;

    // What the flows reach the devices with, and this computer's address (refreshed on each call).
    struct SEAMS {
        CSettingFlow::CommandFactory makeAuthCommand;
        CSettingFlow::CommandFactory makeNetworkCommand;
        std::function<std::vector<RAW_ADAPTER>()> readAdapters;
        std::function<Octets()> localOctets;
        CSearchAgain* searchAgain = nullptr; // the window's searches after a change
        // The device is in the subnet of the adapter its reply came in on; null: compared with
        // localOctets.
        std::function<bool(const DEVICE_RECORD&)> inThisSubnet;
        // The answers of the latest pass, against which a multicast command is checked.
        std::function<std::vector<PASS_ANSWER>()> passAnswers;
    };

    // The seams are the window's and are read at each use, so a test may change them later.
    CSettingFlowController(QWidget& owner, CAppContext* context, CDeviceListView& list, const SEAMS& seams);
    ~CSettingFlowController() override;

    // The real dialogs (the default runners).
    static bool RunLoginDialog(QWidget& owner, CSettingFlow& flow);
    static void RunSettingDialog(QWidget& owner, CSettingFlow& flow, int page);
    void SetLoginDialogRunner(LoginDialogRunner runner) { m_runLoginDialog = std::move(runner); }
    void SetSettingDialogRunner(SettingDialogRunner runner) { m_runSettingDialog = std::move(runner); }

    // The highlighted row becomes the selected device.
    struct SELECTION {
        bool any = false;        // a row is highlighted
        bool known = false;      // the device table holds its device
        bool sameSubnet = false; // and that device is in this computer's subnet
    };
    SELECTION Select();
    bool SameSubnet() const { return m_bSameSubnet; }

    // Setting (page 1) or Setting > UPnP (page 0) for the highlighted device.
    void Run(int page);
    int SettingPage() const { return m_nSettingPage; }
    bool Running() const { return m_bRunning; }
    // Connect: the highlighted device's web page, when it is in this subnet; with none highlighted
    // (a search emptied the list) the device last chosen. A double-click opens the highlighted one.
    void Connect();
    void OpenOnDoubleClick();

    // The flow of the last Setting click, or null.
    CSettingFlow* Flow() const { return m_pFlow.get(); }
    // A flow for the device as the window makes it (its commands, adapters, list and event loop);
    // `undoes` names the journaled change that its apply undoes.
    std::unique_ptr<CSettingFlow> MakeFlow(const DEVICE_RECORD& device, std::string undoes = {});

    // Undo of a journaled change (View > Changes...): the Setting flow's login and path choice over
    // the listed device of the change's MAC, then the undo's values applied without the Setting
    // dialog, the flow recording the undo's own journal entry. Messages open over `owner`.
    void RunUndo(QWidget& owner, const JOURNAL_ENTRY& entry, const UNDO_VALUES& undo);
    // The listed device of the MAC (letter case and separators ignored); null when none.
    DEVICE_RECORD* ListedDevice(const std::string& mac);

    // The window is closing: the flow's web work and its wait end, and nothing starts again.
    void Close();

private:
    bool SelectRow(int row);
    bool SelectHighlighted();
    void UpdateSameSubnet();
    void RunForCurrentDevice();
    // Waits, letting events through, until `done` holds or the window closes.
    void WaitFor(const bool& done);

    QWidget& m_owner;
    CAppContext* m_pContext;
    CDeviceListView& m_list;
    const SEAMS& m_seams;
    LoginDialogRunner m_runLoginDialog;
    SettingDialogRunner m_runSettingDialog;
    std::unique_ptr<CSettingFlow> m_pFlow;
    int m_nSettingPage = 0;
    bool m_bSameSubnet = true;
    bool m_bRunning = false;
    bool m_bClosed = false;
};
