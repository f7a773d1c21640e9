// The Setting dialog: the network settings of the device selected in the main window (Network page)
// and its UPnP name (UPnP page), on two tabs, with OK, Cancel and Apply.
//
// Opening: for a device in this computer's subnet the dialog logs in to the device's web interface
// and shows what get_info_nvr.cgi reports; for any other device it proposes settings from this
// computer's last usable adapter, so the device can be moved into this subnet by multicast.
// Apply and OK (and Enter on the dialog's own controls) check the five addresses, then write them
// through lan.cgi or send them by the multicast network command; the dialog ends when the device
// was reached (or the write timed out while it moved) and stays open otherwise.
#pragma once

#include "app/network_settings.h"
#include "discovery/ISearch.h"
#include "discovery/local_adapters.h"

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

class CAppContext;
class CNetworkDlg;
class CTovanixDlg;
class CUPnPDlg;
class IAuth;
class QPushButton;
class QTabWidget;

class CSettingDlg : public QDialog, public IObserver {
    Q_OBJECT
public:
    enum : int { IDC_TAB = 1004, IDC_APPLY = 1005 };
    enum : int { kPageUpnp = 0, kPageNetwork = 1 };
    // The local adapters the proposal is made from (the platform's, in its order).
    using AdapterReader = std::function<std::vector<RAW_ADAPTER>()>;
    // Makes the network command of the multicast path; it must outlive the dialog.
    using CommandFactory = std::function<IAuth*()>;

    explicit CSettingDlg(QWidget* parent = nullptr);

    // Set by the opener before the dialog runs.
    void SetInitialPage(int page) { m_nInitialPage = page; }
    void SetMainWindow(CTovanixDlg* window) { m_pMainWindow = window; }
    void SetUrl(std::u16string url) { m_url = std::move(url); }
    void SetCredentials(std::u16string user, std::u16string password);
    void SetUpnpName(std::u16string name) { m_upnpName = std::move(name); }
    void SetContext(CAppContext* context) { m_pContext = context; }
    // Seams for tests: fixed adapters, and a command that sends nothing.
    void SetAdapterReader(AdapterReader reader) { m_readAdapters = std::move(reader); }
    void SetCommandFactory(CommandFactory factory) { m_makeCommand = std::move(factory); }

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

    void setVisible(bool visible) override;

private:
    void FillNetworkPage();
    std::vector<LISTED_DEVICE> ListedDevices() const;
    void ApplyViaMulticast(const NETWORK_VALUES& values);

    CAppContext* m_pContext = nullptr;
    QTabWidget* m_tab = nullptr;
    CNetworkDlg* m_network = nullptr;
    CUPnPDlg* m_upnp = nullptr;
    CTovanixDlg* m_pMainWindow = nullptr;
    IAuth* m_pNetworkCommand = nullptr; // made by the first multicast apply, never freed
    int m_nInitialPage = 0;
    QPushButton* m_btnOk = nullptr;
    QPushButton* m_btnCancel = nullptr;
    QPushButton* m_btnApply = nullptr;
    std::u16string m_url;
    std::u16string m_user;
    std::u16string m_password;
    Octets m_reference{};
    int m_nWebPath = 0;
    std::u16string m_upnpName;

    AdapterReader m_readAdapters;
    CommandFactory m_makeCommand;
    bool m_initialised = false;
};
