// The Setting dialog: the network settings of the device selected in the main window (Network page)
// and its UPnP name (UPnP page), on two tabs, with OK, Cancel and Apply.
//
// A view over the Setting flow. Opening: for a device in this computer's subnet the flow logs in to
// the device's web interface and reads what get_info_nvr.cgi reports; for any other device it
// proposes settings from this computer's last usable adapter, so the device can be moved into this
// subnet by multicast. Apply and OK (and Enter on the dialog's own controls) check the five
// addresses, then the flow writes them through lan.cgi or sends them by the multicast network
// command; the dialog ends when the device was reached (or the write timed out while it moved) and
// stays open otherwise. While a web request runs the dialog is busy (wait cursor, everything but
// Cancel disabled); Cancel, Escape or the close box end the request at once and close the dialog.
#pragma once

#include "app/network_settings.h"
#include "discovery/ISearch.h"
#include "ui/common/CWaitCursor.h"

#include <QDialog>
#include <memory>
#include <string>

class CNetworkDlg;
class CSettingFlow;
class CUPnPDlg;
struct SETTINGS_OPENING;
struct WEB_APPLY_RESULT;
class QPushButton;
class QTabWidget;

class CSettingDlg : public QDialog, public IObserver {
    Q_OBJECT
public:
    enum : int { IDC_TAB = 1004, IDC_APPLY = 1005 };
    enum : int { kPageUpnp = 0, kPageNetwork = 1 };
    explicit CSettingDlg(QWidget* parent = nullptr);
    ~CSettingDlg() override;

    // Set by the opener before the dialog runs; the flow outlives the dialog.
    void SetInitialPage(int page) { m_nInitialPage = page; }
    void SetFlow(CSettingFlow* flow) { m_pFlow = flow; }
    void SetUpnpName(std::u16string name) { m_upnpName = std::move(name); }

    // A device record from a search: ignored.
    void Notify(DEVICE_RECORD record) override;

    // Captions, tabs, the pages filled (read from the device or proposed) and the first tab. Runs
    // once, just before the dialog is first shown.
    void OnInitDialog();
    // Apply, OK and Enter: the apply flow. Ends the dialog with Accepted when the settings went out.
    void OnApply();

    QTabWidget* Tabs() const { return m_tab; }
    CNetworkDlg* NetworkPage() const { return m_network; }
    CUPnPDlg* UpnpPage() const { return m_upnp; }
    QPushButton* OkButton() const { return m_btnOk; }
    QPushButton* CancelButton() const { return m_btnCancel; }
    QPushButton* ApplyButton() const { return m_btnApply; }
    // The address an apply compares with: the device's, or the proposed one.
    const Octets& ReferenceAddress() const { return m_reference; }
    // 1 when the last apply took the web path, 0 for the multicast path.
    int WebPathChosen() const { return m_nWebPath; }
    // A web request (the opening read or an apply) is under way.
    bool IsBusy() const { return m_pWait != nullptr; }

    void setVisible(bool visible) override;
    // However the dialog ends, a request under way is cancelled first.
    void done(int result) override;

signals:
    // The request under way has ended (whatever its outcome): tests and tools wait for it.
    void idle();

private:
    void FillNetworkPage();
    void ShowOpening(const SETTINGS_OPENING& opening);
    void OnWebApplied(const WEB_APPLY_RESULT& written);
    // The change was not sent because the journal could not record it: says why.
    void ShowJournalError();
    void SetBusy(bool busy);
    void CancelRequest();

    CSettingFlow* m_pFlow = nullptr;
    QTabWidget* m_tab = nullptr;
    CNetworkDlg* m_network = nullptr;
    CUPnPDlg* m_upnp = nullptr;
    int m_nInitialPage = 0;
    QPushButton* m_btnOk = nullptr;
    QPushButton* m_btnCancel = nullptr;
    QPushButton* m_btnApply = nullptr;
    Octets m_reference{};
    int m_nWebPath = 0;
    std::u16string m_upnpName;

    std::unique_ptr<CWaitCursor> m_pWait; // while a web request runs
    bool m_initialised = false;
};
