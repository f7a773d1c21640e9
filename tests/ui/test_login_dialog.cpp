// The Login dialog and the main window's Setting flow with the real dialogs, on the offscreen
// platform, against a simulated device web server on 127.0.0.1. A device "that does not answer on
// HTTP" is a loopback port nobody listens on; its multicast authentication is a recording fake, so
// nothing is sent on any network.
#include "SimWebServer.h"
#include "app/strings.h"
#include "base/text.h"
#include "support/dialog_fixture.h"
#include "support/find_named.h"
#include "ui/common/message_box.h"
#include "ui/login/CLoginDlg.h"
#include "ui/settings/CNetworkDlg.h"
#include "ui/settings/CSettingDlg.h"

#include <QAction>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace dialog_test;

namespace {

constexpr char kMac[] = "02:00:5e:10:00:01";

// The device answers with DHCP on, the choice the Setting dialog must then show.
SimNetworkSettings DeviceSettings() {
    SimNetworkSettings s = sim_device::LoopbackSettings();
    s.dhcp = true;
    return s;
}

} // namespace

class TestLoginDialog : public CDialogTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void captionsAndMaskedPassword();
    void centredOverTheOwner();
    void wrongCredentialsKeepTheDialogOpen();
    void webLoginAcceptsAndCloses();
    void noAnswerOverHttpFallsBackToMulticast();
    void cancelChangesNothing();
    void trickledLoginKeepsTheWindowAliveAndCancelEndsIt();
    void settingFlowOpensThePageOfTheEntry();
    void settingFlowAfterAWrongPassword();

private:
    std::unique_ptr<CLoginDlg> MakeDialog(MAIN_WINDOW& main, int port);
    int LoginRequests() const;
    // Clicks OK and waits for the login to end.
    static void Confirm(CLoginDlg& dialog) {
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        WaitUntilIdle(dialog);
    }

    std::unique_ptr<CSettingFlow> m_flow;
};

void TestLoginDialog::init() {
    SetUpCase(DeviceSettings());
}

void TestLoginDialog::cleanup() {
    m_flow.reset();
    TearDownCase();
}

std::unique_ptr<CLoginDlg> TestLoginDialog::MakeDialog(MAIN_WINDOW& main, int port) {
    main.ListAndSelect(ReplyRecord("Lobby", "127.0.0.1", kMac, port));
    main.window->SetCommandFactories([this] { return MakeCommand(); }, {});
    m_flow = main.window->SettingFlow().MakeFlow(*main.context.m_pCurrentDevice);
    auto dialog = std::make_unique<CLoginDlg>(main.window.get());
    dialog->SetFlow(m_flow.get());
    return dialog;
}

int TestLoginDialog::LoginRequests() const {
    int count = 0;
    for (const WireRequest& request : m_device->Requests()) {
        count += request.requestLine.find("login.cgi") != std::string::npos ? 1 : 0;
    }
    return count;
}

void TestLoginDialog::captionsAndMaskedPassword() {
    MAIN_WINDOW main({127, 0, 0, 1});
    auto dialog = MakeDialog(main, m_device->Port());
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Login"));
    QCOMPARE(dialog->OkButton()->text(), QStringLiteral("Login"));
    QCOMPARE(dialog->CancelButton()->text(), QStringLiteral("Cancel"));
    QCOMPARE(dialog->UserLabel()->text(), QStringLiteral("Username"));
    QCOMPARE(dialog->PasswordLabel()->text(), QStringLiteral("Password"));
    QCOMPARE(dialog->PasswordEdit()->echoMode(), QLineEdit::Password);
    QCOMPARE(dialog->UserEdit()->echoMode(), QLineEdit::Normal);
    QVERIFY(dialog->OkButton()->isDefault());
    QCOMPARE(dialog->PasswordEdit()->maxLength(), QLineEdit().maxLength()); // no limit of its own

    // German captions come from the table of the language current when the dialog opens.
    SelectLanguage(7);
    MAIN_WINDOW german({127, 0, 0, 1});
    auto deutsch = MakeDialog(german, m_device->Port());
    deutsch->show();
    QCOMPARE(deutsch->UserLabel()->text(), QStringLiteral("Benutzername"));
    QCOMPARE(deutsch->CancelButton()->text(), QStringLiteral("Abbrechen"));
}

void TestLoginDialog::centredOverTheOwner() {
    struct Row {
        const char* name;
        QRect owner;
    };
    // An owner partly off the screen keeps the dialog centred over it, off the screen too; over an
    // owner narrower than itself the dialog stands out on both sides.
    const Row rows[] = {{"on screen", QRect(100, 80, 800, 600)},
                        {"partly off the screen", QRect(-500, -300, 700, 500)},
                        {"narrower than the dialog", QRect(-20, 10, 101, 60)}};
    for (const Row& row : rows) {
        MAIN_WINDOW main({127, 0, 0, 1});
        main.window->setMinimumSize(1, 1);
        main.window->setGeometry(row.owner);
        auto dialog = MakeDialog(main, m_device->Port());
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        const QRect owner = main.window->frameGeometry();
        const QRect ours = dialog->frameGeometry();
        // The dialog is placed before it has a frame of its own, so its centre may be off by the
        // difference between its frame and the owner's.
        const int slack = 1 + (owner.width() - main.window->width()) / 2;
        QVERIFY2(qAbs(ours.center().x() - owner.center().x()) <= slack, row.name);
        QVERIFY2(qAbs(ours.center().y() - owner.center().y()) <= slack, row.name);
        QVERIFY2(row.owner.width() > ours.width() || ours.left() < owner.left(), row.name);
    }
}

void TestLoginDialog::wrongCredentialsKeepTheDialogOpen() {
    MAIN_WINDOW main({127, 0, 0, 1});
    auto dialog = MakeDialog(main, m_device->Port());
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    QTest::keyClicks(dialog->UserEdit(), "admin");
    QTest::keyClicks(dialog->PasswordEdit(), "wrong");
    Confirm(*dialog);
    QCOMPARE(m_messages, (std::vector<uint16_t>{IDS_INVALID_LOGIN}));
    QCOMPARE(QString::fromStdU16String(UiString(IDS_INVALID_LOGIN)),
             QStringLiteral("Invalid Username and Password"));
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->UserEdit()->text(), QStringLiteral("admin"));
    QCOMPARE(dialog->PasswordEdit()->text(), QStringLiteral("wrong"));
    const DEVICE_RECORD& device = *main.context.m_pCurrentDevice;
    QCOMPARE(device.bLoggedIn, uint8_t{0});
    QVERIFY(device.GetLoginUser().empty()); // nothing stored
    QCOMPARE(m_commandsMade, 0);

    // Another try in the same dialog, now right: it closes.
    dialog->PasswordEdit()->setText(QStringLiteral("s3cret"));
    QTest::keyClick(dialog->PasswordEdit(), Qt::Key_Return);
    WaitUntilIdle(*dialog);
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QCOMPARE(LoginRequests(), 2);
}

void TestLoginDialog::webLoginAcceptsAndCloses() {
    MAIN_WINDOW main({127, 0, 0, 1});
    auto dialog = MakeDialog(main, m_device->Port());
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    dialog->UserEdit()->setText(QStringLiteral("admin"));
    dialog->PasswordEdit()->setText(QStringLiteral("s3cret"));
    Confirm(*dialog);
    QVERIFY(m_messages.empty());
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QVERIFY(m_flow->LoggedInByWeb());
    QCOMPARE(m_commandsMade, 0); // no multicast request
    // The credentials stay with the flow: the device table never holds them.
    QVERIFY(main.context.m_pCurrentDevice->GetLoginPassword().empty());
}

void TestLoginDialog::noAnswerOverHttpFallsBackToMulticast() {
    MAIN_WINDOW main({127, 0, 0, 1});
    auto dialog = MakeDialog(main, DeadLoopbackPort());
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    main.context.m_pCurrentDevice->SetLoginUser(u"earlier");
    main.context.m_pCurrentDevice->SetLoginPassword(u"earlier-pass");

    // A password too long for the record's 30-byte field cannot go out by multicast; the earlier
    // credentials the record holds are not sent in its place.
    dialog->UserEdit()->setText(QStringLiteral("admin"));
    dialog->PasswordEdit()->setText(QString(30, u'p'));
    Confirm(*dialog);
    QCOMPARE(m_messages, (std::vector<uint16_t>{IDS_INVALID_LOGIN}));
    QVERIFY(dialog->isVisible());
    QCOMPARE(m_commandsMade, 0);

    // The dialog stays busy, with Cancel, until the multicast login answers.
    m_messages.clear();
    dialog->PasswordEdit()->setText(QStringLiteral("s3cret"));
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    QTRY_COMPARE(m_command->starts, 1);
    QTest::qWait(50);
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->IsBusy());
    QVERIFY(dialog->CancelButton()->isEnabled());
    m_command->observers.at(0)->OnAnswer(DEVICE_RECORD{}, true);
    WaitUntilIdle(*dialog);
    QVERIFY(m_messages.empty());
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QVERIFY(!dialog->isVisible());
    const DEVICE_RECORD& device = *main.context.m_pCurrentDevice;
    QCOMPARE(device.bLoggedIn, uint8_t{0});
    // The command's request carries the typed credentials from the flow's own copy of the record;
    // the table's record keeps what it held.
    QCOMPARE(device.GetLoginUser(), std::u16string(u"earlier"));
    QCOMPARE(m_commandsMade, 1);
    QVERIFY(m_command->context != &main.context);
    QCOMPARE(m_command->observers, (std::vector<ICommandObserver*>{m_flow.get()}));
    QCOMPARE(m_command->starts, 1);
}

void TestLoginDialog::cancelChangesNothing() {
    MAIN_WINDOW main({127, 0, 0, 1});
    auto dialog = MakeDialog(main, m_device->Port());
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    dialog->UserEdit()->setText(QStringLiteral("admin"));
    dialog->PasswordEdit()->setText(QStringLiteral("s3cret"));
    QTest::keyClick(dialog->PasswordEdit(), Qt::Key_Escape);
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
    QVERIFY(m_device->Requests().empty());
    QVERIFY(main.context.m_pCurrentDevice->GetLoginUser().empty());
    QCOMPARE(m_commandsMade, 0);
}

// A device that trickles its answer a byte at a time is never idle long enough for a time-out: the
// window keeps handling its events while the login runs, and Cancel ends the request at once.
void TestLoginDialog::trickledLoginKeepsTheWindowAliveAndCancelEndsIt() {
    SimWebBehaviour trickle;
    trickle.trickle = std::chrono::milliseconds(200);
    m_device->SetBehaviour(trickle);
    MAIN_WINDOW main({127, 0, 0, 1});
    auto dialog = MakeDialog(main, m_device->Port());
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    dialog->UserEdit()->setText(QStringLiteral("admin"));
    dialog->PasswordEdit()->setText(QStringLiteral("s3cret"));
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    QVERIFY(dialog->IsBusy());
    QVERIFY(!dialog->OkButton()->isEnabled());
    QVERIFY(dialog->CancelButton()->isEnabled());
    QCOMPARE(QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor,
             Qt::WaitCursor);

    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(10);
    QTRY_VERIFY_WITH_TIMEOUT(LoginRequests() == 1, 10000);
    QTest::qWait(1000);
    QVERIFY(dialog->IsBusy()); // still trickling
    QVERIFY2(ticks >= 20, qPrintable(QStringLiteral("%1 ticks in a second").arg(ticks)));

    QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
    QVERIFY(!dialog->IsBusy());
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
    QVERIFY(!dialog->isVisible());
    QVERIFY(m_flow->IsCancelled());
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(m_messages.empty());
    QCOMPARE(m_commandsMade, 0); // a cancelled login never falls back to multicast
}

// The Setting button and Setting > Network open the Network tab, Setting > UPnP the UPnP tab, each
// after a web login with the real Login dialog; the Setting dialog reads the device (DHCP here).
void TestLoginDialog::settingFlowOpensThePageOfTheEntry() {
    MAIN_WINDOW main({127, 0, 0, 1});
    main.ListAndSelect(ReplyRecord("Lobby", "127.0.0.1", kMac, m_device->Port()));
    std::vector<int> tabs;
    std::vector<int> checked;
    CModalDriver driver([&](QWidget* modal) {
        if (auto* login = qobject_cast<CLoginDlg*>(modal)) {
            login->UserEdit()->setText(QStringLiteral("admin"));
            login->PasswordEdit()->setText(QStringLiteral("s3cret"));
            QTest::mouseClick(login->OkButton(), Qt::LeftButton);
        } else if (auto* setting = qobject_cast<CSettingDlg*>(modal)) {
            WaitUntilIdle(*setting);
            tabs.push_back(setting->Tabs()->currentIndex());
            checked.push_back(setting->NetworkPage()->GetCheckedRadioButton());
            QTest::mouseClick(setting->CancelButton(), Qt::LeftButton);
        }
    });
    main.window->OnSetting();
    FindNamed<QAction>(*main.window, "upnpAction")->trigger();
    FindNamed<QAction>(*main.window, "networkAction")->trigger();
    QCOMPARE(tabs, (std::vector<int>{1, 0, 1}));
    QCOMPARE(checked, (std::vector<int>(3, CNetworkDlg::IDC_DHCP)));
    QVERIFY(m_messages.empty());
    const DEVICE_RECORD& device = *main.context.m_pCurrentDevice;
    QVERIFY(device.GetLoginUser().empty()); // the flow held the credentials, not the record
    QCOMPARE(device.bLoggedIn, uint8_t{1});
}

void TestLoginDialog::settingFlowAfterAWrongPassword() {
    MAIN_WINDOW main({127, 0, 0, 1});
    main.ListAndSelect(ReplyRecord("Lobby", "127.0.0.1", kMac, m_device->Port()));
    bool stayedOpen = false;
    int settingDialogs = 0;
    CModalDriver driver([&](QWidget* modal) {
        if (auto* login = qobject_cast<CLoginDlg*>(modal)) {
            login->UserEdit()->setText(QStringLiteral("admin"));
            login->PasswordEdit()->setText(QStringLiteral("wrong"));
            QTest::mouseClick(login->OkButton(), Qt::LeftButton);
            WaitUntilIdle(*login);
            stayedOpen = login->isVisible();
            QTest::mouseClick(login->CancelButton(), Qt::LeftButton);
        } else if (qobject_cast<CSettingDlg*>(modal)) {
            ++settingDialogs;
            modal->close();
        }
    });
    main.window->OnSetting();
    QVERIFY(stayedOpen);
    QCOMPARE(m_messages, (std::vector<uint16_t>{IDS_INVALID_LOGIN}));
    QCOMPARE(settingDialogs, 0);
    QCOMPARE(main.context.m_pCurrentDevice->bLoggedIn, uint8_t{0});
}

QTEST_MAIN(TestLoginDialog)
#include "test_login_dialog.moc"
