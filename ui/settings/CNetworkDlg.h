// The Network page of the Setting dialog: DHCP or a static address, with the IP address, subnet
// mask, default gateway and two DNS servers in address editors. The Setting dialog gives the page
// its values before it initialises it; the page shows them once and keeps the radio buttons and the
// address fields consistent. The apply flow reads the values back from the widgets.
#pragma once

#include "app/network_settings.h"

#include <QString>
#include <QWidget>
#include <array>
#include <string>

class CIPAddressEdit;
class QLabel;
class QRadioButton;

class CNetworkDlg : public QWidget {
    Q_OBJECT
public:
    enum : int {
        IDC_DHCP = 1007,
        IDC_STATIC = 1008,
        IDC_IP = 1009,
        IDC_MASK = 1010,
        IDC_GATEWAY = 1011,
        IDC_DNS1 = 1012,
        IDC_DNS2 = 1013,
        IDC_LABEL_IP = 1017, // the labels follow in the editors' order, up to 1021
    };

    explicit CNetworkDlg(QWidget* parent = nullptr);

    // Read only by OnInitDialog.
    void SetStatic(int staticFlag) { m_nStatic = staticFlag; }
    void SetHostName(std::u16string name) { m_hostName = std::move(name); }
    void SetIpAddress(const Octets& address) { m_ip = address; }
    void SetSubnetMask(const Octets& address) { m_mask = address; }
    void SetDefaultGateway(const Octets& address) { m_gateway = address; }
    void SetPreferredDns(const Octets& address) { m_dns1 = address; }
    void SetAlternateDns(const Octets& address) { m_dns2 = address; }

    // Captions in the current language, the values given, the radio button and the enabled state.
    void OnInitDialog();

    // IDC_DHCP or IDC_STATIC, whichever is checked; 0 when neither is.
    int GetCheckedRadioButton() const;
    // What the apply flow reads: DHCP when 1007 is the checked one, the five editors, the host name.
    NETWORK_VALUES Values() const;
    const std::u16string& HostName() const { return m_hostName; }

    // The editor (1009..1013) or label (1017..1021) with this control id; null for other ids.
    CIPAddressEdit* Address(int id) const;
    QLabel* Label(int id) const;
    QRadioButton* DhcpButton() const { return m_btnDhcp; }
    QRadioButton* StaticButton() const { return m_btnStatic; }

protected:
    // Enter and Escape end nothing here: the Setting dialog's own buttons act for the whole dialog.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void UpdateEnabledState();

    std::array<CIPAddressEdit*, 5> m_address{};
    std::array<QLabel*, 5> m_labels{};
    QRadioButton* m_btnDhcp = nullptr;
    QRadioButton* m_btnStatic = nullptr;
    int m_nStatic = 0;
    std::u16string m_hostName;
    Octets m_ip{};
    Octets m_mask{};
    Octets m_gateway{};
    Octets m_dns1{};
    Octets m_dns2{};
};
