// The Setting dialog, its two pages and the address editor on the offscreen platform. Devices of
// "this computer's subnet" are simulated web servers on 127.0.0.1 (the main window's local address
// is set to 127.0.0.1); a foreign device gets a proposal from fixed adapters. The multicast command
// is a recording fake: nothing is sent on any network.
#include "SimWebServer.h"
#include "app/journal.h"
#include "app/strings.h"
#include "support/dialog_fixture.h"
#include "ui/common/CIPAddressEdit.h"
#include "ui/common/message_box.h"
#include "ui/settings/CNetworkDlg.h"
#include "ui/settings/CSettingDlg.h"
#include "ui/settings/CUPnPDlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <atomic>
#include <chrono>
#include <thread>

using namespace dialog_test;

namespace {

// The three MACs have to differ because the device list keeps one row per MAC. With a shared one,
// "Other" and "Far" would fall into a single row, and the used-address check would have no second
// device to find.
constexpr char kForeignMac[] = "02:00:5e:10:00:03";
constexpr char kOtherMac[] = "02:00:5e:10:00:02";
constexpr char kLocalMac[] = "02:00:5e:10:00:01";

RAW_ADAPTER Adapter(std::string address, std::string mask, std::string gateway) {
    RAW_ADAPTER a;
    a.address = std::move(address);
    a.subnetMask = std::move(mask);
    a.gateway = std::move(gateway);
    a.dnsKnown = true;
    a.dns = {"192.0.2.53"};
    return a;
}

// Turns a string id into the text shown in the current language. The cases compare recorded
// messages by id and use this where the wording itself matters.
QString Text(uint16_t id) {
    return QString::fromStdU16String(UiString(id));
}

// A click on the button's circle (its empty width to the right of the caption takes no clicks).
void ClickRadio(QRadioButton* button) {
    // mouseClick without a position aims at the widget's centre, which on a wide button can lie in
    // that empty part, so the point is given: 6 pixels in, at half height.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

// Types into whichever field has the focus, as a keyboard does.
void Type(const QString& keys) {
    // The focus widget is looked up again for every key, because a key can move the focus in the
    // middle of a string. In ".x7" the dot still goes to one field and "x7" to the next.
    for (const QChar key : keys) {
        QTest::keyClick(QApplication::focusWidget(), key.toLatin1());
    }
}

} // namespace

class TestSettingDialog : public CDialogTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void addressEditorShowsTextsByThePageRule();
    void addressEditorTyping();
    void radioButtonsEnableTheAddresses();
    void initialPageChoosesTheTab();
    void foreignDeviceGetsTheProposalFromTheAdapter();
    void deviceOfThisSubnetIsReadThroughItsWebInterface();
    void failedReadLeavesThePageEmpty();
    void applyRefusesBadValuesInRuleOrder();
    void applyOfAForeignDeviceStartsTheNetworkCommand();
    void applyWithinTheSubnetWritesThroughTheWeb();
    void applyWhoseWebLoginFailsShowsError();
    void applyWhoseWebWriteTimesOutEndsAndSearches();
    void enterAndEscapeInAPageCloseNothing();

private:
    // A Setting dialog for the device, given what the main window gives it.
    std::unique_ptr<CSettingDlg> MakeDialog(MAIN_WINDOW& main, int page, const std::u16string& password);
    void SetStatic(CSettingDlg& dialog, const char* ip, const char* mask, const char* gateway);

    // Owns the flows, since a dialog gets only a raw pointer to its own. Dialogs are locals of a
    // case and cleanup() runs after the case has returned, so a flow outlives its dialog even when
    // a failed check leaves the case early. It is a vector because a case may make several
    // dialogs.
    std::vector<std::unique_ptr<CSettingFlow>> m_flows;
};

void TestSettingDialog::init() {
    SetUpCase(sim_device::LoopbackSettings());
}

void TestSettingDialog::cleanup() {
    // The flows go before the base class takes down what they were built on. By now the dialogs
    // that pointed to them are gone.
    m_flows.clear();
    TearDownCase();
}

// Needs a selected device: ListAndSelect must have run, because the current record is dereferenced
// without a check. The adapter reader and the command factory are set before the flow is made. The
// dialog is returned unshown, so a case can still change it, as the long-name case does.
std::unique_ptr<CSettingDlg> TestSettingDialog::MakeDialog(MAIN_WINDOW& main, int page,
                                                           const std::u16string& password) {
    DEVICE_RECORD* device = main.context.m_pCurrentDevice;
    main.window->SetAdapterReader([] {
        return std::vector<RAW_ADAPTER>{Adapter("198.51.100.7", "255.255.255.0", "198.51.100.1"),
                                        Adapter("192.0.2.30", "255.255.255.0", "")};
    });
    // Only the second factory is filled in. It hands out the recording command, which the cases
    // then examine through m_command and count through m_commandsMade.
    main.window->SetCommandFactories({}, [this] { return MakeCommand(); });
    m_flows.push_back(main.window->SettingFlow().MakeFlow(*device));
    // The password decides how the web login ends. failedReadLeavesThePageEmpty passes one the
    // device refuses and so gets a failed read without changing the device.
    m_flows.back()->UseCredentials(u"admin", password);
    auto dialog = std::make_unique<CSettingDlg>(main.window.get());
    dialog->SetInitialPage(page);
    dialog->SetFlow(m_flows.back().get());
    dialog->SetUpnpName(device->GetName());
    return dialog;
}

// Fills in the static address as a user would, on a dialog that is already shown on its Network
// page. The DNS fields keep what they had, so a case that cares about them sets them itself.
void TestSettingDialog::SetStatic(CSettingDlg& dialog, const char* ip, const char* mask,
                                  const char* gateway) {
    CNetworkDlg& page = *dialog.NetworkPage();
    // A foreign device starts with DHCP selected. This click is what makes the applied record
    // carry DHCP 0.
    ClickRadio(page.StaticButton());
    page.Address(CNetworkDlg::IDC_IP)->SetText(QString::fromLatin1(ip));
    page.Address(CNetworkDlg::IDC_MASK)->SetText(QString::fromLatin1(mask));
    page.Address(CNetworkDlg::IDC_GATEWAY)->SetText(QString::fromLatin1(gateway));
}

void TestSettingDialog::addressEditorShowsTextsByThePageRule() {
    struct Row {
        const char* given;
        const char* shown;
    };
    // Missing numbers become 0, a number above 255 keeps its low eight bits (300 - 256 = 44), and
    // a fifth number is dropped. This holds for text set by the program; typed digits follow a
    // stricter rule, checked in addressEditorTyping.
    const Row rows[] = {{"192.168.1.20", "192.168.1.20"},
                        {"192.168.1", "192.168.1.0"},
                        {"", "0.0.0.0"},
                        {"300.1.1.1", "44.1.1.1"},
                        {"1.2.3.4.5", "1.2.3.4"}};
    CIPAddressEdit editor;
    for (const Row& row : rows) {
        editor.SetText(QString::fromLatin1(row.given));
        QCOMPARE(editor.Text(), QString::fromLatin1(row.shown));
        // The four boxes are compared as well as Text(), so the joined text cannot be right while
        // a box shows something else. Every expected text has four numbers, which keeps at(f) in
        // range.
        const QStringList fields = QString::fromLatin1(row.shown).split('.');
        for (int f = 0; f < 4; ++f) {
            QCOMPARE(editor.Field(f)->text(), fields.at(f));
        }
    }

    // The page hands each of its five addresses to its own editor.
    CNetworkDlg page;
    // Five different addresses, so that two editors swapped by mistake would show up in the
    // comparison.
    page.SetIpAddress({192, 168, 1, 20});
    page.SetSubnetMask({255, 255, 255, 0});
    page.SetDefaultGateway({192, 168, 1, 1});
    page.SetPreferredDns({198, 51, 100, 53});
    page.SetAlternateDns({203, 0, 113, 53});
    // Called by hand because no dialog hosts this page. The addresses are set before it and read
    // from the editors after it.
    page.OnInitDialog();
    const char* shown[] = {"192.168.1.20", "255.255.255.0", "192.168.1.1", "198.51.100.53", "203.0.113.53"};
    // Counting up from IDC_IP relies on the five ids being consecutive, in the order address,
    // mask, gateway, preferred DNS, alternate DNS.
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(page.Address(CNetworkDlg::IDC_IP + i)->Text(), QString::fromLatin1(shown[i]));
    }
}

void TestSettingDialog::addressEditorTyping() {
    CIPAddressEdit editor;
    editor.show();
    // The focus checks below need a window that is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    editor.Field(0)->setFocus();
    Type("192");
    QVERIFY(editor.Field(1)->hasFocus()); // a third digit moves on
    Type("0.");
    QVERIFY(editor.Field(2)->hasFocus()); // so does a dot
    // "3" and "30" are accepted, but the last 0 would make 300, which is above 255, so it is
    // refused. The field then holds two digits and the focus stays, which is why the next text
    // starts with a dot.
    Type("300");
    QCOMPARE(editor.Field(2)->text(), QStringLiteral("30")); // 300 cannot be typed
    // The dot moves to the last field, the letter is dropped and the 7 is kept.
    Type(".x7");
    QCOMPARE(editor.Field(3)->text(), QStringLiteral("7"));
    QCOMPARE(editor.GetAddress(), (Octets{192, 0, 30, 7}));
    editor.Field(2)->clear();
    QCOMPARE(editor.GetAddress(), (Octets{192, 0, 0, 7})); // a blank field reads 0
    QCOMPARE(editor.Text(), QStringLiteral("192.0.0.7"));
    // The focus is still in the last field, since clearing field 2 from code does not move it. The
    // first Backspace deletes the 7; the second finds the field empty and steps back to field 2.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    QVERIFY(editor.Field(3)->text().isEmpty());
    QVERIFY(editor.Field(2)->hasFocus()); // Backspace at a field's start goes back

    editor.setEnabled(false);
    for (int f = 0; f < 4; ++f) {
        QVERIFY(!editor.Field(f)->isEnabled());
    }
}

void TestSettingDialog::radioButtonsEnableTheAddresses() {
    CNetworkDlg page;
    page.SetIpAddress({192, 0, 2, 20});
    // 0 starts the page on DHCP; the second page below uses 1 for a static address.
    page.SetStatic(0);
    page.OnInitDialog();
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // True only if all five editors and all five labels have the given state. tenEnabled(false)
    // therefore means that every one is disabled, not just that some are.
    const auto tenEnabled = [&page](bool enabled) {
        for (int i = 0; i < 5; ++i) {
            if (page.Address(CNetworkDlg::IDC_IP + i)->isEnabled() != enabled ||
                page.Label(CNetworkDlg::IDC_LABEL_IP + i)->isEnabled() != enabled) {
                return false;
            }
        }
        return true;
    };
    // QCOMPARE wants both sides to be of one type, hence the cast of the enum to int.
    QCOMPARE(page.GetCheckedRadioButton(), int(CNetworkDlg::IDC_DHCP));
    QVERIFY(tenEnabled(false));
    QCOMPARE(page.Address(CNetworkDlg::IDC_IP)->Text(), QStringLiteral("192.0.2.20")); // still shown
    QCOMPARE(page.DhcpButton()->text(), QStringLiteral("Obtain an IP address automatically"));
    QCOMPARE(page.Label(CNetworkDlg::IDC_LABEL_IP + 3)->text(), QStringLiteral("Preferred DNS server"));

    ClickRadio(page.StaticButton());
    QCOMPARE(page.GetCheckedRadioButton(), int(CNetworkDlg::IDC_STATIC));
    QVERIFY(tenEnabled(true));
    ClickRadio(page.DhcpButton());
    QVERIFY(tenEnabled(false));

    // A page that starts out static must have its fields enabled by OnInitDialog alone, without a
    // click. The last editor and label stand for the rest.
    CNetworkDlg fixed;
    fixed.SetStatic(1);
    fixed.OnInitDialog();
    QCOMPARE(fixed.GetCheckedRadioButton(), int(CNetworkDlg::IDC_STATIC));
    QVERIFY(fixed.Address(CNetworkDlg::IDC_DNS2)->isEnabled());
    QVERIFY(fixed.Label(CNetworkDlg::IDC_LABEL_IP + 4)->isEnabled());
}

void TestSettingDialog::initialPageChoosesTheTab() {
    MAIN_WINDOW main({192, 0, 2, 1});
    main.ListAndSelect(ReplyRecord("Far", "198.51.100.20", kForeignMac));
    struct Row {
        int page;
        int tab;
    };
    // 0 and 1 are the two real pages. 7 is outside the range and has to end on the first tab.
    for (const Row row : {Row{0, 0}, Row{1, 1}, Row{7, 0}}) {
        auto dialog = MakeDialog(main, row.page, u"s3cret");
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        QCOMPARE(dialog->Tabs()->currentIndex(), row.tab);
        QCOMPARE(dialog->NetworkPage()->isVisible(), row.tab == 1);
        QCOMPARE(dialog->UpnpPage()->isVisible(), row.tab == 0);
        QCOMPARE(dialog->Tabs()->tabText(0), QStringLiteral("UPnP"));
        QCOMPARE(dialog->Tabs()->tabText(1), QStringLiteral("Network"));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Setting"));
        QCOMPARE(dialog->OkButton()->text(), QStringLiteral("OK"));
        QVERIFY(dialog->OkButton()->isDefault());
        QCOMPARE(dialog->CancelButton()->text(), QStringLiteral("Cancel"));
        QCOMPARE(dialog->ApplyButton()->text(), QStringLiteral("Apply"));
        // Goes to the other tab (1 - 0 = 1, 1 - 1 = 0), so the Network page is now visible exactly
        // when the dialog had opened on UPnP.
        dialog->Tabs()->setCurrentIndex(1 - row.tab);
        QCOMPARE(dialog->NetworkPage()->isVisible(), row.tab == 0);
    }
}

void TestSettingDialog::foreignDeviceGetsTheProposalFromTheAdapter() {
    MAIN_WINDOW main({192, 0, 2, 30});
    main.ListAndSelect(ReplyRecord("Far NVR", "198.51.100.20", kForeignMac));
    QVERIFY(!main.window->SettingFlow().SameSubnet());
    auto dialog = MakeDialog(main, CSettingDlg::kPageNetwork, u"s3cret");
    const QString longName(CUPnPDlg::kMaxNameLength, u'n');
    // Replaces the name MakeDialog took from the device, before show() so that the page opens with
    // it.
    dialog->SetUpnpName(longName.toStdU16String());
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));

    // The last usable adapter (192.0.2.30, no gateway): its address plus one, its mask, the
    // gateway substitute, its DNS server; DHCP selected, so the fields are shown but disabled.
    CNetworkDlg& page = *dialog->NetworkPage();
    QCOMPARE(page.Address(CNetworkDlg::IDC_IP)->Text(), QStringLiteral("192.0.2.31"));
    QCOMPARE(page.Address(CNetworkDlg::IDC_MASK)->Text(), QStringLiteral("255.255.255.0"));
    QCOMPARE(page.Address(CNetworkDlg::IDC_GATEWAY)->Text(), QStringLiteral("192.0.2.1"));
    QCOMPARE(page.Address(CNetworkDlg::IDC_DNS1)->Text(), QStringLiteral("192.0.2.53"));
    // The adapter knows one DNS server, so the alternate one stays at zero.
    QCOMPARE(page.Address(CNetworkDlg::IDC_DNS2)->Text(), QStringLiteral("0.0.0.0"));
    QCOMPARE(page.GetCheckedRadioButton(), int(CNetworkDlg::IDC_DHCP));
    QVERIFY(!page.Address(CNetworkDlg::IDC_IP)->isEnabled());
    QCOMPARE(page.HostName(), std::u16string(u"Far NVR")); // the name of the search reply
    QCOMPARE(dialog->ReferenceAddress(), (Octets{192, 0, 2, 31}));
    QVERIFY(m_device->Requests().empty()); // nothing asked over HTTP

    // The UPnP page shows the whole 128-character name, scrolled in its box.
    QCOMPARE(dialog->UpnpPage()->Label()->text(), QStringLiteral("UPnP Name"));
    QLineEdit* box = dialog->UpnpPage()->NameBox();
    QCOMPARE(box->text(), longName);
    QVERIFY(box->width() < box->fontMetrics().horizontalAdvance(longName));
}

void TestSettingDialog::deviceOfThisSubnetIsReadThroughItsWebInterface() {
    MAIN_WINDOW main({127, 0, 0, 1});
    // The record carries the simulated server's own port, without which the dialog could not reach
    // it on 127.0.0.1.
    main.ListAndSelect(ReplyRecord("Lobby", "127.0.0.1", kLocalMac, m_device->Port()));
    QVERIFY(main.window->SettingFlow().SameSubnet());
    auto dialog = MakeDialog(main, CSettingDlg::kPageUpnp, u"s3cret");
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    // The read goes on after show(), so the page may be compared only once the dialog is idle.
    WaitUntilIdle(*dialog);
    CNetworkDlg& page = *dialog->NetworkPage();
    QCOMPARE(page.GetCheckedRadioButton(), int(CNetworkDlg::IDC_STATIC));
    QVERIFY(page.Address(CNetworkDlg::IDC_IP)->isEnabled());
    QCOMPARE(page.Address(CNetworkDlg::IDC_IP)->Text(), QStringLiteral("127.0.0.1"));
    QCOMPARE(page.Address(CNetworkDlg::IDC_GATEWAY)->Text(), QStringLiteral("127.0.0.254"));
    QCOMPARE(page.Address(CNetworkDlg::IDC_DNS1)->Text(), QStringLiteral("127.0.0.53"));
    QCOMPARE(page.Address(CNetworkDlg::IDC_DNS2)->Text(), QStringLiteral("0.0.0.0"));
    // The host name was read from the device, while the UPnP name below is still the "Lobby" of
    // the search reply. The two names differ so that their sources can be told apart.
    QCOMPARE(page.HostName(), std::u16string(u"NVR-Lobby"));
    QCOMPARE(dialog->ReferenceAddress(), (Octets{127, 0, 0, 1}));
    QCOMPARE(dialog->UpnpPage()->NameBox()->text(), QStringLiteral("Lobby"));
    QVERIFY(m_messages.empty());
}

void TestSettingDialog::failedReadLeavesThePageEmpty() {
    MAIN_WINDOW main({127, 0, 0, 1});
    main.ListAndSelect(ReplyRecord("Lobby", "127.0.0.1", kLocalMac, m_device->Port()));
    auto dialog = MakeDialog(main, CSettingDlg::kPageNetwork, u"wrong");
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    WaitUntilIdle(*dialog);
    CNetworkDlg& page = *dialog->NetworkPage();
    QCOMPARE(page.GetCheckedRadioButton(), int(CNetworkDlg::IDC_DHCP));
    QCOMPARE(page.Address(CNetworkDlg::IDC_IP)->Text(), QStringLiteral("0.0.0.0"));
    // With nothing read, there is no address to refer to.
    QCOMPARE(dialog->ReferenceAddress(), (Octets{0, 0, 0, 0}));
    QVERIFY(m_messages.empty()); // opening never shows a message

    // The disabled, empty fields are still checked: 0.0.0.0 is no device address.
    QTest::mouseClick(dialog->ApplyButton(), Qt::LeftButton);
    QCOMPARE(m_messages, (std::vector<uint16_t>{IDS_INVALID_IP}));
    QVERIFY(dialog->isVisible());
}

void TestSettingDialog::applyRefusesBadValuesInRuleOrder() {
    MAIN_WINDOW main({192, 0, 2, 1});
    main.window->Notify(ReplyRecord("Other", "192.0.2.12", kOtherMac));
    main.ListAndSelect(ReplyRecord("Far", "198.51.100.20", kForeignMac));
    auto dialog = MakeDialog(main, CSettingDlg::kPageNetwork, u"s3cret");
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));

    struct Row {
        const char* name;
        const char* ip;
        const char* mask;
        const char* gateway;
        StringId message;
    };
    const Row rows[] = {
        {"address ending in 0", "192.0.2.0", "255.255.255.0", "192.0.2.1", IDS_INVALID_IP},
        {"address ending in 255", "192.0.2.255", "255.255.255.0", "192.0.2.1", IDS_INVALID_IP},
        {"first number 254", "254.1.1.1", "255.255.255.0", "254.1.1.1", IDS_INVALID_IP},
        {"second number 255", "10.255.1.1", "255.255.255.0", "10.255.1.1", IDS_INVALID_IP},
        {"address of another listed device", "192.0.2.12", "255.255.255.0", "192.0.2.1", IDS_IP_USED},
        {"invalid address wins over a bad mask", "0.1.2.3", "255.255.0.0", "9.9.9.9", IDS_INVALID_IP},
        {"mask 255.255.0.0", "192.0.2.40", "255.255.0.0", "192.0.2.1", IDS_INVALID_MASK},
        {"mask 255.255.255.128", "192.0.2.40", "255.255.255.128", "192.0.2.1", IDS_INVALID_MASK},
        {"gateway outside", "192.0.2.40", "255.255.255.0", "192.0.3.1", IDS_INVALID_GATEWAY},
    };
    for (const Row& row : rows) {
        // Emptied for each row, so that the comparison proves exactly one message per click.
        m_messages.clear();
        SetStatic(*dialog, row.ip, row.mask, row.gateway);
        QTest::mouseClick(dialog->ApplyButton(), Qt::LeftButton);
        QVERIFY2(m_messages == std::vector<uint16_t>{row.message}, row.name);
        QVERIFY2(dialog->isVisible(), row.name);
        // Refused values stay in the fields for the user to correct.
        QCOMPARE(dialog->NetworkPage()->Address(CNetworkDlg::IDC_IP)->Text(), QString::fromLatin1(row.ip));
    }
    // OK runs the same checks.
    m_messages.clear();
    // The fields still hold the last row, so OK has to report the gateway.
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    QCOMPARE(m_messages, (std::vector<uint16_t>{IDS_INVALID_GATEWAY}));
    QCOMPARE(m_commandsMade, 0);
    QVERIFY(m_device->Requests().empty());
    QCOMPARE(Text(IDS_INVALID_GATEWAY), QStringLiteral("Invalid Default Gateway address!"));
}

void TestSettingDialog::applyOfAForeignDeviceStartsTheNetworkCommand() {
    MAIN_WINDOW main({192, 0, 2, 1});
    main.window->Notify(ReplyRecord("Other", "192.0.2.12", kOtherMac, 80, 1));
    main.ListAndSelect(ReplyRecord("Far", "198.51.100.20", kForeignMac, 80, 2));
    auto dialog = MakeDialog(main, CSettingDlg::kPageNetwork, u"s3cret");
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));

    // The device's own listed address does not count as used.
    SetStatic(*dialog, "198.51.100.20", "255.255.255.0", "198.51.100.1");
    dialog->NetworkPage()->Address(CNetworkDlg::IDC_DNS1)->SetText(QStringLiteral("192.0.2.53"));
    QTest::mouseClick(dialog->ApplyButton(), Qt::LeftButton);
    QVERIFY(m_messages.empty());
    // 0 stands for the multicast command and 1 for writing through the web interface.
    QCOMPARE(dialog->WebPathChosen(), 0);
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QVERIFY(!dialog->isVisible());

    // The command starts from the flow's own copy of the record; the table's record is not touched.
    QVERIFY(m_command->context && m_command->context != &main.context);
    const DEVICE_RECORD& device = *m_command->context->CurrentDevice();
    QCOMPARE(main.context.m_pCurrentDevice->GetNetConfigText(wipcf::network_request::Ip), std::string());
    QCOMPARE(device.GetNetConfigDhcp(), uint16_t{0});
    QCOMPARE(device.GetNetConfigText(wipcf::network_request::Ip), std::string("198.51.100.20"));
    QCOMPARE(device.GetNetConfigText(wipcf::network_request::Gateway), std::string("198.51.100.1"));
    QCOMPARE(device.GetNetConfigText(wipcf::network_request::Dns1), std::string("192.0.2.53"));
    QCOMPARE(device.GetNetConfigText(wipcf::network_request::Dns2), std::string()); // 0.0.0.0 goes empty
    QCOMPARE(m_commandsMade, 1);
    // The journal's record of the answer observes the command first, then the window's searches.
    QCOMPARE(m_command->observers.size(), size_t(2));
    QCOMPARE(m_command->observers.back(), static_cast<ICommandObserver*>(&main.window->SearchAgain()));
    // Only the newest entry is examined, so earlier entries in the journal do not matter.
    const std::vector<JOURNAL_ENTRY> changes = UserJournal().Read();
    QVERIFY(!changes.empty());
    QCOMPARE(changes.back().path, std::string("multicast"));
    QCOMPARE(changes.back().after.ip, std::optional<std::string>("198.51.100.20"));
    QCOMPARE(m_command->starts, 1);
    QCOMPARE(main.searches, 0); // the command's answer makes the window search, not the dialog
    QVERIFY(m_device->Requests().empty());
}

void TestSettingDialog::applyWithinTheSubnetWritesThroughTheWeb() {
    MAIN_WINDOW main({127, 0, 0, 1});
    main.ListAndSelect(ReplyRecord("Lobby", "127.0.0.1", kLocalMac, m_device->Port()));
    auto dialog = MakeDialog(main, CSettingDlg::kPageNetwork, u"s3cret");
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));

    // Within the first three numbers of the address read: lan.cgi, then a new search.
    WaitUntilIdle(*dialog);
    dialog->NetworkPage()->Address(CNetworkDlg::IDC_IP)->SetText(QStringLiteral("127.0.0.20"));
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    // OK only starts the write. Result, message and search count are final once the dialog is
    // idle.
    WaitUntilIdle(*dialog);
    QVERIFY(m_messages.empty());
    QCOMPARE(dialog->WebPathChosen(), 1);
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    const SimNetworkSettings taken = m_device->Settings();
    QVERIFY(!taken.dhcp);
    QCOMPARE(taken.ipAddress, std::string("127.0.0.20"));
    QCOMPARE(taken.hostName, std::string("NVR-Lobby")); // the host name the device reported
    QCOMPARE(taken.alternateDns, std::string());
    QCOMPARE(main.searches, 1);
    QCOMPARE(m_commandsMade, 0);

    // Out of the first three numbers: the multicast command, although the device is reachable.
    auto again = MakeDialog(main, CSettingDlg::kPageNetwork, u"s3cret");
    again->show();
    QVERIFY(QTest::qWaitForWindowExposed(again.get()));
    WaitUntilIdle(*again);
    SetStatic(*again, "127.0.1.20", "255.255.255.0", "127.0.1.1");
    QTest::mouseClick(again->ApplyButton(), Qt::LeftButton);
    QCOMPARE(again->WebPathChosen(), 0);
    QCOMPARE(m_command->starts, 1);
    // Still the address of the first write, so the second apply sent nothing through the web.
    QCOMPARE(m_device->Settings().ipAddress, std::string("127.0.0.20"));
}

void TestSettingDialog::applyWhoseWebLoginFailsShowsError() {
    MAIN_WINDOW main({127, 0, 0, 1});
    main.ListAndSelect(ReplyRecord("Lobby", "127.0.0.1", kLocalMac, m_device->Port()));
    auto dialog = MakeDialog(main, CSettingDlg::kPageNetwork, u"s3cret");
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    WaitUntilIdle(*dialog);
    // The device now answers every request with 404: the login fails, nothing is written.
    SimWebBehaviour broken;
    broken.forcedStatus = 404;
    m_device->SetBehaviour(broken);
    QTest::mouseClick(dialog->ApplyButton(), Qt::LeftButton);
    WaitUntilIdle(*dialog);
    QCOMPARE(m_messages, (std::vector<uint16_t>{IDS_ERROR}));
    QCOMPARE(Text(IDS_ERROR), QStringLiteral("Error"));
    QVERIFY(dialog->isVisible());
    QCOMPARE(main.searches, 0);
    // A failed login does not fall back on the multicast command.
    QCOMPARE(m_command->starts, 0);
}

// A device that takes its new address may drop the connection before it answers: the write's
// time-out counts as done, so the dialog ends and the window searches again.
void TestSettingDialog::applyWhoseWebWriteTimesOutEndsAndSearches() {
    MAIN_WINDOW main({127, 0, 0, 1});
    main.ListAndSelect(ReplyRecord("Lobby", "127.0.0.1", kLocalMac, m_device->Port()));
    auto dialog = MakeDialog(main, CSettingDlg::kPageNetwork, u"s3cret");
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    WaitUntilIdle(*dialog);
    // Both flags are shared between the test and the thread that serves the request, hence atomic.
    std::atomic<bool> release{false};
    std::atomic<bool> answered{false};
    m_device->SetSettingsHandler([&](const SimNetworkSettings&) {
        // lan.cgi answers only when released, or after far longer than the client waits.
        for (int i = 0; i < 400 && !release.load(); ++i) {
            // 400 rounds of 50 ms make 20 seconds at most, so the handler ends even if a check
            // fails before release is set.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        answered.store(true);
    });
    dialog->NetworkPage()->Address(CNetworkDlg::IDC_IP)->SetText(QStringLiteral("127.0.0.21"));
    QTest::mouseClick(dialog->ApplyButton(), Qt::LeftButton);
    QVERIFY(dialog->IsBusy()); // the write runs on the flow's worker; the dialog is not blocked
    WaitUntilIdle(*dialog);
    // Has to be checked before release is set, since from then on the handler may answer at any
    // moment.
    QVERIFY(!answered.load()); // the apply gave up waiting for the answer
    release.store(true);
    QVERIFY(m_messages.empty());
    QCOMPARE(dialog->WebPathChosen(), 1);
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QCOMPARE(main.searches, 1);
    QCOMPARE(m_device->Settings().ipAddress, std::string("127.0.0.21"));
}

void TestSettingDialog::enterAndEscapeInAPageCloseNothing() {
    MAIN_WINDOW main({192, 0, 2, 1});
    main.ListAndSelect(ReplyRecord("Far", "198.51.100.20", kForeignMac));
    auto dialog = MakeDialog(main, CSettingDlg::kPageNetwork, u"s3cret");
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    // Under DHCP the mask field is disabled and could not take the focus for the keys below.
    ClickRadio(dialog->NetworkPage()->StaticButton());
    QLineEdit* field = dialog->NetworkPage()->Address(CNetworkDlg::IDC_MASK)->Field(2);
    field->setFocus();
    // Qt reports the main Return key and the keypad's Enter as two different keys, so both are
    // tried.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QTest::keyClick(field, key);
        QVERIFY(dialog->isVisible());
        QVERIFY(dialog->NetworkPage()->isVisible());
    }
    dialog->Tabs()->setCurrentIndex(CSettingDlg::kPageUpnp);
    QLineEdit* name = dialog->UpnpPage()->NameBox();
    name->setFocus();
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        QTest::keyClick(name, key);
        QVERIFY(dialog->isVisible());
        QVERIFY(dialog->UpnpPage()->isVisible());
    }
    QVERIFY(m_messages.empty());
    QCOMPARE(m_command->starts, 0);

    // On the dialog's own controls Enter is OK (the apply flow) and Escape is Cancel.
    dialog->OkButton()->setFocus();
    QTest::keyClick(dialog->OkButton(), Qt::Key_Return);
    QCOMPARE(m_command->starts, 1); // the proposal passes the checks: multicast path
    auto cancelled = MakeDialog(main, CSettingDlg::kPageNetwork, u"s3cret");
    cancelled->show();
    QVERIFY(QTest::qWaitForWindowExposed(cancelled.get()));
    // Sent to the dialog itself rather than to a field, because a page's fields swallow Escape. A
    // QDialog answers it with reject().
    QTest::keyClick(cancelled.get(), Qt::Key_Escape);
    QCOMPARE(cancelled->result(), int(QDialog::Rejected));
    // Unchanged from the first dialog: cancelling starts no command.
    QCOMPARE(m_command->starts, 1);
}

// Supplies main() with a QApplication and runs the private slots as cases, with init() and
// cleanup() around each one.
QTEST_MAIN(TestSettingDialog)
#include "test_setting_dialog.moc"
